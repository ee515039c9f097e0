// Classification end to end: every group code and every rule label in each
// rule set, the boundaries of the ADL tiers, the gates and the thresholds,
// and classification of records that never passed validation.
//
// Every line here is a complete, valid form: the helpers below change a
// baseline line only in ways that the form rules accept (a marked item
// clears its none-of-the-above answer, a test done gets its results, a coma
// blanks section C, and so on).
#include "cp949.h"
#include "fixture.h"
#include "pictures.h"

#include "assessment_record.h"
#include "classification.h"
#include "classification_state.h"
#include "group_code_table.h"
#include "grouping_call.h"
#include "rule_catalogue.h"
#include "rule_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using ltc_test::test_line;
using ltc_test::rule_set;
using ltc_test::plain_form;
using ltc_test::adl;
using ltc_test::coma;
using ltc_test::health_problem;
using ltc_test::fever;
using ltc_test::recent_ostomy;
using ltc_test::problem_ostomy;
using ltc_test::treatment;
using ltc_test::ventilator;
using ltc_test::central_nutrition;
using ltc_test::oxygen;
using ltc_test::iv_medication;
using ltc_test::skin_problem;
using ltc_test::open_lesion;
using ltc_test::skin_treatment;
using ltc_test::other_dressing;
using ltc_test::burns;
using ltc_test::diabetes;
using ltc_test::tube_feeding;
using ltc_test::parenteral_nutrition;
using ltc_test::pain;
using ltc_test::cancer_pain_treatment;
using ltc_test::continence_programme;
using ltc_test::voiding_diary;
using ltc_test::diagnosis;

namespace {

// ---- Versions --------------------------------------------------------------
// The rule set of each version, as the tests' account of the form gives it
// (form_oracle.h).

const std::vector<std::string> rule_set_1 = ltc_test::versions_with([](const ltc_test::form_fact &f) { return f.rule_set == 1; });
// Every version whose rule set is anything other than 1 lands here, so this list is rule_set_2 and
// rule_set_3 together. The shared case list of rule sets 2 and 3 runs over it.
const std::vector<std::string> rule_sets_2_and_3 =
    ltc_test::versions_with([](const ltc_test::form_fact &f) { return f.rule_set != 1; });
// Kept apart from rule_set_3 for the tests where a threshold differs between the two later rule
// sets, such as the oxygen cases.
const std::vector<std::string> rule_set_2 = ltc_test::versions_with([](const ltc_test::form_fact &f) { return f.rule_set == 2; });
const std::vector<std::string> rule_set_3 = ltc_test::versions_with([](const ltc_test::form_fact &f) { return f.rule_set == 3; });

// The pointer from form_fact_of is dereferenced without a check, so v must be a version the form
// facts list. check_cases only passes versions taken from those facts.
int rule_set_of_version(const std::string &v) { return ltc_test::form_fact_of(v)->rule_set; }

// The form_version text of a record of each version: its code, three blanks
// for the unversioned line; then the texts given.
std::vector<std::string> record_versions(std::initializer_list<const char *> more = {}) {
    // Holds one text per form fact, in the order of ltc_test::form_facts, then the extra texts.
    // Callers index it modulo its size and copy four bytes from c_str(), so each text must be at
    // most three characters long.
    std::vector<std::string> out;
    for (const ltc_test::form_fact &f : ltc_test::form_facts)
        out.emplace_back(std::string_view(f.version) == "U" ? "   " : f.version);
    // Extra texts such as "xyz" let a caller feed the classifier a version that no fact names.
    out.insert(out.end(), more.begin(), more.end());
    return out;
}

// ---- Running a line ----------------------------------------------------------

struct outcome {
    // The value the exported grouping call returned; the tests expect 1 for an accepted line.
    int result = 0;
    std::string code;      // as kx_cf_getcode12 wrote it
    std::string message;   // UTF-8, when rejected
    // Stays value-initialised when group_line does not return 1. A rejected line then shows empty
    // labels and zero flags in describe instead of stale data.
    ltc::classification_state state{};
    ltc::assessment_record record{};  // as classified, when accepted
};

// Reads at most three characters and stops at the first NUL. A field holding "1A" and a NUL gives
// "1A", and an all-NUL field gives "", which the expectations use for an unmet category.
std::string label(const char (&text)[3]) { return std::string(text, strnlen(text, 3)); }

// Groups the line twice: once through the exported call for the result, code and message, and once
// through group_line for the internal classification state and classified record. Both read the
// same text, so together they describe one classification.
outcome classify(const test_line &l) {
    outcome o;
    const ltc_test::call_result r = ltc_test::group(l.str());
    o.result = r.result;
    o.code = r.code;
    // The message comes back in CP949; converting it lets failure traces print it readably.
    o.message = ltc_test::utf8_from_cp949(r.message);
    // A fresh grouping_call for each line, so nothing of an earlier line can carry into this one
    // through the call object itself.
    auto call = std::make_unique<ltc::grouping_call>();
    // Only an accepted line (return 1) has a classified record worth copying; otherwise state and
    // record keep their defaults.
    if (ltc::group_line(l.c_str(), *call) == 1) {
        o.state = call->classification;
        o.record = call->record;
    }
    return o;
}

// One line of context for every failure: the version, result, message, code and the label of the
// deciding rule.
std::string describe(const test_line &l, const outcome &o) {
    return "version " + l.version() + ": result " + std::to_string(o.result) + " " + o.message + " code '" +
           o.code + "' decided by '" + label(o.state.deciding_rule) + "'";
}

using edit = std::function<void(test_line &)>;

// One row of a case table. The edit turns the baseline form into a line that the rule labelled
// rule should decide, ending in code.
struct rule_case {
    const char *rule;  // the label of the rule that decides the group
    const char *code;
    edit apply;
};

// Each case on every version of the rule set: the code through the exported
// function, the deciding rule and the category's own label from the state.
void check_cases(const std::vector<std::string> &versions, const std::vector<rule_case> &cases) {
    // Every case runs on every version of the list, each from a fresh baseline line, so one case's
    // edit never leaks into another.
    for (const std::string &v : versions) {
        for (const rule_case &c : cases) {
            test_line l = plain_form(v);
            c.apply(l);
            const outcome o = classify(l);
            SCOPED_TRACE(std::string("rule ") + c.rule + ", " + describe(l, o));
            // An ASSERT here returns from check_cases altogether. A rejected line therefore stops
            // the remaining cases and versions rather than letting checks run on an empty state.
            ASSERT_EQ(o.result, 1);
            EXPECT_EQ(o.code, c.code);
            EXPECT_EQ(label(o.state.deciding_rule), c.rule);
            // The label's first character gives the category index: "1A" gives 0, "3H" gives 2 and
            // "7A" gives 6. Only indexes 0 to 5 have subgroup slots, so the fallback category 7
            // skips the per-category checks.
            const int category = c.rule[0] - '1';
            if (category < 6) {
                EXPECT_EQ(label(o.state.subgroup_code[category]), c.rule);
                // The id of the rule that met it, an entry of the catalogue
                // for this version that leads to the label.
                const std::string id = "rs" + std::to_string(rule_set_of_version(v)) + ":" + c.rule;
                ASSERT_NE(o.state.category_rule[category], nullptr);
                EXPECT_EQ(std::string(o.state.category_rule[category]), id);
                const ltc::classification_rule_info *info = ltc::find_classification_rule(id.c_str());
                ASSERT_NE(info, nullptr) << id;
                // The catalogue entry must apply to this record's version: its version bitmask and
                // the bit of the record's form_version must share a bit.
                EXPECT_NE(info->versions & ltc::version_of(o.record.form_version), 0) << id;
                // The leads_to text names the label in parentheses, such as "(2C)", which ties the
                // entry to the category it fills.
                EXPECT_NE(std::string(info->leads_to_utf8).find(std::string("(") + c.rule + ")"), std::string::npos);
            }
            // A category has a rule id exactly when it has a label.
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(o.state.category_rule[i] != nullptr, o.state.subgroup_code[i][0] != '\0') << i + 1;
        }
    }
}

} // namespace

// ---- Every rule and every code ------------------------------------------------

