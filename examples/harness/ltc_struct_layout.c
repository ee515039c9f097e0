/* Prints the layout of the library's structs as this compiler lays them out
 * from ltcgrouper.h: one line per member, "STRUCT.MEMBER OFFSET SIZE", in
 * the header's order, then "STRUCT SIZE" for each struct.
 *
 * A program that declares the structs in another language (C#, Delphi, ...)
 * prints the same lines from its own declarations; the two outputs must be
 * the same, byte for byte:
 *
 *   ltc_struct_layout > library.txt
 *   my_program --layout > mine.txt
 *   cmp library.txt mine.txt
 */
#include "ltcgrouper.h"

#include <stddef.h>
#include <stdio.h>

#define MEMBER(type, member) \
    printf("%s.%s %u %u\n", #type, #member, (unsigned)offsetof(type, member), \
           (unsigned)sizeof(((type *)0)->member))
#define SIZE(type) printf("%s %u\n", #type, (unsigned)sizeof(type))
/* struct ltc_rule_item has no typedef (a function has its name). */
#define RULE_ITEM_MEMBER(member) \
    printf("ltc_rule_item.%s %u %u\n", #member, (unsigned)offsetof(struct ltc_rule_item, member), \
           (unsigned)sizeof(((struct ltc_rule_item *)0)->member))

int main(void) {
    MEMBER(ltc_finding, message_cp949);
    MEMBER(ltc_finding, message_utf8);
    MEMBER(ltc_finding, field_name);
    MEMBER(ltc_finding, field_position);
    MEMBER(ltc_finding, field_width);
    SIZE(ltc_finding);

    MEMBER(ltc_explanation, size);
    MEMBER(ltc_explanation, result);
    MEMBER(ltc_explanation, stage);
    MEMBER(ltc_explanation, group_code);
    MEMBER(ltc_explanation, layout);
    MEMBER(ltc_explanation, line_length);
    MEMBER(ltc_explanation, failure);
    MEMBER(ltc_explanation, rule_set);
    MEMBER(ltc_explanation, adl_score);
    MEMBER(ltc_explanation, ulcer_total);
    MEMBER(ltc_explanation, skin_care_count);
    MEMBER(ltc_explanation, tube_feeding_indicator);
    MEMBER(ltc_explanation, parenteral_nutrition_indicator);
    MEMBER(ltc_explanation, category_met);
    MEMBER(ltc_explanation, subgroup_code);
    MEMBER(ltc_explanation, major_category);
    MEMBER(ltc_explanation, category1_tier_count);
    MEMBER(ltc_explanation, finding_count);
    MEMBER(ltc_explanation, more_findings);
    MEMBER(ltc_explanation, findings);
    MEMBER(ltc_explanation, failure_label_utf8);
    MEMBER(ltc_explanation, finding_labels_utf8);
    MEMBER(ltc_explanation, failure_rule);
    MEMBER(ltc_explanation, finding_rules);
    MEMBER(ltc_explanation, category_rules);
    SIZE(ltc_explanation);

    MEMBER(ltc_field, size);
    MEMBER(ltc_field, name);
    MEMBER(ltc_field, position);
    MEMBER(ltc_field, width);
    MEMBER(ltc_field, present);
    MEMBER(ltc_field, raw);
    MEMBER(ltc_field, label_utf8);
    MEMBER(ltc_field, label_cp949);
    SIZE(ltc_field);

    MEMBER(ltc_form_version_info, size);
    MEMBER(ltc_form_version_info, code);
    MEMBER(ltc_form_version_info, label);
    MEMBER(ltc_form_version_info, layout);
    MEMBER(ltc_form_version_info, rule_set);
    MEMBER(ltc_form_version_info, bit);
    MEMBER(ltc_form_version_info, fields_start);
    MEMBER(ltc_form_version_info, required_length);
    MEMBER(ltc_form_version_info, maximum_length);
    MEMBER(ltc_form_version_info, exact_length);
    MEMBER(ltc_form_version_info, signature_length);
    MEMBER(ltc_form_version_info, label_utf8);
    MEMBER(ltc_form_version_info, label_en);
    MEMBER(ltc_form_version_info, rule_set_utf8);
    MEMBER(ltc_form_version_info, rule_set_en);
    SIZE(ltc_form_version_info);

    MEMBER(ltc_rule, size);
    MEMBER(ltc_rule, id);
    MEMBER(ltc_rule, kind);
    MEMBER(ltc_rule, section_utf8);
    MEMBER(ltc_rule, versions);
    MEMBER(ltc_rule, items);
    MEMBER(ltc_rule, condition_utf8);
    MEMBER(ltc_rule, accepts_utf8);
    MEMBER(ltc_rule, message_utf8);
    MEMBER(ltc_rule, message_cp949);
    MEMBER(ltc_rule, leads_to_utf8);
    MEMBER(ltc_rule, note_utf8);
    SIZE(ltc_rule);

    RULE_ITEM_MEMBER(size);
    RULE_ITEM_MEMBER(name);
    RULE_ITEM_MEMBER(label_utf8);
    RULE_ITEM_MEMBER(position);
    RULE_ITEM_MEMBER(width);
    printf("ltc_rule_item %u\n", (unsigned)sizeof(struct ltc_rule_item));
    return 0;
}
