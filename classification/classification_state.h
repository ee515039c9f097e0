// The values one classification run produces.
#pragma once

#include <cstdint>

namespace ltc {

struct classification_state {
    std::int32_t adl_score;
    std::int32_t ulcer_total;
    std::int32_t skin_care_count;
    std::int32_t tube_feeding_indicator;
    std::int32_t parenteral_nutrition_indicator;
    std::int32_t category1_met, category2_met, category3_met;
    std::int32_t category4_met, category5_met, category6_met;
    char major_category[2];          // "A" .. "G"
    std::int32_t category1_tier_count;
    std::int32_t rule_set;           // 1, 2 or 3
    // The subgroup_code of the rule that met each category ("1A" .. "6C"),
    // empty when the category was not met; index 0 is category 1.
    char subgroup_code[6][3];
    // The label of the rule that decided the group: the subgroup_code of the
    // major category's rule, or "7A" when no category was met.
    char deciding_rule[3];
    // The id of the rule that met each category ("rs1:2G", see
    // rule_catalogue.h), nullptr when the category was not met; index 0 is
    // category 1.  The ids are the catalogue's own texts, alive for good.
    const char *category_rule[6];
};

struct assessment_record;
// Classifies the record into the state: resets the state, derives the
// indicators, decides the categories, writes the record's group_code and
// copies it to destination, when given (3 characters and a NUL, or an empty
// text when no group applies).  Returns 0.
int classify_record(assessment_record &record, classification_state &state, char *destination);

} // namespace ltc