namespace {

// Holds one case per rule label of rule set 1, plus cases for each tier, so all fifteen group
// codes appear at least once. The empty edit shows that the baseline form alone ends in A72.
std::vector<rule_case> rule_set_1_cases() {
    return {
        {"1A", "A12", [](test_line &l) { coma(l); }},
        {"1B", "A12", [](test_line &l) { adl(l, 11); health_problem(l, "g1d_internal_bleeding"); }},
        {"1C", "A12", [](test_line &l) { adl(l, 11); central_nutrition(l); }},
        {"1D", "A12", [](test_line &l) { adl(l, 11); ventilator(l); }},
        {"1B", "A11", [](test_line &l) {
             // Bleeding, central nutrition and ventilator are three tier criteria of category 1,
             // enough for A11. The deciding label stays 1B, the bleeding rule.
             adl(l, 11); health_problem(l, "g1d_internal_bleeding"); central_nutrition(l); ventilator(l); }},
        {"2A", "A21", [](test_line &l) { adl(l, 18); diagnosis(l, "f1g_hemiplegia"); }},
        {"2B", "A22", [](test_line &l) { adl(l, 12); diagnosis(l, "f1n_multiple_sclerosis"); }},
        {"2C", "A22", [](test_line &l) {
             // Two stage-2 pressure ulcers with two skin-care measures. A single ulcer would reach
             // only 3B, as StageTwoUlcersInRuleSet1 shows.
             l.set_number("i1b_pressure_ulcer_stage2", 2);
             skin_treatment(l, "i5a_pressure_relief"); skin_treatment(l, "i5b_repositioning"); }},
        {"2D", "A22", [](test_line &l) {
             // One stage-4 stasis ulcer with pressure relief and an ulcer dressing decides 2D.
             l.set_number("i1d_stasis_ulcer_stage4", 1);
             skin_treatment(l, "i5a_pressure_relief"); skin_treatment(l, "i5d_ulcer_dressing"); }},
        {"2E", "A22", [](test_line &l) { fever(l); health_problem(l, "g1c_vomiting"); }},
        {"2F", "A22", [](test_line &l) { burns(l); }},
        {"2G", "A22", [](test_line &l) { l.set("g2c_severe_pain", '2'); }},
        {"2H", "A22", [](test_line &l) { parenteral_nutrition(l, '3', '0'); }},
        {"2I", "A23", [](test_line &l) { adl(l, 8); treatment(l, "k1g_suctioning"); }},
        {"2J", "A21", [](test_line &l) { adl(l, 17); treatment(l, "k1h_tracheostomy_care"); }},
        {"2K", "A22", [](test_line &l) {
             // Diabetes, a foot infection and a dressing together. In rule set 1 the case sets no
             // ADL score, unlike 2H of rule sets 2 and 3, which needs a score above 8.
             diabetes(l); skin_problem(l, "i4d_foot_infection"); other_dressing(l, true); }},
        {"2L", "A22", [](test_line &l) { treatment(l, "k1i_transfusion"); }},
        {"2M", "A22", [](test_line &l) { oxygen(l); }},
        {"2N", "A22", [](test_line &l) { ventilator(l); }},
        {"3A", "A31", [](test_line &l) { adl(l, 16); diagnosis(l, "f1j_parkinsons"); }},
        {"3B", "A32", [](test_line &l) {
             // A single stage-2 stasis ulcer stays in category 3. Skin nutrition counts as a
             // measure here only because the ulcer is a wound (see SkinCareCount).
             l.set_number("i1b_stasis_ulcer_stage2", 1);
             skin_treatment(l, "i5b_repositioning"); skin_treatment(l, "i5c_skin_nutrition"); }},
        {"3C", "A32", [](test_line &l) { diabetes(l); l.set("j1_injections", '2'); }},
        {"3D", "A33", [](test_line &l) { adl(l, 8); l.set("g2b_moderate_pain", '2'); }},
        {"3E", "A32", [](test_line &l) { iv_medication(l); }},
        {"3G", "A32", [](test_line &l) { open_lesion(l, false); other_dressing(l, false); }},
        {"3H", "A32", [](test_line &l) { treatment(l, "k1c_bowel_ostomy_care"); }},
        {"3F", "A32", [](test_line &l) { adl(l, 15); treatment(l, "k1f_nebulizer"); }},
        {"3I", "A32", [](test_line &l) { continence_programme(l, "e3b_bladder_retraining"); }},
        {"4A", "A41", [](test_line &l) { l.set("c5n_wandering", '3'); }},
        {"5A", "A51", [](test_line &l) { l.set_number("c6_kmmse_score", 19); }},
        {"6A", "A62", [](test_line &l) { adl(l, 6); l.set_number("k2_rehab_days", 2); }},
        {"6A", "A61", [](test_line &l) { adl(l, 13); l.set_number("k2_rehab_days", 7); }},
        {"7A", "A71", [](test_line &l) { adl(l, 13); }},
        {"7A", "A72", [](test_line &) {}},
        {"7A", "A73", [](test_line &l) { adl(l, 4); }},
    };
}

} // namespace

// Every rule set 1 case on every rule set 1 version.
TEST(Classification, RuleSet1ReachesEveryRuleAndCode) { check_cases(rule_set_1, rule_set_1_cases()); }

// Rule sets 2 and 3 share one list; the helpers add what rule set 3 asks
// for beyond rule set 2 (fever days, skin treatment of burns, pain treatment,
// feeding days, oxygen saturation and days, medication days, diary days).
namespace {

// Labels here mean other rules than in rule set 1: 1A is the ventilator, not coma. Every case ends
// in one of A11, A21, A31, A61 or A71, with no ADL tiers within a category.
std::vector<rule_case> rule_sets_2_and_3_cases() {
    return {
        {"1A", "A11", [](test_line &l) { adl(l, 11); ventilator(l); }},
        {"1B", "A11", [](test_line &l) { coma(l); }},
        {"1C", "A11", [](test_line &l) { adl(l, 11); central_nutrition(l); }},
        {"2A", "A21", [](test_line &l) { adl(l, 18); diagnosis(l, "f1f_quadriplegia"); }},
        {"2B", "A21", [](test_line &l) {
             // One stage-3 pressure ulcer with two measures meets 2B, whereas rule set 1 needs two
             // stage-2 ulcers for its 2C.
             l.set_number("i1c_pressure_ulcer_stage3", 1);
             skin_treatment(l, "i5a_pressure_relief"); skin_treatment(l, "i5b_repositioning"); }},
        {"2C", "A21", [](test_line &l) { fever(l); health_problem(l, "g1b_dehydration"); }},
        {"2D", "A21", [](test_line &l) { burns(l); }},
        {"2E", "A21", [](test_line &l) { pain(l, '2', "g2b1_visual_pain_scale", 7); }},
        {"2F", "A21", [](test_line &l) { tube_feeding(l, '4', '0'); }},
        {"2G", "A21", [](test_line &l) { treatment(l, "k1h_tracheostomy_care"); }},
        {"2H", "A21", [](test_line &l) {
             // ADL 9 is the lowest score at which this rule holds; at 8 the line falls to A71, as
             // DiabeticFootRuleNeedsAdlAbove8 checks.
             adl(l, 9); diabetes(l); skin_problem(l, "i4d_foot_infection"); other_dressing(l, true); }},
        {"2I", "A21", [](test_line &l) { oxygen(l, 900, 7); }},
        {"2J", "A21", [](test_line &l) { central_nutrition(l); }},
        {"3A", "A31", [](test_line &l) { adl(l, 17); diagnosis(l, "f1g_hemiplegia"); }},
        {"3B", "A31", [](test_line &l) {
             // Three stage-2 stasis ulcers with two measures still reach only category 3 in these
             // rule sets.
             l.set_number("i1b_stasis_ulcer_stage2", 3);
             skin_treatment(l, "i5a_pressure_relief"); skin_treatment(l, "i5d_ulcer_dressing"); }},
        {"3C", "A31", [](test_line &l) { diabetes(l); l.set("j1_injections", '2'); }},
        {"3D", "A31", [](test_line &l) { pain(l, '2', "g2b3_face_pain_scale", 3); }},
        {"3E", "A31", [](test_line &l) { pain(l, '1', "g2b2_numeric_pain_scale", 2); cancer_pain_treatment(l); }},
        {"3F", "A31", [](test_line &l) { iv_medication(l); }},
        {"3G", "A31", [](test_line &l) { treatment(l, "k1f_nebulizer"); }},
        {"3H", "A31", [](test_line &l) {
             // A surgical wound with surgical wound care decides 3H here.
             skin_problem(l, "i4c_surgical_wound"); skin_treatment(l, "i5f_surgical_wound_care"); }},
        {"3I", "A31", [](test_line &l) { recent_ostomy(l); treatment(l, "k1b_urinary_ostomy_care"); }},
        {"3J", "A31", [](test_line &l) { problem_ostomy(l); treatment(l, "k1d_feeding_ostomy_care"); }},
        {"3K", "A31", [](test_line &l) { continence_programme(l, "e3a_scheduled_toileting"); voiding_diary(l); }},
        {"3L", "A31", [](test_line &l) {
             // set returns the line, so answers chain. Dementia with agitation and behaviour
             // medication decides 3L.
             diagnosis(l, "f1w_dementia"); l.set("c5c_agitation", '2').set("j2_behaviour_medication", '1'); }},
        {"6A", "A61", [](test_line &l) {
             // The same dementia pattern with depression and dementia medication lands in category
             // 6, not 3.
             diagnosis(l, "f1w_dementia"); l.set("c5d_depression", '2').set("j3_dementia_medication", '1'); }},
        {"6B", "A61", [](test_line &l) { treatment(l, "k1b_urinary_ostomy_care"); }},
        {"6C", "A61", [](test_line &l) { adl(l, 6); l.set_number("k2_rehab_days", 2); }},
        {"7A", "A71", [](test_line &) {}},
        {"7A", "A71", [](test_line &l) { adl(l, 4); }},
        {"7A", "A71", [](test_line &l) { adl(l, 20); }},
        // Behaviour and cognition are no categories here.
        {"7A", "A71", [](test_line &l) { l.set("c5c_agitation", '3').set_number("c6_kmmse_score", 10); }},
    };
}

} // namespace

