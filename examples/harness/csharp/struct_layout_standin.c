/* The explanation structs' layout as the C compiler makes it, in the form
 * the harnesses print with --layout: "STRUCT.MEMBER OFFSET SIZE" for each
 * top-level member in header order, then "STRUCT SIZEOF".  Stands in for the
 * library's own table program where the build has none. */
#include <stddef.h>
#include <stdio.h>

#include "ltcgrouper.h"

#define MEMBER(s, m) printf(#s "." #m " %zu %zu\n", offsetof(s, m), sizeof(((s *)0)->m))
#define SIZE(s) printf(#s " %zu\n", sizeof(s))

int main(void)
{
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
    return 0;
}
