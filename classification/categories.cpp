// The rule lists of categories 1 to 6, one per rule set, as data.  Each list
// is read from the top; the first rule that holds meets the category and its
// label and id are recorded.  A gate row ends the list, unmet, when it holds.
#include "classification.h"
#include "rule_tables.h"

#include "form_versions.h"

#include <iterator>
#include <utility>

namespace ltc {

using namespace build;
using enum field_id;

// ---- Qualifying diagnoses (rules 2A and 3A) --------------------------------------

// On the unversioned line F.1.v is the none-of-the-above answer, not AIDS.
const named_condition qualifying_diagnosis_rs1 = {
    "ind:diagnosis-rs1", "인정 진단이 있음",
    when<any(any_yes(f1g_hemiplegia, f1h_cerebral_palsy, f1j_parkinsons, f1l_myasthenia, f1m_primary_muscle_disorder,
                     f1n_multiple_sclerosis, f1o_huntingtons, f1p_hereditary_ataxia, f1q_spinal_muscular_atrophy,
                     f1r_systemic_atrophy, f1s_progressive_supranuclear_palsy, f1t_atypical_viral_cns,
                     f1u_subacute_necrotising_encephalopathy),
             all(version_in(versions_of_family(family::f089)), yes(f1v_aids)),
             all(yes(f1k_spinal_cord_injury), any_yes(f1e_paraplegia, f1f_quadriplegia)))>};

// Used for rule sets 2 and 3 (rules 2A and 3A there, and qualifying_diagnosis for any rule set but
// 1). Unlike the rule set 1 list, quadriplegia and F.1.v count on their own with no version test,
// and spinal cord injury qualifies only together with paraplegia.
const named_condition qualifying_diagnosis_rs2_3 = {
    "ind:diagnosis-rs2-3", "인정 진단이 있음",
    when<any(any_yes(f1g_hemiplegia, f1h_cerebral_palsy, f1j_parkinsons, f1l_myasthenia, f1m_primary_muscle_disorder,
                     f1n_multiple_sclerosis, f1o_huntingtons, f1p_hereditary_ataxia, f1q_spinal_muscular_atrophy,
                     f1r_systemic_atrophy, f1s_progressive_supranuclear_palsy, f1t_atypical_viral_cns,
                     f1u_subacute_necrotising_encephalopathy, f1f_quadriplegia, f1v_aids),
             all(yes(f1k_spinal_cord_injury), yes(f1e_paraplegia)))>};

namespace {

// ---- Conditions several rules share ------------------------------------------------

constexpr auto ostomy_care = any_yes(k1b_urinary_ostomy_care, k1c_bowel_ostomy_care, k1d_feeding_ostomy_care);
// Holds when any stage 3 or stage 4 pressure or stasis ulcer count is 1 or more; paired with
// skin_care_2 in rule 2D of rule set 1 and rule 2B of rule sets 2 and 3.
constexpr auto deep_ulcer = any(field_at_least(i1c_pressure_ulcer_stage3, 1), field_at_least(i1c_stasis_ulcer_stage3, 1),
                                field_at_least(i1d_pressure_ulcer_stage4, 1), field_at_least(i1d_stasis_ulcer_stage4, 1));
// Rule 3I of rule set 1 takes this alone; rule 3K of rule sets 2 and 3 also wants the voiding
// diary, and rule set 3 wants its days too.
constexpr auto continence_programme = any_yes(e3a_scheduled_toileting, e3b_bladder_retraining, e3c_intermittent_catheter);
// Delusions, hallucinations, agitation, disinhibition, resistance to care or
// wandering at least often.
constexpr auto disruptive_behaviour = any_is("23", c5a_delusions, c5b_hallucinations, c5c_agitation,
                                             c5h_disinhibition, c5m_care_resistance, c5n_wandering);
// Reads a derived count, not a form item: skin_care_count must be 2 or more, so a single skin
// treatment never meets an ulcer rule.
constexpr auto skin_care_2 = indicator_at_least(number_source::skin_care_count, 2);
// Rule 2E of rule set 1 accepts tube feeding in place of dehydration, vomiting or weight loss;
// rule set 3's 2F also asks for at least 7 tube-feeding days.
constexpr auto tube_feeding = indicator_met(number_source::tube_feeding);
constexpr auto parenteral = indicator_met(number_source::parenteral_nutrition);
// Any one of the three scales is enough: visual or numeric 7 and up, face 4 and up.
constexpr auto severe_pain_scale = any(field_at_least(g2b1_visual_pain_scale, 7),
                                       field_at_least(g2b2_numeric_pain_scale, 7), field_at_least(g2b3_face_pain_scale, 4));
// Same scales with lower floors (4, 4 and 3); any value meeting severe_pain_scale also meets this
// one.
constexpr auto moderate_pain_scale = any(field_at_least(g2b1_visual_pain_scale, 4),
                                         field_at_least(g2b2_numeric_pain_scale, 4), field_at_least(g2b3_face_pain_scale, 3));
// Both parts must hold, e.g. ADL 6 with 2 rehabilitation days meets it, ADL 5 with 5 days does
// not.
constexpr auto rehabilitation = all(adl_at_least(6), field_at_least(k2_rehab_days, 2));
// The condition of the category 2 gate rows: from ADL 11 up those lists stop before their last
// rule.
constexpr auto adl_over_10 = adl_at_least(11);
// A null label marks a gate row; first_match compares the hit's label with this to end the list
// unmet.
constexpr const char *gate = nullptr;

// ---- Rule set 1: 089, 010 and the unversioned line ---------------------------------

constexpr category_rule rs1_category1[] = {
    {"rs1:1-adl-gate", gate, when<adl_at_most(10)>},
    {"rs1:1A", "1A", when<ref(coma_total_dependence_condition)>},
    {"rs1:1B", "1B", when<yes(g1d_internal_bleeding)>},
    {"rs1:1C", "1C", when<yes(k1k_central_parenteral_nutrition)>},
    {"rs1:1D", "1D", when<yes(k1j_ventilator)>},
};

// The gate sits before 2N, so 2N is reached only with ADL 10 or less. Category 1's gate ends that
// list at ADL 10 or less, so internal bleeding, central parenteral nutrition or a ventilator give
// 1B–1D from ADL 11 up and 2N below. Example: ADL 12, ventilator, no 2A–2M rule: the gate holds,
// the list returns unmet.
constexpr category_rule rs1_category2[] = {
    {"rs1:2A", "2A", when<all(adl_at_least(18), ref(qualifying_diagnosis_rs1))>},
    {"rs1:2B", "2B", when<all(adl_at_least(11), any_yes(f1n_multiple_sclerosis, f1f_quadriplegia))>},
    {"rs1:2C", "2C", when<all(any(field_at_least(i1b_pressure_ulcer_stage2, 2), field_at_least(i1b_stasis_ulcer_stage2, 2)),
                              skin_care_2)>},
    {"rs1:2D", "2D", when<all(deep_ulcer, skin_care_2)>},
    {"rs1:2E", "2E", when<all(yes(g1a_fever), any(yes(g1b_dehydration), yes(g1c_vomiting), yes(h22_weight_loss),
                                                  tube_feeding))>},
    {"rs1:2F", "2F", when<yes(i4a_burns)>},
    {"rs1:2G", "2G", when<is(g2c_severe_pain, "2")>},
    {"rs1:2H", "2H", when<any(tube_feeding, parenteral)>},
    {"rs1:2I", "2I", when<yes(k1g_suctioning)>},
    {"rs1:2J", "2J", when<yes(k1h_tracheostomy_care)>},
    {"rs1:2K", "2K", when<all(yes(f1a_diabetes), any_yes(i4d_foot_infection, i4b1_open_lesion_foot),
                              yes(i5e1_other_dressing_foot))>},
    {"rs1:2L", "2L", when<yes(k1i_transfusion)>},
    {"rs1:2M", "2M", when<yes(k1e_oxygen_therapy)>},
    {"rs1:2-adl-gate", gate, when<adl_over_10>},
    {"rs1:2N", "2N", when<any_yes(g1d_internal_bleeding, k1k_central_parenteral_nutrition, k1j_ventilator)>},
};

// Exactly one stage-2 ulcer here; two or more are rule 2C.
constexpr category_rule rs1_category3[] = {
    {"rs1:3A", "3A", when<all(adl_between(11, 17), ref(qualifying_diagnosis_rs1))>},
    {"rs1:3B", "3B", when<all(any(field_equals(i1b_pressure_ulcer_stage2, 1), field_equals(i1b_stasis_ulcer_stage2, 1)),
                              skin_care_2)>},
    {"rs1:3C", "3C", when<all(yes(f1a_diabetes), is(j1_injections, "2"))>},
    {"rs1:3D", "3D", when<any_is("2", g2a_mild_pain, g2b_moderate_pain)>},
    {"rs1:3E", "3E", when<yes(k1a_iv_medication)>},
    {"rs1:3G", "3G", when<any(all(yes(i4b1_open_lesion_foot), yes(i5e1_other_dressing_foot)),
                              all(yes(i4b2_open_lesion_other), yes(i5e2_other_dressing_other)),
                              all(yes(i4c_surgical_wound), yes(i5f_surgical_wound_care)))>},
    {"rs1:3H", "3H", when<ostomy_care>},
    {"rs1:3F", "3F", when<yes(k1f_nebulizer)>},
    {"rs1:3I", "3I", when<continence_programme>},
};

// Category 4 has one rule; it exists only in rule set 1.
constexpr category_rule rs1_category4[] = {
    {"rs1:4A", "4A", when<disruptive_behaviour>},
};

// Needs both a done K-MMSE and a score in the 0–19 range; a score with the test not marked done
// never meets 5A.
constexpr category_rule rs1_category5[] = {
    {"rs1:5A", "5A", when<all(yes(c6_kmmse_done), field_between(c6_kmmse_score, 0, 19))>},
};

// Rule set 1 has rehabilitation alone in category 6.
constexpr category_rule rs1_category6[] = {
    {"rs1:6A", "6A", when<rehabilitation>},
};

// ---- Rule set 2: 090 and 011 ---------------------------------------------------------

constexpr category_rule rs2_category1[] = {
    {"rs2:1-adl-gate", gate, when<adl_at_most(10)>},
    {"rs2:1A", "1A", when<yes(k1j_ventilator)>},
    {"rs2:1B", "1B", when<ref(coma_total_dependence_condition)>},
    {"rs2:1C", "1C", when<yes(k1k_central_parenteral_nutrition)>},
};

// Fewer rules than rule set 1: no separate 2C for two stage-2 ulcers, fever also needs the workup
// item, pain is read as frequency answer 2 plus a severe scale, and 2H wants ADL outside 4 to 8.
// The gate and 2J keep the same shape as rule set 1, without internal bleeding.
constexpr category_rule rs2_category2[] = {
    {"rs2:2A", "2A", when<all(adl_at_least(18), ref(qualifying_diagnosis_rs2_3))>},
    {"rs2:2B", "2B", when<all(deep_ulcer, skin_care_2)>},
    {"rs2:2C", "2C", when<all(yes(g1a_fever), yes(g1a2_fever_workup),
                              any_yes(g1b_dehydration, g1c_vomiting, h22_weight_loss))>},
    {"rs2:2D", "2D", when<yes(i4a_burns)>},
    {"rs2:2E", "2E", when<all(is(g2a_pain_frequency_090, "2"), severe_pain_scale)>},
    {"rs2:2F", "2F", when<tube_feeding>},
    {"rs2:2G", "2G", when<yes(k1h_tracheostomy_care)>},
    {"rs2:2H", "2H", when<all(adl_outside(4, 8), yes(f1a_diabetes), yes(i4d_foot_infection),
                              yes(i5e1_other_dressing_foot))>},
    {"rs2:2I", "2I", when<yes(k1e_oxygen_therapy)>},
    {"rs2:2-adl-gate", gate, when<adl_over_10>},
    {"rs2:2J", "2J", when<any_yes(k1j_ventilator, k1k_central_parenteral_nutrition)>},
};

// 3B starts at one stage-2 ulcer because this rule set has no two-ulcer rule in category 2; 3E
// takes pain frequency answer 1 or 2 with cancer pain treatment.
constexpr category_rule rs2_category3[] = {
    {"rs2:3A", "3A", when<all(adl_between(11, 17), ref(qualifying_diagnosis_rs2_3))>},
    {"rs2:3B", "3B", when<all(any(field_at_least(i1b_pressure_ulcer_stage2, 1), field_at_least(i1b_stasis_ulcer_stage2, 1)),
                              skin_care_2)>},
    {"rs2:3C", "3C", when<all(yes(f1a_diabetes), yes(f1a_glucose_test_done), is(j1_injections, "2"))>},
    {"rs2:3D", "3D", when<all(is(g2a_pain_frequency_090, "2"), moderate_pain_scale)>},
    {"rs2:3E", "3E", when<all(is(g2a_pain_frequency_090, "12"), yes(g2c_cancer_pain_treatment))>},
    {"rs2:3F", "3F", when<yes(k1a_iv_medication)>},
    {"rs2:3G", "3G", when<yes(k1f_nebulizer)>},
    {"rs2:3H", "3H", when<any(all(yes(i4c_surgical_wound), yes(i5f_surgical_wound_care)),
                              all(yes(i4b_open_lesion), yes(i5e_other_dressing)))>},
    {"rs2:3I", "3I", when<all(yes(g1e_recent_ostomy_care), ostomy_care)>},
    {"rs2:3J", "3J", when<all(yes(g1f_problem_ostomy_care), ostomy_care)>},
    {"rs2:3K", "3K", when<all(continence_programme, yes(e4_voiding_diary))>},
    {"rs2:3L", "3L", when<all(yes(f1w_dementia), disruptive_behaviour, yes(j2_behaviour_medication))>},
};

// Answers 2 or 3 on depression, anxiety, aberrant motor or night behaviour; used by 6A with a
// dementia diagnosis and dementia medication.
constexpr auto dementia_symptoms = any_is("23", c5d_depression, c5e_anxiety, c5j_aberrant_motor, c5k_night_behaviour);
// Holds only when none of categories 1, 2 and 3 is met, so ostomy care in 6B is credited only to
// records outside the medical categories.
constexpr auto no_medical_category = all(category_unmet(1), category_unmet(2), category_unmet(3));

// Read in order: dementia symptoms first, then ostomy care, then rehabilitation; the first that
// holds labels the record, e.g. dementia with rehabilitation gives 6A.
constexpr category_rule rs2_category6[] = {
    {"rs2:6A", "6A", when<all(yes(f1w_dementia), dementia_symptoms, yes(j3_dementia_medication))>},
    {"rs2:6B", "6B", when<all(no_medical_category, ostomy_care)>},
    {"rs2:6C", "6C", when<rehabilitation>},
};

// ---- Rule set 3: the forms from 091 on ---------------------------------------------
// The lists of rule set 2, asking more of some rules, on the items of the
// later layouts.

constexpr category_rule rs3_category1[] = {
    {"rs3:1-adl-gate", gate, when<adl_at_most(10)>},
    {"rs3:1A", "1A", when<yes(k1i_ventilator)>},
    {"rs3:1B", "1B", when<ref(coma_total_dependence_condition)>},
    {"rs3:1C", "1C", when<yes(k1j_central_parenteral_nutrition)>},
};

// Rule set 2's list with more asked: fever on at least 3 days, burns with skin treatment, pain
// with pain treatment, tube feeding on at least 7 days, and oxygen with a saturation bound and at
// least 7 days. The ventilator and parenteral items are k1i and k1j on these layouts, not k1j and
// k1k.
constexpr category_rule rs3_category2[] = {
    {"rs3:2A", "2A", when<all(adl_at_least(18), ref(qualifying_diagnosis_rs2_3))>},
    {"rs3:2B", "2B", when<all(deep_ulcer, skin_care_2)>},
    {"rs3:2C", "2C", when<all(yes(g1a_fever), yes(g1a2_fever_workup),
                              any_yes(g1b_dehydration, g1c_vomiting, h22_weight_loss), field_at_least(g1a3_fever_days, 3))>},
    {"rs3:2D", "2D", when<all(yes(i4a_burns), yes(i5g_skin_treatment))>},
    {"rs3:2E", "2E", when<all(is(g2a_pain_frequency, "2"), severe_pain_scale, yes(g2c1_pain_treatment))>},
    {"rs3:2F", "2F", when<all(tube_feeding, field_at_least(h3b2_tube_feeding_days, 7))>},
    {"rs3:2G", "2G", when<yes(k1h_tracheostomy_care)>},
    {"rs3:2H", "2H", when<all(adl_outside(4, 8), yes(f1a_diabetes), yes(i4d_foot_infection),
                              yes(i5e1_other_dressing_foot))>},
    {"rs3:2I", "2I", when<all(yes(k1e_oxygen_therapy), tenths_at_most(k1e1_oxygen_saturation, 900),
                              field_at_least(k1e2_oxygen_days, 7))>},
    {"rs3:2-adl-gate", gate, when<adl_over_10>},
    {"rs3:2J", "2J", when<any_yes(k1i_ventilator, k1j_central_parenteral_nutrition)>},
};

// As rule set 2, but IV medication needs at least 3 days, the voiding diary at least 7 days, and
// the ostomy and cancer-pain items are the later layouts' g1d, g1e and g2c2.
constexpr category_rule rs3_category3[] = {
    {"rs3:3A", "3A", when<all(adl_between(11, 17), ref(qualifying_diagnosis_rs2_3))>},
    {"rs3:3B", "3B", when<all(any(field_at_least(i1b_pressure_ulcer_stage2, 1), field_at_least(i1b_stasis_ulcer_stage2, 1)),
                              skin_care_2)>},
    {"rs3:3C", "3C", when<all(yes(f1a_diabetes), yes(f1a_glucose_test_done), is(j1_injections, "2"))>},
    {"rs3:3D", "3D", when<all(is(g2a_pain_frequency, "2"), moderate_pain_scale, yes(g2c1_pain_treatment))>},
    {"rs3:3E", "3E", when<all(is(g2a_pain_frequency, "12"), yes(g2c2_cancer_pain_treatment))>},
    {"rs3:3F", "3F", when<all(yes(k1a_iv_medication), field_at_least(k1a_iv_medication_days, 3))>},
    {"rs3:3G", "3G", when<yes(k1f_nebulizer)>},
    {"rs3:3H", "3H", when<any(all(yes(i4c_surgical_wound), yes(i5f_surgical_wound_care)),
                              all(yes(i4b_open_lesion), yes(i5e_other_dressing)))>},
    {"rs3:3I", "3I", when<all(yes(g1d_recent_ostomy_care), ostomy_care)>},
    {"rs3:3J", "3J", when<all(yes(g1e_problem_ostomy_care), ostomy_care)>},
    {"rs3:3K", "3K", when<all(continence_programme, yes(e4_voiding_diary), field_at_least(e4_voiding_diary_days, 7))>},
    {"rs3:3L", "3L", when<all(yes(f1w_dementia), disruptive_behaviour, yes(j2_behaviour_medication))>},
};

// Same three rules and order as rule set 2's category 6, read through the later layouts' items.
constexpr category_rule rs3_category6[] = {
    {"rs3:6A", "6A", when<all(yes(f1w_dementia), dementia_symptoms, yes(j3_dementia_medication))>},
    {"rs3:6B", "6B", when<all(no_medical_category, ostomy_care)>},
    {"rs3:6C", "6C", when<rehabilitation>},
};

// [rule set - 1][category - 1]; ORDER lists: evaluate_category1 .. 6 below
constexpr std::span<const category_rule> lists[3][6] = {
    {rs1_category1, rs1_category2, rs1_category3, rs1_category4, rs1_category5, rs1_category6},
    {rs2_category1, rs2_category2, rs2_category3, {}, {}, rs2_category6},
    {rs3_category1, rs3_category2, rs3_category3, {}, {}, rs3_category6},
};

// The first row of the list that holds, tried in order.  The list is a
// constant: each row's compiled test is called directly and inlined.
template <const auto &list>
int first_match(const classification_run &x, int category) {
    const assessment_record &r = *x.record;
    // Not const: a met category writes its subgroup code and rule id into the state.
    classification_state &s = *x.state;
    const category_rule *hit = nullptr;
    // The fold over || stops at the first row whose test holds, so later rows are never tested.
    // Example: rule set 1, category 1, ADL 8: the gate row is the first to hold and becomes the
    // hit.
    [&]<std::size_t... i>(std::index_sequence<i...>) {
        ((list[i].when.test(r, s) ? (hit = &list[i], true) : false) || ...);
    }(std::make_index_sequence<std::size(list)>{});
    // Both no match and a gate hit return 0 and leave the category's slot in the state untouched.
    if (hit == nullptr || hit->label == gate) return 0;
    // Slots are indexed from 0, so category must be 1 to 6; every caller passes a fixed number in
    // that range.
    char *slot = s.subgroup_code[category - 1];
    // Every label in these lists is two characters, and the slot takes them plus the NUL.
    slot[0] = hit->label[0];
    slot[1] = hit->label[1];
    slot[2] = '\0';
    // Keeps the row's id, a string literal, so the pointer stays valid for the whole run.
    s.category_rule[category - 1] = hit->id;
    return 1;
}

} // namespace

// Gives an empty span for a rule set or category out of range, and also for categories 4 and 5 of
// rule sets 2 and 3, whose entries in lists are empty.
std::span<const category_rule> category_rules(std::int32_t rule_set, int category) {
    if (rule_set < 1 || rule_set > 3 || category < 1 || category > 6) return {};
    return lists[rule_set - 1][category - 1];
}

// Category 7 names the case where no category is met; the name follows the rule set because
// category 6 covers more in rule sets 2 and 3.
const char *category_name_utf8(std::int32_t rule_set, int category) {
    // ORDER categories 1 to 7.  Category 6 of rule sets 2 and 3 adds dementia
    // symptoms (6A) and ostomy care (6B) to rehabilitation (6C).
    static constexpr const char *rule_set_1[7] = {"의료최고도", "의료고도", "의료중도", "문제행동",
                                                  "인지장애",   "재활",     "어느 범주에도 해당하지 않음"};
    // Categories 4 and 5 have no name here and yield nullptr, matching their empty lists.
    static constexpr const char *rule_sets_2_3[7] = {"의료최고도", "의료고도", "의료중도", nullptr,
                                                     nullptr,      "재활·치매 증상·장루 관리",
                                                     "어느 범주에도 해당하지 않음"};
    // Returns nullptr outside rule sets 1–3 or categories 1–7, the same as for a category a rule
    // set lacks.
    if (rule_set < 1 || rule_set > 3 || category < 1 || category > 7) return nullptr;
    return (rule_set == 1 ? rule_set_1 : rule_sets_2_3)[category - 1];
}

// The rule set is the form_version row's field, found from the record's version text.
std::int32_t rule_set_of(const char *form_version) { return form_version_of_record(form_version).rule_set; }

// Returns false for a run that is not ok; rule set 1 uses its own list, any other value uses the
// rule set 2 and 3 list.
bool qualifying_diagnosis(const classification_run &x) {
    if (!x.ok()) return false;
    const named_condition &c = x.state->rule_set == 1 ? qualifying_diagnosis_rs1 : qualifying_diagnosis_rs2_3;
    return c.when.test(*x.record, *x.state);
}

// ORDER lists: the same lists, by rule set.
int evaluate_category1(const classification_run &x) {
    // A run that is not ok counts as category unmet, with nothing written to the state.
    if (!x.ok()) return 0;
    // An unknown rule set falls to default and reports the category unmet rather than reading
    // another set's list.
    switch (x.state->rule_set) {
    case 1: return first_match<rs1_category1>(x, 1);
    case 2: return first_match<rs2_category1>(x, 1);
    case 3: return first_match<rs3_category1>(x, 1);
    default: return 0;
    }
}

// Same dispatch as category 1; the gate inside each list decides whether the last rule (2N or 2J)
// is reached.
int evaluate_category2(const classification_run &x) {
    if (!x.ok()) return 0;
    switch (x.state->rule_set) {
    case 1: return first_match<rs1_category2>(x, 2);
    case 2: return first_match<rs2_category2>(x, 2);
    case 3: return first_match<rs3_category2>(x, 2);
    default: return 0;
    }
}

// Category 3 has a list in every rule set; which one is chosen only by the state's rule set.
int evaluate_category3(const classification_run &x) {
    if (!x.ok()) return 0;
    switch (x.state->rule_set) {
    case 1: return first_match<rs1_category3>(x, 3);
    case 2: return first_match<rs2_category3>(x, 3);
    case 3: return first_match<rs3_category3>(x, 3);
    default: return 0;
    }
}

// Categories 4 and 5 exist only in rule set 1; any other rule set returns 0 without testing a
// rule.
int evaluate_category4(const classification_run &x) {
    return x.ok() && x.state->rule_set == 1 ? first_match<rs1_category4>(x, 4) : 0;
}

// Also returns 0 when the run is not ok, checked before the rule set is read.
int evaluate_category5(const classification_run &x) {
    return x.ok() && x.state->rule_set == 1 ? first_match<rs1_category5>(x, 5) : 0;
}

// The lists for rule sets 2 and 3 hold 6B, which tests categories 1 to 3 through
// no_medical_category.
int evaluate_category6(const classification_run &x) {
    if (!x.ok()) return 0;
    switch (x.state->rule_set) {
    case 1: return first_match<rs1_category6>(x, 6);
    case 2: return first_match<rs2_category6>(x, 6);
    case 3: return first_match<rs3_category6>(x, 6);
    default: return 0;
    }
}

} // namespace ltc