// The shared list on every version of rule sets 2 and 3.
TEST(Classification, RuleSets2And3ReachEveryRuleAndCode) { check_cases(rule_sets_2_and_3, rule_sets_2_and_3_cases()); }

// ---- Order of the rules ----------------------------------------------------

TEST(Classification, EarlierRulesWinWithinACategory) {
    // Each case meets more than one rule, within a category or across two, and names the rule that
    // must decide.
    check_cases(rule_set_1, {
        // Open lesions and surgical wounds, and ostomy care, come before nebuliser.
        {"3G", "A32", [](test_line &l) {
             // A nebuliser (3F) together with a surgical wound and its care (3G); 3G must decide.
             treatment(l, "k1f_nebulizer"); skin_problem(l, "i4c_surgical_wound");
             skin_treatment(l, "i5f_surgical_wound_care"); }},
        {"3H", "A32", [](test_line &l) { treatment(l, "k1f_nebulizer"); treatment(l, "k1d_feeding_ostomy_care"); }},
        // Fever with a feeding tube at full intake is 2E before 2H.
        {"2E", "A22", [](test_line &l) { fever(l); tube_feeding(l, '4', '0'); }},
        // Behaviour (D) before cognition (E).
        {"4A", "A41", [](test_line &l) { l.set("c5a_delusions", '2').set_number("c6_kmmse_score", 12); }},
    });
    // A line meeting 6A, 6B and 6C at once must be labelled 6A.
    check_cases(rule_sets_2_and_3, {
        // Dementia with its medication is 6A before ostomy care and rehabilitation.
        {"6A", "A61", [](test_line &l) {
             // Night behaviour instead of depression, with dementia medication, also meets 6A. The
             // ostomy care and rehabilitation days would meet 6B and 6C on their own.
             diagnosis(l, "f1w_dementia"); l.set("c5k_night_behaviour", '3').set("j3_dementia_medication", '1');
             treatment(l, "k1b_urinary_ostomy_care"); l.set_number("k2_rehab_days", 5); }},
        // Ostomy care with a recent ostomy meets category 3, so 6B does not hold.
        {"3I", "A31", [](test_line &l) { treatment(l, "k1b_urinary_ostomy_care"); recent_ostomy(l); }},
    });
}

// ---- Boundaries ------------------------------------------------------------

TEST(Classification, RuleSet1TiersFollowTheAdlScore) {
    // One ADL score and one edit per row, with the code expected at that score.
    struct tier_case {
        int adl;
        edit apply;
        const char *code;
    };
    // Each edit meets one tiered rule of rule set 1: suction 2I, nebuliser 3F, rehabilitation 6A,
    // and nothing leaves the fallback 7A.
    const edit suction = [](test_line &l) { treatment(l, "k1g_suctioning"); };
    const edit nebulizer = [](test_line &l) { treatment(l, "k1f_nebulizer"); };
    const edit rehab = [](test_line &l) { l.set_number("k2_rehab_days", 7); };
    const edit nothing = [](test_line &) {};
    // The cases sit on each side of every tier boundary. Suction gives A23 up to 8, A22 from 9 to
    // 16 and A21 from 17. The nebuliser gives A33 up to 8, A32 from 9 to 15 and A31 from 16.
    // Rehabilitation and nothing give A73 up to 5, then A62 or A72 from 6 to 12, then A61 or A71
    // from 13.
    const std::vector<tier_case> cases = {
        {8, suction, "A23"},   {9, suction, "A22"},   {16, suction, "A22"},  {17, suction, "A21"},
        {8, nebulizer, "A33"}, {9, nebulizer, "A32"}, {15, nebulizer, "A32"}, {16, nebulizer, "A31"},
        {5, rehab, "A73"},     {6, rehab, "A62"},     {12, rehab, "A62"},    {13, rehab, "A61"},
        {4, nothing, "A73"},   {5, nothing, "A73"},   {6, nothing, "A72"},   {12, nothing, "A72"},
        {13, nothing, "A71"},  {20, nothing, "A71"},
    };
    for (const std::string &v : rule_set_1) {
        for (const tier_case &c : cases) {
            test_line l = plain_form(v);
            // ADL first, then the edit. The score check below confirms that the edit left the four
            // ADL items as set.
            adl(l, c.adl);
            c.apply(l);
            const outcome o = classify(l);
            SCOPED_TRACE("adl " + std::to_string(c.adl) + ", " + describe(l, o));
            ASSERT_EQ(o.result, 1);
            EXPECT_EQ(o.state.adl_score, c.adl);
            EXPECT_EQ(o.code, c.code);
        }
    }
}

TEST(Classification, AdlScoreCountsCodeEightAsTotalDependence) {
    // One code character per ADL item and the score those codes must add up to.
    struct score_case {
        const char *codes;  // eating, repositioning, transferring, toilet use
        int score;
    };
    // Each code 0 to 4 is worth its value plus one, and 8 is worth 5, like 4. So "0128" gives
    // 1+2+3+5 = 11, "3210" gives 4+3+2+1 = 10, and any mix of 4 and 8 reaches the maximum of 20.
    for (const score_case &c : {score_case{"0000", 4}, score_case{"4444", 20}, score_case{"8888", 20},
                                score_case{"4848", 20}, score_case{"0128", 11}, score_case{"3210", 10}}) {
        test_line l = plain_form("089");
        // Same order as the four characters of codes.
        const char *items[] = {"d5_eating", "d6_repositioning", "d8_transferring", "d10_toilet_use"};
        for (int i = 0; i < 4; ++i) l.set(items[i], c.codes[i]);
        const outcome o = classify(l);
        SCOPED_TRACE(std::string("ADL codes ") + c.codes + ", " + describe(l, o));
        ASSERT_EQ(o.result, 1);
        EXPECT_EQ(o.state.adl_score, c.score);
    }
}

// Category 1 needs an ADL score above 10; the rules below the gate of
// category 2 (2N, 2J) apply only at 10 or less.
TEST(Classification, AdlGatesOfCategories1And2) {
    // The versions pointer lets one table cover both version lists.
    struct gate_case {
        const std::vector<std::string> *versions;
        int adl;
        const char *category1;
        const char *category2;
        const char *code;
    };
    // Ventilator at ADL 10 and at 11. At 10 category 1 is not met and category 2 takes the line by
    // the rule below its gate (2N or 2J). At 11 category 1 takes it (1D or 1A), and category 2
    // stays unmet because its gate ends the list.
    const std::vector<gate_case> cases = {
        {&rule_set_1, 10, "", "2N", "A22"},
        {&rule_set_1, 11, "1D", "", "A12"},
        {&rule_sets_2_and_3, 10, "", "2J", "A21"},
        {&rule_sets_2_and_3, 11, "1A", "", "A11"},
    };
    for (const gate_case &c : cases) {
        for (const std::string &v : *c.versions) {
            test_line l = plain_form(v);
            adl(l, c.adl);
            ventilator(l);
            const outcome o = classify(l);
            SCOPED_TRACE("ventilator, adl " + std::to_string(c.adl) + ", " + describe(l, o));
            ASSERT_EQ(o.result, 1);
            EXPECT_EQ(o.code, c.code);
            // A non-empty expected label means the category's met flag must be 1, and an empty one
            // means 0.
            EXPECT_EQ(o.state.category1_met, c.category1[0] ? 1 : 0);
            EXPECT_EQ(label(o.state.subgroup_code[0]), c.category1);
            EXPECT_EQ(o.state.category2_met, c.category2[0] ? 1 : 0);
            EXPECT_EQ(label(o.state.subgroup_code[1]), c.category2);
        }
    }
}

// The count of tier criteria of category 1 (coma with total dependence,
// internal bleeding, central nutrition, ventilator, categories 2 and 3)
// decides between A12 (1 or 2) and A11 (3 or more).
TEST(Classification, RuleSet1Category1TierCount) {
    // A description for the trace, the edit, the expected tier count and the code it gives.
    struct count_case {
        const char *what;
        edit apply;
        int count;
        const char *code;
    };
    // Captured by reference in the lambdas below, all of which run while bleeding is still in
    // scope.
    const edit bleeding = [](test_line &l) { health_problem(l, "g1d_internal_bleeding"); };
    // A count of 1 or 2 gives A12 and 3 or more gives A11. A met category 2 or 3 counts as one
    // criterion each, so ventilator, suction and nebuliser reach 3 without any bleeding.
    const std::vector<count_case> cases = {
        {"ventilator", [](test_line &l) { adl(l, 11); ventilator(l); }, 1, "A12"},
        {"ventilator and bleeding", [&](test_line &l) { adl(l, 11); ventilator(l); bleeding(l); }, 2, "A12"},
        {"ventilator, bleeding and nebuliser (category 3)",
         [&](test_line &l) { adl(l, 11); ventilator(l); bleeding(l); treatment(l, "k1f_nebulizer"); }, 3, "A11"},
        {"ventilator, suction (category 2) and nebuliser (category 3)",
         [](test_line &l) { adl(l, 11); ventilator(l); treatment(l, "k1g_suctioning"); treatment(l, "k1f_nebulizer"); },
         3, "A11"},
        {"ventilator, bleeding and central nutrition",
         [&](test_line &l) { adl(l, 11); ventilator(l); bleeding(l); central_nutrition(l); }, 3, "A11"},
        {"everything",
         [&](test_line &l) {
             // No adl call: the coma helper's ADL answers make the patient totally dependent. Coma
             // with total dependence is the sixth criterion beside the other five.
             coma(l); ventilator(l); bleeding(l); central_nutrition(l);
             treatment(l, "k1g_suctioning"); treatment(l, "k1f_nebulizer"); },
         6, "A11"},
    };
    for (const std::string &v : rule_set_1) {
        for (const count_case &c : cases) {
            test_line l = plain_form(v);
            c.apply(l);
            const outcome o = classify(l);
            SCOPED_TRACE(std::string(c.what) + ", " + describe(l, o));
            ASSERT_EQ(o.result, 1);
            // Every line here is taken by category 1, major category A.
            EXPECT_EQ(o.state.major_category[0], 'A');
            EXPECT_EQ(o.state.category1_tier_count, c.count);
            EXPECT_EQ(o.code, c.code);
        }
    }
}

