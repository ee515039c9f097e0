// The classification rules as data: the rows that indicators.cpp,
// categories.cpp, major_category.cpp and group_code.cpp run, and that
// rule_catalogue.cpp describes.
#pragma once

#include "rule_terms.h"

#include <cstdint>
#include <span>

namespace ltc {

// ---- Indicators ---------------------------------------------------------------

// The four ADL items that make the ADL score, and the eight ulcer counts.
inline constexpr field_id adl_items[4] = {field_id::d5_eating, field_id::d6_repositioning, field_id::d8_transferring,
                                          field_id::d10_toilet_use};
inline constexpr field_id ulcer_count_items[8] = {
    field_id::i1a_pressure_ulcer_stage1, field_id::i1b_pressure_ulcer_stage2, field_id::i1c_pressure_ulcer_stage3,
    field_id::i1d_pressure_ulcer_stage4, field_id::i1a_stasis_ulcer_stage1,   field_id::i1b_stasis_ulcer_stage2,
    field_id::i1c_stasis_ulcer_stage3,   field_id::i1d_stasis_ulcer_stage4,
};
// The points of an ADL answer.
std::int32_t adl_points(char code);

extern const named_condition coma_total_dependence_condition;   // ind:coma-dependent
extern const named_condition intake_threshold_condition;        // ind:intake-enough
extern const named_condition tube_feeding_condition;            // ind:tube-feeding
extern const named_condition parenteral_nutrition_condition;    // ind:parenteral
extern const named_condition wound_condition;                   // ind:wound
extern const named_condition qualifying_diagnosis_rs1;          // ind:diagnosis-rs1
extern const named_condition qualifying_diagnosis_rs2_3;        // ind:diagnosis-rs2-3
// The children of these any-nodes are counted, not or-ed.
extern const counted_condition skin_care_measures;       // ind:skin-care
extern const counted_condition category1_tier_criteria;  // ind:cat1-criteria

// ---- Categories ---------------------------------------------------------------

// One row of a category's list.  The list is read from the top; the first
// row whose condition holds ends it: met, with the row's label, or unmet
// when the row is a gate (label nullptr).
struct category_rule {
    const char *id;     // "rs1:2G"; stable, see rule_catalogue.cpp
    const char *label;  // subgroup_code "2G"; nullptr for a gate
    term_condition when;
};

// The list of a category (1..6) under a rule set (1..3); empty when the
// category is not decided under that rule set.
std::span<const category_rule> category_rules(std::int32_t rule_set, int category);

// The Korean name (UTF-8) of category 1..7 under a rule set (1..3), as the
// tools and the Korean guides call it: "의료고도"; category 7 is what is left
// when none of 1 to 6 is met.  Category k is major category 'A' + k - 1.
// nullptr for a category that the rule set does not decide (4 and 5 under
// rule sets 2 and 3) and for numbers out of range.
const char *category_name_utf8(std::int32_t rule_set, int category);

// ---- Major category ---------------------------------------------------------------

// The first row that holds gives the major category; the last always holds.
struct major_rule {
    const char *id;  // "major:B"
    char major;      // 'A' .. 'G'
    term_condition when;
};
std::span<const major_rule> major_rules();

} // namespace ltc
