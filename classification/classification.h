// The steps of a classification run, in the order classify_record takes
// them.  Each is given the run's record and state and does nothing (returns
// 0) when either is missing.
#pragma once

#include "assessment_record.h"
#include "classification_state.h"

#include <cstdint>

namespace ltc {

// The record and the state of one classification run.
struct classification_run {
    const assessment_record *record;
    classification_state *state;
    bool ok() const { return record != nullptr && state != nullptr; }
};

// ---- Clinical indicators --------------------------------------------------

// Sum of the points of eating, repositioning, transferring and toilet use
// (codes 0..4 give 1..5 points, 8 gives 5, anything else 0).
std::int32_t score_adl(const classification_run &x);
// Ulcers over all stages of both kinds; counts below 1 add nothing.
std::int32_t count_ulcers(const classification_run &x);
// Skin-care measures taken (0..4); reads the stored ulcer_total.
std::int32_t count_skin_care(const classification_run &x);
// 1 when tube feeding (parenteral nutrition) reaches the intake threshold.
std::int32_t tube_feeding_meets_intake(const classification_run &x);
std::int32_t parenteral_nutrition_meets_intake(const classification_run &x);
// In coma and totally dependent in all four scored ADL items.
bool coma_total_dependence(const classification_run &x);

// ---- Categories -----------------------------------------------------------

// The rule set of a record's form_version text (form_versions.def).
std::int32_t rule_set_of(const char *form_version);
// A diagnosis that counts towards rules 2A and 3A under the stored rule set.
bool qualifying_diagnosis(const classification_run &x);

// Each returns 1 when a rule of the category holds, else 0, and records the
// label of the rule that held in subgroup_code and its id in category_rule.
// The rules are the lists of categories.cpp (rule_tables.h).  Category 6 reads the flags
// of categories 1 to 3, so those must be stored first.
int evaluate_category1(const classification_run &x);
int evaluate_category2(const classification_run &x);
int evaluate_category3(const classification_run &x);
int evaluate_category4(const classification_run &x);  // rule set 1 only
int evaluate_category5(const classification_run &x);  // rule set 1 only
int evaluate_category6(const classification_run &x);

// ---- Major category and group code ---------------------------------------

// Stores major_category "A".."G" from the six flags, and deciding_rule.
int choose_major_category(const classification_run &x);
// The number of tier criteria of category 1 that hold, 0..6.
std::int32_t count_category1_tier(const classification_run &x);
// Write the code for the stored major_category into group_code (4 bytes) and
// return 1, or leave it untouched and return 0 when no code applies.
int map_group_code_tiered(const classification_run &x, char *group_code);
int map_group_code_flat(const classification_run &x, char *group_code);

} // namespace ltc