// Oxygen in rule set 3 needs a saturation of 90.0 or less for 7 days or more;
// in rule set 2 oxygen therapy alone suffices.
TEST(Classification, OxygenThresholdsOfRuleSet3) {
    // Saturation is in tenths of a percent, as oxygen() takes it.
    struct oxygen_case {
        const std::vector<std::string> *versions;
        int saturation_tenths;
        int days;
        const char *code;
    };
    // In rule set 3, 90.0 for 7 days holds, while 90.1, or only 6 days, does not and the line
    // falls to A71; 85.5 for 30 days holds. Rule set 2 accepts 98.0 for a single day.
    for (const oxygen_case &c : {oxygen_case{&rule_set_3, 900, 7, "A21"}, oxygen_case{&rule_set_3, 901, 7, "A71"},
                                 oxygen_case{&rule_set_3, 900, 6, "A71"}, oxygen_case{&rule_set_3, 855, 30, "A21"},
                                 oxygen_case{&rule_set_2, 980, 1, "A21"}}) {
        for (const std::string &v : *c.versions) {
            test_line l = plain_form(v);
            oxygen(l, c.saturation_tenths, c.days);
            const outcome o = classify(l);
            SCOPED_TRACE("saturation " + std::to_string(c.saturation_tenths) + "/10, " + std::to_string(c.days) +
                         " days, " + describe(l, o));
            ASSERT_EQ(o.result, 1);
            EXPECT_EQ(o.code, c.code);
        }
    }
}

// The further day counts and treatments that rule set 3 asks for.
TEST(Classification, RuleSet3DaysAndTreatments) {
    struct extra_case {
        const char *what;
        edit apply;
        const char *code;
    };
    // Each threshold is tried on both sides: fever 3 days against 2, tube feeding 7 against 6, IV
    // medication 3 against 2, voiding diary 7 against 6. Burns and severe pain without their
    // treatment fall to A71.
    const std::vector<extra_case> cases = {
        {"fever 3 days", [](test_line &l) { fever(l, 3); health_problem(l, "g1c_vomiting"); }, "A21"},
        {"fever 2 days", [](test_line &l) { fever(l, 2); health_problem(l, "g1c_vomiting"); }, "A71"},
        {"tube feeding 7 days", [](test_line &l) { tube_feeding(l, '3', '0', 7); }, "A21"},
        {"tube feeding 6 days", [](test_line &l) { tube_feeding(l, '3', '0', 6); }, "A71"},
        {"burns without skin treatment", [](test_line &l) { skin_problem(l, "i4a_burns"); }, "A71"},
        {"severe pain without treatment",
         [](test_line &l) { pain(l, '2', "g2b2_numeric_pain_scale", 8, false); }, "A71"},
        {"iv medication 3 days", [](test_line &l) { iv_medication(l, 3); }, "A31"},
        {"iv medication 2 days", [](test_line &l) { iv_medication(l, 2); }, "A71"},
        {"voiding diary 7 days",
         [](test_line &l) { continence_programme(l, "e3c_intermittent_catheter"); voiding_diary(l, 7); }, "A31"},
        {"voiding diary 6 days",
         [](test_line &l) { continence_programme(l, "e3c_intermittent_catheter"); voiding_diary(l, 6); }, "A71"},
    };
    for (const std::string &v : rule_set_3) {
        for (const extra_case &c : cases) {
            test_line l = plain_form(v);
            c.apply(l);
            const outcome o = classify(l);
            SCOPED_TRACE(std::string(c.what) + ", " + describe(l, o));
            ASSERT_EQ(o.result, 1);
            EXPECT_EQ(o.code, c.code);
        }
    }
}

// ---- Diagnoses and ulcers ----------------------------------------------------

struct pick_case {
    // The versions to run; several rows share one list through the pointer.
    const std::vector<std::string> *versions;
    const char *what;
    edit apply;
    const char *category2;  // label of category 2, "" when not met
    const char *category3;
    const char *code;
};

// Checks the labels and met flags of categories 2 and 3 together, so a case shows which of the two
// a diagnosis or ulcer reaches, or both.
void check_picks(const std::vector<pick_case> &cases) {
    for (const pick_case &c : cases) {
        for (const std::string &v : *c.versions) {
            test_line l = plain_form(v);
            c.apply(l);
            const outcome o = classify(l);
            SCOPED_TRACE(std::string(c.what) + ", " + describe(l, o));
            ASSERT_EQ(o.result, 1);
            EXPECT_EQ(label(o.state.subgroup_code[1]), c.category2);
            EXPECT_EQ(o.state.category2_met, c.category2[0] ? 1 : 0);
            EXPECT_EQ(label(o.state.subgroup_code[2]), c.category3);
            EXPECT_EQ(o.state.category3_met, c.category3[0] ? 1 : 0);
            EXPECT_EQ(o.code, c.code);
        }
    }
}

TEST(Classification, QualifyingDiagnoses) {
    // For rule set 1, AIDS is checked only on these two versions.
    const std::vector<std::string> version_089_010 = {"089", "010"};
    // The unversioned line, whose record carries three blanks as form_version.
    const std::vector<std::string> unversioned = {"U"};
    // Returns an edit that sets the ADL score and then marks each diagnosis. Score and items are
    // captured by value because the edit outlives this call.
    auto with = [](int score, std::vector<const char *> items) {
        return edit([score, items](test_line &l) {
            adl(l, score);
            for (const char *item : items) diagnosis(l, item);
        });
    };
    // In rule set 1 a qualifying diagnosis gives 2A at ADL 18 or more, 3A from 11 to 17, and
    // nothing at 10. Multiple sclerosis at 12 meets both 2B and 3A, and 2B decides. Quadriplegia
    // alone gives 2B in rule set 1 but 2A later. Paraplegia needs a spinal cord injury, and
    // cerebrovascular disease qualifies under neither list.
    check_picks({
        {&rule_set_1, "hemiplegia at 17", with(17, {"f1g_hemiplegia"}), "", "3A", "A31"},
        {&rule_set_1, "hemiplegia at 18", with(18, {"f1g_hemiplegia"}), "2A", "", "A21"},
        {&rule_sets_2_and_3, "hemiplegia at 17", with(17, {"f1g_hemiplegia"}), "", "3A", "A31"},
        {&rule_sets_2_and_3, "hemiplegia at 18", with(18, {"f1g_hemiplegia"}), "2A", "", "A21"},
        {&rule_set_1, "hemiplegia at 11", with(11, {"f1g_hemiplegia"}), "", "3A", "A32"},
        {&rule_set_1, "hemiplegia at 10", with(10, {"f1g_hemiplegia"}), "", "", "A72"},
        {&rule_set_1, "multiple sclerosis at 18", with(18, {"f1n_multiple_sclerosis"}), "2A", "", "A21"},
        {&rule_set_1, "multiple sclerosis at 12", with(12, {"f1n_multiple_sclerosis"}), "2B", "3A", "A22"},
        {&rule_set_1, "multiple sclerosis at 10", with(10, {"f1n_multiple_sclerosis"}), "", "", "A72"},
        {&rule_set_1, "quadriplegia at 18", with(18, {"f1f_quadriplegia"}), "2B", "", "A21"},
        {&rule_sets_2_and_3, "quadriplegia at 18", with(18, {"f1f_quadriplegia"}), "2A", "", "A21"},
        {&rule_set_1, "quadriplegia with spinal cord injury", with(18, {"f1f_quadriplegia", "f1k_spinal_cord_injury"}),
         "2A", "", "A21"},
        {&rule_set_1, "paraplegia", with(18, {"f1e_paraplegia"}), "", "", "A71"},
        {&rule_sets_2_and_3, "paraplegia", with(18, {"f1e_paraplegia"}), "", "", "A71"},
        {&rule_set_1, "paraplegia with spinal cord injury", with(18, {"f1e_paraplegia", "f1k_spinal_cord_injury"}),
         "2A", "", "A21"},
        {&rule_sets_2_and_3, "paraplegia with spinal cord injury",
         with(18, {"f1e_paraplegia", "f1k_spinal_cord_injury"}), "2A", "", "A21"},
        {&rule_set_1, "cerebrovascular disease", with(18, {"f1i_cerebrovascular"}), "", "", "A71"},
        {&rule_sets_2_and_3, "cerebrovascular disease", with(18, {"f1i_cerebrovascular"}), "", "", "A71"},
        {&version_089_010, "AIDS", with(18, {"f1v_aids"}), "2A", "", "A21"},
        {&rule_sets_2_and_3, "AIDS", with(18, {"f1v_aids"}), "2A", "", "A21"},
        // On the unversioned line F.1.v is "none of the above": no diagnosis at all.
        {&unversioned, "F.1.v none of the above",
         [](test_line &l) { adl(l, 18); l.set("f1b_hypertension", '0').set("f1v_aids", '1'); }, "", "", "A71"},
    });
}

TEST(Classification, StageTwoUlcersInRuleSet1) {
    // Sets the count of the named ulcer field and adds two skin-care measures.
    auto ulcers = [](const char *field, int count) {
        return edit([field, count](test_line &l) {
            l.set_number(field, count);
            skin_treatment(l, "i5a_pressure_relief");
            skin_treatment(l, "i5b_repositioning");
        });
    };
    // In rule set 1 one stage-2 ulcer of either kind reaches 3B, and two or more reach 2C. Rule
    // sets 2 and 3 keep two stage-2 pressure ulcers in category 3.
    check_picks({
        {&rule_set_1, "one pressure ulcer", ulcers("i1b_pressure_ulcer_stage2", 1), "", "3B", "A32"},
        {&rule_set_1, "two pressure ulcers", ulcers("i1b_pressure_ulcer_stage2", 2), "2C", "", "A22"},
        {&rule_set_1, "one stasis ulcer", ulcers("i1b_stasis_ulcer_stage2", 1), "", "3B", "A32"},
        {&rule_set_1, "five stasis ulcers", ulcers("i1b_stasis_ulcer_stage2", 5), "2C", "", "A22"},
        {&rule_sets_2_and_3, "two pressure ulcers", ulcers("i1b_pressure_ulcer_stage2", 2), "", "3B", "A31"},
        // One skin-care measure is not enough.
        {&rule_set_1, "one ulcer, one measure",
         [](test_line &l) { l.set_number("i1b_pressure_ulcer_stage2", 1); skin_treatment(l, "i5a_pressure_relief"); },
         "", "", "A72"},
    });
}

TEST(Classification, DiabeticFootRuleNeedsAdlAbove8) {
    // The 2H pattern of rule sets 2 and 3 at a given ADL score.
    auto diabetic_foot = [](int score) {
        return edit([score](test_line &l) {
            adl(l, score);
            diabetes(l);
            skin_problem(l, "i4d_foot_infection");
            other_dressing(l, true);
        });
    };
    // 8 fails and 9 holds, so the rule needs a score strictly above 8.
    check_picks({
        {&rule_sets_2_and_3, "adl 8", diabetic_foot(8), "", "", "A71"},
        {&rule_sets_2_and_3, "adl 9", diabetic_foot(9), "2H", "", "A21"},
    });
}

// ---- Indicators --------------------------------------------------------------

TEST(Classification, FeedingIndicatorsNeedTheIntakeThreshold) {
    // Feeding and intake answers as the form's code characters, then the indicators expected.
    struct feeding_case {
        char tube, parenteral, calories, fluid;
        int tube_indicator, parenteral_indicator;
        const char *code;  // rule set 1: 2H at ADL 10 when an indicator holds
    };
    // Reading the rows, an indicator holds with calorie code 3 or 4, or with calorie code 2 and
    // fluid code 2 or more. Calorie '2' with fluid '1', or calorie '1' with any fluid, gives 0.
    // With both intake codes 0, neither indicator holds even when both kinds of feeding are
    // marked.
    const feeding_case cases[] = {
        {'1', '0', '2', '1', 0, 0, "A72"}, {'1', '0', '2', '2', 1, 0, "A22"}, {'1', '0', '2', '5', 1, 0, "A22"},
        {'1', '0', '1', '5', 0, 0, "A72"}, {'1', '0', '3', '0', 1, 0, "A22"}, {'1', '0', '4', '0', 1, 0, "A22"},
        {'0', '1', '4', '0', 0, 1, "A22"}, {'0', '1', '2', '1', 0, 0, "A72"}, {'1', '1', '0', '0', 0, 0, "A72"},
    };
    for (const std::string &v : rule_set_1) {
        for (const feeding_case &c : cases) {
            test_line l = plain_form(v);
            // set returns the line, so two items per statement.
            l.set("h3b_tube_feeding", c.tube).set("h3a_parenteral_nutrition", c.parenteral);
            l.set("h4a_calorie_intake", c.calories).set("h4b_fluid_intake", c.fluid);
            const outcome o = classify(l);
            SCOPED_TRACE(std::string("tube ") + c.tube + " parenteral " + c.parenteral + " calories " + c.calories +
                         " fluid " + c.fluid + ", " + describe(l, o));
            ASSERT_EQ(o.result, 1);
            EXPECT_EQ(o.state.tube_feeding_indicator, c.tube_indicator);
            EXPECT_EQ(o.state.parenteral_nutrition_indicator, c.parenteral_indicator);
            EXPECT_EQ(o.code, c.code);
        }
    }
}

// Nutrition for the skin counts only when there is a wound.
TEST(Classification, SkinCareCount) {
    // ulcers is the expected ulcer_total and count the expected skin_care_count.
    struct skin_case {
        const char *what;
        edit apply;
        int ulcers;
        int count;
    };
    // The four measures that can count: pressure relief, repositioning, skin nutrition and ulcer
    // dressing.
    const edit all_four = [](test_line &l) {
        for (const char *m : {"i5a_pressure_relief", "i5b_repositioning", "i5c_skin_nutrition", "i5d_ulcer_dressing"})
            skin_treatment(l, m);
    };
    // Without a wound, skin nutrition drops out, so all four measures give 3. With a stage-1 ulcer
    // or a surgical wound, nutrition alone counts 1. With ulcers 2 + 1 = 3, all four measures
    // count 4. Surgical wound care and other dressings never enter the count.
    const std::vector<skin_case> cases = {
        {"nutrition alone", [](test_line &l) { skin_treatment(l, "i5c_skin_nutrition"); }, 0, 0},
        {"nutrition with a stage-1 ulcer",
         [](test_line &l) { skin_treatment(l, "i5c_skin_nutrition"); l.set_number("i1a_pressure_ulcer_stage1", 1); },
         1, 1},
        {"nutrition with a surgical wound",
         [](test_line &l) { skin_treatment(l, "i5c_skin_nutrition"); skin_problem(l, "i4c_surgical_wound"); }, 0, 1},
        {"all four without a wound", all_four, 0, 3},
        {"all four with ulcers in two stages",
         [&](test_line &l) {
             all_four(l); l.set_number("i1b_pressure_ulcer_stage2", 2).set_number("i1a_stasis_ulcer_stage1", 1); },
         3, 4},
        {"surgical wound care and dressings do not count",
         [](test_line &l) {
             skin_problem(l, "i4c_surgical_wound"); skin_treatment(l, "i5f_surgical_wound_care");
             other_dressing(l, false); },
         0, 0},
    };
    // Every version of every rule set must give the same total and count.
    for (const char *v : ltc_test::all_versions) {
        for (const skin_case &c : cases) {
            test_line l = plain_form(v);
            c.apply(l);
            const outcome o = classify(l);
            SCOPED_TRACE(std::string(c.what) + ", " + describe(l, o));
            ASSERT_EQ(o.result, 1);
            EXPECT_EQ(o.state.ulcer_total, c.ulcers);
            EXPECT_EQ(o.state.skin_care_count, c.count);
        }
    }
}

// In rule set 1, "4484" scores 5+5+5+5 = 20, total dependence, so coma meets 1A and gives A12.
// "4483" scores 5+5+5+4 = 19; coma then meets nothing, and ADL 19 leaves the line in A71.
TEST(Classification, ComaCountsOnlyWithTotalDependence) {
    for (const std::string &v : rule_set_1) {
        test_line dependent = plain_form(v);
        coma(dependent, "4484");
        test_line partly = plain_form(v);
        coma(partly, "4483");
        const outcome a = classify(dependent);
        const outcome b = classify(partly);
        ASSERT_EQ(a.result, 1) << describe(dependent, a);
        ASSERT_EQ(b.result, 1) << describe(partly, b);
        EXPECT_EQ(a.state.adl_score, 20);
        EXPECT_EQ(label(a.state.subgroup_code[0]), "1A");
        EXPECT_EQ(a.code, "A12");
        EXPECT_EQ(b.state.adl_score, 19);
        EXPECT_EQ(b.state.category1_met, 0);
        EXPECT_EQ(b.code, "A71");
    }
}

// ---- Categories 4 to 6 in rule set 1 -------------------------------------------

TEST(Classification, BehaviourCognitionAndRehabilitationInRuleSet1) {
    // Behaviour rule 4A holds on agitation or care resistance. Cognition rule 5A holds at KMMSE 0
    // (and at 19 in the main list) but not at 20. Rehabilitation needs ADL 6 or more and at least
    // two days.
    check_cases(rule_set_1, {
        {"4A", "A41", [](test_line &l) { l.set("c5c_agitation", '3'); }},
        {"4A", "A41", [](test_line &l) { l.set("c5m_care_resistance", '2'); }},
        {"5A", "A51", [](test_line &l) { l.set_number("c6_kmmse_score", 0); }},
        {"7A", "A72", [](test_line &l) { l.set_number("c6_kmmse_score", 20); }},
        // Depression and anxiety are not behaviour rules.
        {"7A", "A72", [](test_line &l) { l.set("c5d_depression", '3').set("c5e_anxiety", '3'); }},
        // Without the test done a score cannot count.
        {"7A", "A72", [](test_line &l) {
             // Test not done, score zero and a zero date: a valid form without a result, so no 5A.
             l.set("c6_kmmse_done", '0').set_number("c6_kmmse_score", 0).set("c6_kmmse_date", "00000000"); }},
        {"7A", "A73", [](test_line &l) { adl(l, 5); l.set_number("k2_rehab_days", 7); }},
        {"6A", "A62", [](test_line &l) { adl(l, 6); l.set_number("k2_rehab_days", 2); }},
        {"7A", "A72", [](test_line &l) { adl(l, 6); l.set_number("k2_rehab_days", 1); }},
    });
}

// ---- State per call ------------------------------------------------------------

TEST(Classification, NothingOfOneCallSurvivesIntoTheNext) {
    // Version 089 gives rule set 1's tiered codes (A41, A72, A12), which the expectations below
    // use.
    test_line behaviour = plain_form("089");
    behaviour.set("c5c_agitation", '3');
    test_line ventilated = plain_form("089");
    adl(ventilated, 11);
    ventilator(ventilated);
    const test_line plain = plain_form("089");

    // The plain line runs after each line that met something. Any state left over from the
    // behaviour or ventilator call would then show in its flags, tier count or labels.
    const outcome first = classify(behaviour);
    const outcome second = classify(plain);
    const outcome third = classify(ventilated);
    const outcome fourth = classify(plain);
    EXPECT_EQ(first.code, "A41");
    EXPECT_EQ(second.code, "A72");
    EXPECT_EQ(third.code, "A12");
    EXPECT_EQ(fourth.code, "A72");
    // Both runs of the plain line must match each other and a fresh classification.
    for (const outcome *o : {&second, &fourth}) {
        EXPECT_EQ(o->state.category4_met, 0);
        EXPECT_EQ(o->state.category1_met, 0);
        EXPECT_EQ(o->state.category1_tier_count, 0);
        for (const auto &code : o->state.subgroup_code) EXPECT_EQ(label(code), "");
        // The plain line falls through to the fallback rule.
        EXPECT_EQ(label(o->state.deciding_rule), "7A");
    }
}

// A record that did not pass validation (any bytes in any field) is
// classified without reading outside it; the code is empty or one of the
// fifteen.
TEST(Classification, UnvalidatedRecordsAreClassifiedSafely) {
    // The empty string and the fifteen group codes.
    const std::vector<std::string> codes = {"",    "A11", "A12", "A21", "A22", "A23", "A31", "A32",
                                            "A33", "A41", "A51", "A61", "A62", "A71", "A72", "A73"};
    // Every real version text, plus "xyz", which no form fact names.
    const std::vector<std::string> versions = record_versions({"xyz"});
    // A fixed seed, so every run draws the same records.
    std::mt19937 random(20240110);
    // One record and one state serve all rounds, so whatever a round leaves behind meets the next
    // call.
    auto record = std::make_unique<ltc::assessment_record>();
    auto state = std::make_unique<ltc::classification_state>();
    char destination[4];
    for (int round = 0; round < 2000; ++round) {
        // Every byte of the record is random, the integer and text fields as well as the codes.
        auto *bytes = reinterpret_cast<unsigned char *>(record.get());
        for (std::size_t i = 0; i < sizeof *record; ++i) bytes[i] = static_cast<unsigned char>(random());
        // Even rounds get a real version or "xyz", one list entry per even round; odd rounds keep
        // random version bytes. The copy takes four bytes, the terminator included.
        if (round % 2 == 0) std::memcpy(record->form_version, versions[round / 2 % versions.size()].c_str(), 4);
        // Half the rounds with plausible answers, so the rules are reached.
        if (round % 4 < 2) {
            // Every byte from b1_coma up to, but not including, k2_rehab_days becomes a code
            // character. '8' is two of the eight choices, so it is drawn twice as often as the
            // others.
            const std::size_t first = offsetof(ltc::assessment_record, b1_coma);
            const std::size_t last = offsetof(ltc::assessment_record, k2_rehab_days);
            for (std::size_t i = first; i < last; ++i) bytes[i] = static_cast<unsigned char>("0123488 "[random() % 8]);
        }
        // Prefilled with 'x', so a destination left unwritten or unterminated fails the NUL check
        // below.
        std::memset(destination, 'x', sizeof destination);
        EXPECT_EQ(ltc::classify_record(*record, *state, destination), 0);
        // Without a NUL among the four bytes, building a string would read past destination; the
        // ASSERT stops the round first.
        ASSERT_NE(std::memchr(destination, '\0', sizeof destination), nullptr) << "round " << round;
        const std::string code(destination);
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << "round " << round << ": " << code;
        // The destination and the record's group_code must hold the same code.
        EXPECT_EQ(code, std::string(record->group_code));
        // Even for "xyz" or random version bytes, the state must name one of the three rule sets
        // and a major category from A to G.
        EXPECT_TRUE(state->rule_set >= 1 && state->rule_set <= 3);
        EXPECT_TRUE(state->major_category[0] >= 'A' && state->major_category[0] <= 'G');
    }
    // Without a destination the code is only written into the record.
    const std::string last(record->group_code);
    std::memset(record->group_code, 'x', sizeof record->group_code);
    EXPECT_EQ(ltc::classify_record(*record, *state, nullptr), 0);
    EXPECT_EQ(std::string(record->group_code), last);
}

// Answers outside the codes of an item count as absent: no ADL points, no
// indicator.  Only a record that skipped validation can hold them.
TEST(Classification, CodesOutsideTheFormCountAsAbsent) {
    // make_unique value-initialises the record, so every field not set below is zero.
    auto record = std::make_unique<ltc::assessment_record>();
    auto state = std::make_unique<ltc::classification_state>();
    std::memcpy(record->form_version, "089", 4);
    // '9' and the blank are outside the ADL codes and add nothing, while '4' and '8' give 5 each:
    // 10 in all.
    record->d5_eating = '9';
    record->d6_repositioning = '4';
    record->d8_transferring = ' ';
    record->d10_toilet_use = '8';
    record->b1_coma = '1';
    // Tube feeding is marked, but calorie code '5' is outside the codes, so the tube feeding
    // indicator stays 0.
    record->h3b_tube_feeding = '1';
    record->h4a_calorie_intake = '5';
    // A negative count adds nothing, so the ulcer total is 2 + 1 = 3.
    record->i1a_pressure_ulcer_stage1 = -3;
    record->i1b_pressure_ulcer_stage2 = 2;
    record->i1c_stasis_ulcer_stage3 = 1;
    char destination[4] = {'x', 'x', 'x', 'x'};
    // The return value is not checked here; UnvalidatedRecordsAreClassifiedSafely covers it.
    ltc::classify_record(*record, *state, destination);
    EXPECT_EQ(state->adl_score, 10);
    EXPECT_EQ(state->ulcer_total, 3);
    EXPECT_EQ(state->tube_feeding_indicator, 0);
    EXPECT_EQ(state->category1_met, 0);  // coma, but not totally dependent
    // ADL 10 with nothing met is A72 in rule set 1.
    EXPECT_EQ(std::string(destination), "A72");
}

// Each diagnosis of the qualifying list, alone, at ADL 18 meets rule 2A.
TEST(Classification, EveryQualifyingDiagnosisMeets2A) {
    // Diagnoses that must give 2A on every version. Rule sets 2 and 3 add quadriplegia and AIDS;
    // quadriplegia alone gives 2B in rule set 1.
    const std::vector<const char *> shared = {
        "f1g_hemiplegia", "f1h_cerebral_palsy", "f1j_parkinsons", "f1l_myasthenia", "f1m_primary_muscle_disorder",
        "f1n_multiple_sclerosis", "f1o_huntingtons", "f1p_hereditary_ataxia", "f1q_spinal_muscular_atrophy",
        "f1r_systemic_atrophy", "f1s_progressive_supranuclear_palsy", "f1t_atypical_viral_cns",
        "f1u_subacute_necrotising_encephalopathy"};
    std::vector<const char *> later = shared;
    later.push_back("f1f_quadriplegia");
    later.push_back("f1v_aids");
    for (const char *v : ltc_test::all_versions) {
        // probe serves only to read the rule set of v.
        test_line probe = plain_form(v);
        for (const char *item : rule_set(probe) == 1 ? shared : later) {
            test_line l = plain_form(v);
            adl(l, 18);
            diagnosis(l, item);
            // Each diagnosis alone, at ADL 18, on a fresh line.
            const outcome o = classify(l);
            SCOPED_TRACE(std::string(item) + ", " + describe(l, o));
            ASSERT_EQ(o.result, 1);
            EXPECT_EQ(label(o.state.subgroup_code[1]), "2A");
            EXPECT_EQ(o.code, "A21");
        }
    }
}

// ---- The rule catalogue ------------------------------------------------------

namespace {

// Evaluates a named condition's terms with the interpreter against the classified record and
// state.
bool holds_on(const ltc::named_condition &c, const outcome &o) { return ltc::holds(c.when.terms, o.record, o.state); }

// The catalogue entries an accepted line reached: the indicators that came
// out non-zero, the rule or gate that ended each category's list, the major
// category and the group code.  Checks on the way that the rule the state
// names is the first row of its list that holds.
std::set<std::string> reached_rules(const outcome &o) {
    std::set<std::string> reached;
    const ltc::classification_state &s = o.state;
    // The indicator ids for diagnoses and tier criteria apply only under the rule sets they name.
    const bool rs1 = s.rule_set == 1;
    // An indicator id counts as reached when its value is non-zero or its condition holds on the
    // classified line.
    const std::vector<std::pair<const char *, bool>> indicators = {
        {"ind:adl-score", s.adl_score > 0},
        {"ind:ulcer-total", s.ulcer_total > 0},
        {"ind:wound", holds_on(ltc::wound_condition, o)},
        {"ind:skin-care", s.skin_care_count > 0},
        {"ind:intake-enough", holds_on(ltc::intake_threshold_condition, o)},
        {"ind:tube-feeding", s.tube_feeding_indicator == 1},
        {"ind:parenteral", s.parenteral_nutrition_indicator == 1},
        {"ind:coma-dependent", holds_on(ltc::coma_total_dependence_condition, o)},
        {"ind:diagnosis-rs1", rs1 && holds_on(ltc::qualifying_diagnosis_rs1, o)},
        {"ind:diagnosis-rs2-3", !rs1 && holds_on(ltc::qualifying_diagnosis_rs2_3, o)},
        {"ind:cat1-criteria", rs1 && s.category1_tier_count > 0},
    };
    for (const auto &[id, yes] : indicators)
        if (yes) reached.insert(id);
    // Finds the first row of the category's list whose terms hold, which must be the rule the
    // state names for that category.
    for (int category = 1; category <= 6; ++category) {
        const ltc::category_rule *first = nullptr;
        for (const ltc::category_rule &row : ltc::category_rules(s.rule_set, category)) {
            if (ltc::holds(row.when.terms, o.record, s)) {
                first = &row;
                break;
            }
        }
        const char *met = s.category_rule[category - 1];
        if (met != nullptr) {
            EXPECT_TRUE(first != nullptr && std::string(first->id) == met) << met;
            reached.insert(met);
        } else if (first != nullptr) {
            EXPECT_EQ(first->label, nullptr) << first->id << " holds but category " << category << " is unmet";
            reached.insert(first->id);
        }
    }
    // For example "major:C".
    reached.insert(std::string("major:") + s.major_category[0]);
    // Group codes are catalogued once for rule set 1 and once for rule sets 2 and 3 together, for
    // example "rs1:A31" or "rs2-3:A61".
    reached.insert((rs1 ? "rs1:" : "rs2-3:") + std::string(o.record.group_code));
    return reached;
}

} // namespace

TEST(RuleCatalogue, EveryEntryIsReachedByACase) {
    std::set<std::string> reached;
    // Collects the catalogue entries that each case reaches on each version.
    auto run = [&](const std::vector<std::string> &versions, const std::vector<rule_case> &cases) {
        for (const std::string &v : versions) {
            for (const rule_case &c : cases) {
                test_line l = plain_form(v);
                c.apply(l);
                const outcome o = classify(l);
                SCOPED_TRACE(std::string("rule ") + c.rule + ", " + describe(l, o));
                ASSERT_EQ(o.result, 1);
                const std::set<std::string> here = reached_rules(o);
                reached.insert(here.begin(), here.end());
            }
        }
    };
    run(rule_set_1, rule_set_1_cases());
    run(rule_sets_2_and_3, rule_sets_2_and_3_cases());
    // Entries no valid line can reach, each with its reason.  (None today.)
    const std::vector<std::pair<std::string, std::string>> unreachable = {};
    // Every other catalogue entry must be reached by at least one case.
    for (const ltc::classification_rule_info &info : ltc::classification_rules()) {
        const auto reason = std::find_if(unreachable.begin(), unreachable.end(),
                                         [&](const auto &u) { return u.first == info.id; });
        if (reason != unreachable.end()) {
            EXPECT_EQ(reached.count(info.id), 0u) << info.id << " is reached after all: " << reason->second;
            continue;
        }
        EXPECT_EQ(reached.count(info.id), 1u) << info.id << " is reached by no case";
    }
    // Nothing is reached that the catalogue does not list.
    for (const std::string &id : reached) EXPECT_NE(ltc::find_classification_rule(id.c_str()), nullptr) << id;
}

TEST(RuleCatalogue, IdsAreUniqueShortAsciiAndScoped) {
    std::set<std::string> ids;
    ltc::version_set every = 0;
    // The union of the bits of all form versions; no entry may name a version outside it.
    for (const ltc::form_version_row &row : ltc::form_versions) every |= row.bit;
    for (const ltc::classification_rule_info &info : ltc::classification_rules()) {
        const std::string id = info.id;
        SCOPED_TRACE(id);
        EXPECT_TRUE(ids.insert(id).second) << "two entries share the id";
        // At most 23 characters.
        EXPECT_LE(id.size(), 23u);
        // Printable ASCII only, with no space or control character.
        EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) { return c > ' ' && c < 0x7F; }));
        // A colon with a non-empty scope before it and a non-empty name after it, as in "rs1:2G".
        const std::size_t colon = id.find(':');
        ASSERT_NE(colon, std::string::npos);
        EXPECT_GT(colon, 0u);
        EXPECT_LT(colon + 1, id.size());
        EXPECT_NE(std::string(info.condition_utf8), "");
        EXPECT_NE(std::string(info.leads_to_utf8), "");
        EXPECT_NE(info.versions, 0);
        EXPECT_EQ(info.versions & ~every, 0);
        EXPECT_GE(info.item_count, 0);
        // Every item an entry reads must index the field table.
        for (int i = 0; i < info.item_count; ++i) EXPECT_LT(static_cast<std::size_t>(info.items[i]), ltc::field_count);
    }
    // Every row the classification runs is in the catalogue.
    for (int rule_set = 1; rule_set <= 3; ++rule_set)
        for (int category = 1; category <= 6; ++category)
            for (const ltc::category_rule &row : ltc::category_rules(rule_set, category))
                EXPECT_EQ(ids.count(row.id), 1u) << row.id;
    // Major rules, like category rows, must all have catalogue entries.
    for (const ltc::major_rule &row : ltc::major_rules()) EXPECT_EQ(ids.count(row.id), 1u) << row.id;
}

TEST(RuleCatalogue, ConditionsInPlainKorean) {
    struct text_case {
        const char *id;
        const char *condition;
        const char *leads_to;
    };
    // The texts are compared whole. A gated rule names the gate it sits below, and a group code's
    // condition begins with its major category.
    const text_case cases[] = {
        {"rs1:2G", "G.2.c 격렬하거나 참을 수 없는 통증이 2", "범주 2 충족 (2G)"},
        {"rs1:3D", "G.2.a 경미한 통증 또는 G.2.b 중증도의 통증 중 하나 이상이 2", "범주 3 충족 (3D)"},
        {"rs3:2I", "K.1.e 산소요법이 1 그리고 K.1.e.1 산소포화도가 90.0 이하 그리고 K.1.e.2 산소투여일수가 7 이상",
         "범주 2 충족 (2I)"},
        {"rs1:2C",
         "(I.1.b 2단계(욕창(압박성 궤양))이 2 이상 또는 I.1.b 2단계(울혈성 또는 어혈성 궤양)이 2 이상) 그리고 "
         "피부관리 처치 수가 2 이상",
         "범주 2 충족 (2C)"},
        {"rs2:2J",
         "관문 rs2:2-adl-gate에 걸리지 않았을 때(그 조건이 맞지 않을 때), K.1.j 인공호흡기 또는 K.1.k 중심정맥영양 "
         "중 하나 이상이 1",
         "범주 2 충족 (2J)"},
        {"rs2:2-adl-gate", "ADL 점수가 11 이상", "범주 2 판정 끝(미충족): 이 조건이 맞으면 아래 규칙은 보지 않음"},
        {"rs1:A31", "주 범주 C(의료중도) 그리고 ADL 점수가 16~20", "분류군 A31"},
        {"rs1:A61", "주 범주 F(재활) 그리고 ADL 점수가 13~20", "분류군 A61"},
        {"rs2-3:A61", "주 범주 F(재활·치매 증상·장루 관리)", "분류군 A61"},
        {"rs2-3:A71", "주 범주 G(어느 범주에도 해당하지 않음)", "분류군 A71"},
    };
    for (const text_case &c : cases) {
        const ltc::classification_rule_info *info = ltc::find_classification_rule(c.id);
        ASSERT_NE(info, nullptr) << c.id;
        EXPECT_EQ(std::string(info->condition_utf8), c.condition) << c.id;
        EXPECT_EQ(std::string(info->leads_to_utf8), c.leads_to) << c.id;
    }
    // The items a rule reads, in the order its condition names them.
    const ltc::classification_rule_info *oxygen_rule = ltc::find_classification_rule("rs3:2I");
    ASSERT_NE(oxygen_rule, nullptr);
    const std::vector<ltc::field_id> items(oxygen_rule->items, oxygen_rule->items + oxygen_rule->item_count);
    EXPECT_EQ(items, (std::vector<ltc::field_id>{ltc::field_id::k1e_oxygen_therapy,
                                                 ltc::field_id::k1e1_oxygen_saturation,
                                                 ltc::field_id::k1e2_oxygen_days}));
}

// The rules run from their compiled evaluators; the catalogue describes the
// terms that the interpreter reads.  Both must give the same answer on any
// record, with any flags of the earlier categories.
// A category has a name under a rule set exactly when the rule set decides it
// (category 7, what is left, always); rule sets 2 and 3 name them alike.
TEST(RuleCatalogue, CategoryNamesFollowTheRuleSets) {
    // Categories 1 to 7 under each rule set. Category 7 always has a name; the others have one
    // only when the rule set has rows for them.
    for (std::int32_t rule_set = 1; rule_set <= 3; ++rule_set) {
        for (int category = 1; category <= 7; ++category) {
            const char *name = ltc::category_name_utf8(rule_set, category);
            const bool decided = category == 7 || !ltc::category_rules(rule_set, category).empty();
            EXPECT_EQ(name != nullptr, decided) << "rule set " << rule_set << ", category " << category;
            if (name != nullptr) {
                EXPECT_GT(std::strlen(name), 0u);
            }
            // Rule set 3 must name every category exactly as rule set 2 does; absent names compare
            // as "-".
            if (rule_set == 3) {
                const char *two = ltc::category_name_utf8(2, category);
                EXPECT_EQ(std::string(name ? name : "-"), std::string(two ? two : "-")) << category;
            }
        }
        // Categories 0 and 8, and rule sets 0 and 4, lie outside the ranges and give no name.
        EXPECT_EQ(ltc::category_name_utf8(rule_set, 0), nullptr);
        EXPECT_EQ(ltc::category_name_utf8(rule_set, 8), nullptr);
    }
    EXPECT_EQ(ltc::category_name_utf8(0, 1), nullptr);
    EXPECT_EQ(ltc::category_name_utf8(4, 1), nullptr);
    // Every group code's condition names its major category under its rule sets.
    for (bool tiered : {true, false}) {
        // true lists rule set 1's group codes; false lists those of rule sets 2 and 3, checked
        // against rule set 2's names.
        for (const ltc::group_tier &t : ltc::group_tiers(tiered)) {
            const ltc::classification_rule_info *info = ltc::find_classification_rule(t.id);
            ASSERT_NE(info, nullptr) << t.id;
            // Converts the major letter to a category number: 'A' is 1, 'C' is 3.
            const char *name = ltc::category_name_utf8(tiered ? 1 : 2, t.major - 'A' + 1);
            ASSERT_NE(name, nullptr) << t.id;
            // rfind from position 0 can only match at the start, so this checks that the condition
            // begins with the major category and its name in parentheses.
            EXPECT_EQ(std::string(info->condition_utf8).rfind(std::string("주 범주 ") + t.major + "(" + name + ")", 0),
                      0u)
                << t.id << ": " << info->condition_utf8;
        }
    }
}

TEST(RuleCatalogue, CompiledAndInterpretedRulesAgree) {
    // A fixed seed, so every run draws the same records.
    std::mt19937 random(20261215);
    auto record = std::make_unique<ltc::assessment_record>();
    auto state = std::make_unique<ltc::classification_state>();
    const std::vector<std::string> versions = record_versions();
    // Every condition the classification evaluates: all category rows, all major rows and the
    // named indicator conditions.
    std::vector<ltc::term_condition> conditions;
    for (int rule_set = 1; rule_set <= 3; ++rule_set)
        for (int category = 1; category <= 6; ++category)
            for (const ltc::category_rule &row : ltc::category_rules(rule_set, category)) conditions.push_back(row.when);
    for (const ltc::major_rule &row : ltc::major_rules()) conditions.push_back(row.when);
    for (const ltc::named_condition *c :
         {&ltc::coma_total_dependence_condition, &ltc::intake_threshold_condition, &ltc::tube_feeding_condition,
          &ltc::parenteral_nutrition_condition, &ltc::wound_condition, &ltc::qualifying_diagnosis_rs1,
          &ltc::qualifying_diagnosis_rs2_3})
        conditions.push_back(c->when);
    // For each condition, the number of rounds in which the interpreter found it true.
    std::vector<int> held(conditions.size(), 0);
    for (int round = 0; round < 4000; ++round) {
        // Answers mostly as the form gives them, sometimes anything; small
        // counts and scores around the thresholds.
        for (std::size_t f = 0; f < ltc::field_count; ++f) {
            const ltc::field_info &info = ltc::field_table[f];
            char *at = reinterpret_cast<char *>(record.get()) + info.offset;
            switch (info.kind) {
            case ltc::field_kind::code:
                *at = random() % 8 == 0 ? static_cast<char>(random()) : "0011112348 "[random() % 11];
                break;
            case ltc::field_kind::integer: {
                // Half the integers are zero; the rest range from -2 to 23, covering negative
                // counts and the day thresholds.
                const std::int32_t v = random() % 2 == 0 ? 0 : static_cast<std::int32_t>(random() % 26) - 2;
                std::memcpy(at, &v, sizeof v);
                break;
            }
            case ltc::field_kind::decimal: {
                // 85.0 to 94.9, around the 90.0 oxygen threshold.
                const float v = static_cast<float>(850 + random() % 100) / 10.0f;
                std::memcpy(at, &v, sizeof v);
                break;
            }
            // Fields of any other kind keep whatever the previous round left.
            default: break;
            }
        }
        // Every version text in turn, the unversioned one as blanks.
        std::memcpy(record->form_version, versions[round % versions.size()].c_str(), 4);
        // Every fifth round sets a coma with each ADL item at 4 or 8, so coma with total
        // dependence is true often enough to be seen.
        if (round % 5 == 0) {
            record->b1_coma = '1';
            for (char *adl : {&record->d5_eating, &record->d6_repositioning, &record->d8_transferring,
                              &record->d10_toilet_use})
                *adl = "48"[random() % 2];
        }
        // Fills the state the conditions read; with a null destination the code goes only into the
        // record.
        ltc::classify_record(*record, *state, nullptr);
        // Odd rounds then overwrite flags and scores, so the conditions also see combinations that
        // classifying this record would not give.
        if (round % 2 == 1) {
            // Any flags, as the rules of later categories and the major
            // category read them.
            for (std::int32_t *flag : {&state->category1_met, &state->category2_met, &state->category3_met,
                                       &state->category4_met, &state->category5_met, &state->category6_met})
                *flag = static_cast<std::int32_t>(random() % 2);
            // Scores at the edges of the rules' ranges.
            const std::int32_t edges[] = {3, 4, 5, 6, 8, 9, 10, 11, 17, 18, 20};
            // One of the eleven edge scores.
            state->adl_score = edges[random() % std::size(edges)];
            // 0 to 4 skin-care measures.
            state->skin_care_count = static_cast<std::int32_t>(random() % 5);
        }
        for (std::size_t i = 0; i < conditions.size(); ++i) {
            const bool interpreted = ltc::holds(conditions[i].terms, *record, *state);
            // Stops the test at the first disagreement and prints the condition's terms.
            ASSERT_EQ(conditions[i].test(*record, *state), interpreted)
                << "round " << round << ": " << ltc::describe_condition(conditions[i].terms);
            held[i] += interpreted ? 1 : 0;
        }
        // The compiled counters must equal the interpreter's count of holding terms.
        EXPECT_EQ(ltc::skin_care_measures.count(*record, *state),
                  ltc::count_holding(ltc::skin_care_measures.terms, *record, *state));
        EXPECT_EQ(ltc::category1_tier_criteria.count(*record, *state),
                  ltc::count_holding(ltc::category1_tier_criteria.terms, *record, *state));
    }
    // The records reached both answers of every condition.
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        EXPECT_GT(held[i], 0) << ltc::describe_condition(conditions[i].terms);
        EXPECT_LT(held[i], 4000) << ltc::describe_condition(conditions[i].terms);
    }
}
