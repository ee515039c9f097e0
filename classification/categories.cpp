// The rule lists of categories 1 to 6.  Each list is read from the top; the
// first rule that holds meets the category and its label is recorded.  A
// gate row ends the list, unmet, when it holds.
#include "classification.h"

#include "form_versions.h"
#include "text.h"

#include <initializer_list>

namespace ltc {

namespace {

struct rule {
    const char *label;  // subgroup_code; nullptr for a gate
    bool holds;
};
constexpr const char *gate = nullptr;

void record_label(const classification_run &x, int category, const char *label) {
    classification_state *s = x.state;
    if (s == nullptr) return;
    char *slot = s->subgroup_code[category - 1];
    slot[0] = label[0];
    slot[1] = label[1];
    slot[2] = '\0';
}

int first_match(const classification_run &x, int category, std::initializer_list<rule> rules) {
    for (const rule &r : rules) {
        if (!r.holds) continue;
        if (r.label == gate) return 0;
        record_label(x, category, r.label);
        return 1;
    }
    return 0;
}

bool yes(char answer) { return answer == '1'; }
bool marked_2_or_3(char answer) { return answer == '2' || answer == '3'; }

bool ostomy_care(const assessment_record &r) {
    return yes(r.k1b_urinary_ostomy_care) || yes(r.k1c_bowel_ostomy_care) || yes(r.k1d_feeding_ostomy_care);
}

bool deep_ulcer(const assessment_record &r) {
    return r.i1c_pressure_ulcer_stage3 >= 1 || r.i1c_stasis_ulcer_stage3 >= 1 || r.i1d_pressure_ulcer_stage4 >= 1 ||
           r.i1d_stasis_ulcer_stage4 >= 1;
}

bool continence_programme(const assessment_record &r) {
    return yes(r.e3a_scheduled_toileting) || yes(r.e3b_bladder_retraining) || yes(r.e3c_intermittent_catheter);
}

// Delusions, hallucinations, agitation, disinhibition, resistance to care or
// wandering at least often.
bool disruptive_behaviour(const assessment_record &r) {
    return marked_2_or_3(r.c5a_delusions) || marked_2_or_3(r.c5b_hallucinations) ||
           marked_2_or_3(r.c5c_agitation) || marked_2_or_3(r.c5h_disinhibition) ||
           marked_2_or_3(r.c5m_care_resistance) || marked_2_or_3(r.c5n_wandering);
}

// Pain items of the 090/011 and the 091-onward layouts.
char pain_frequency(const assessment_record &r, bool rs3) {
    return rs3 ? r.g2a_pain_frequency : r.g2a_pain_frequency_090;
}
bool pain_treatment_given(const assessment_record &r, bool rs3) { return !rs3 || yes(r.g2c1_pain_treatment); }


} // namespace

std::int32_t rule_set_of(const char *form_version) { return form_version_of_record(form_version).rule_set; }

bool qualifying_diagnosis(const classification_run &x) {
    if (!x.ok()) return false;
    const assessment_record &r = *x.record;
    const bool neurological = yes(r.f1g_hemiplegia) || yes(r.f1h_cerebral_palsy) || yes(r.f1j_parkinsons) ||
                              yes(r.f1l_myasthenia) || yes(r.f1m_primary_muscle_disorder) ||
                              yes(r.f1n_multiple_sclerosis) || yes(r.f1o_huntingtons) ||
                              yes(r.f1p_hereditary_ataxia) || yes(r.f1q_spinal_muscular_atrophy) ||
                              yes(r.f1r_systemic_atrophy) || yes(r.f1s_progressive_supranuclear_palsy) ||
                              yes(r.f1t_atypical_viral_cns) || yes(r.f1u_subacute_necrotising_encephalopathy);
    if (x.state->rule_set == 1) {
        // On the unversioned line F.1.v is the none-of-the-above answer, not AIDS.
        const bool aids = version_of(r.form_version) != v_unversioned && yes(r.f1v_aids);
        return neurological || aids ||
               (yes(r.f1k_spinal_cord_injury) && (yes(r.f1e_paraplegia) || yes(r.f1f_quadriplegia)));
    }
    return neurological || yes(r.f1f_quadriplegia) || yes(r.f1v_aids) ||
           (yes(r.f1k_spinal_cord_injury) && yes(r.f1e_paraplegia));
}

int evaluate_category1(const classification_run &x) {
    if (!x.ok()) return 0;
    const assessment_record &r = *x.record;
    if (x.state->adl_score <= 10) return 0;
    switch (x.state->rule_set) {
    case 1:
        return first_match(x, 1, {
                                  {"1A", coma_total_dependence(x)},
                                  {"1B", yes(r.g1d_internal_bleeding)},
                                  {"1C", yes(r.k1k_central_parenteral_nutrition)},
                                  {"1D", yes(r.k1j_ventilator)},
                              });
    case 2:
        return first_match(x, 1, {
                                  {"1A", yes(r.k1j_ventilator)},
                                  {"1B", coma_total_dependence(x)},
                                  {"1C", yes(r.k1k_central_parenteral_nutrition)},
                              });
    case 3:
        return first_match(x, 1, {
                                  {"1A", yes(r.k1i_ventilator)},
                                  {"1B", coma_total_dependence(x)},
                                  {"1C", yes(r.k1j_central_parenteral_nutrition)},
                              });
    default:
        return 0;
    }
}

int evaluate_category2(const classification_run &x) {
    if (!x.ok()) return 0;
    const assessment_record &r = *x.record;
    const classification_state &s = *x.state;
    const std::int32_t adl = s.adl_score;

    if (s.rule_set == 1) {
        return first_match(x, 2, {
            {"2A", adl >= 18 && qualifying_diagnosis(x)},
            {"2B", adl >= 11 && (yes(r.f1n_multiple_sclerosis) || yes(r.f1f_quadriplegia))},
            {"2C", (r.i1b_pressure_ulcer_stage2 >= 2 || r.i1b_stasis_ulcer_stage2 >= 2) && s.skin_care_count >= 2},
            {"2D", deep_ulcer(r) && s.skin_care_count >= 2},
            {"2E", yes(r.g1a_fever) && (yes(r.g1b_dehydration) || yes(r.g1c_vomiting) || yes(r.h22_weight_loss) ||
                                        s.tube_feeding_indicator == 1)},
            {"2F", yes(r.i4a_burns)},
            {"2G", r.g2c_severe_pain == '2'},
            {"2H", s.tube_feeding_indicator == 1 || s.parenteral_nutrition_indicator == 1},
            {"2I", yes(r.k1g_suctioning)},
            {"2J", yes(r.k1h_tracheostomy_care)},
            {"2K", yes(r.f1a_diabetes) && (yes(r.i4d_foot_infection) || yes(r.i4b1_open_lesion_foot)) &&
                       yes(r.i5e1_other_dressing_foot)},
            {"2L", yes(r.k1i_transfusion)},
            {"2M", yes(r.k1e_oxygen_therapy)},
            {gate, adl > 10},
            {"2N", yes(r.g1d_internal_bleeding) || yes(r.k1k_central_parenteral_nutrition) || yes(r.k1j_ventilator)},
        });
    }
    if (s.rule_set != 2 && s.rule_set != 3) return 0;

    // Rule sets 2 and 3 share the list; rule set 3 asks more of some rules.
    const bool rs3 = s.rule_set == 3;
    const char frequency = pain_frequency(r, rs3);
    const bool severe_pain_scale =
        r.g2b1_visual_pain_scale >= 7 || r.g2b2_numeric_pain_scale >= 7 || r.g2b3_face_pain_scale >= 4;
    const bool low_saturation_for_a_week =
        tenths(r.k1e1_oxygen_saturation) <= 900 && r.k1e2_oxygen_days >= 7;  // 90.0 %
    const bool life_support = rs3 ? yes(r.k1i_ventilator) || yes(r.k1j_central_parenteral_nutrition)
                                  : yes(r.k1j_ventilator) || yes(r.k1k_central_parenteral_nutrition);
    return first_match(x, 2, {
        {"2A", adl >= 18 && qualifying_diagnosis(x)},
        {"2B", deep_ulcer(r) && s.skin_care_count >= 2},
        {"2C", yes(r.g1a_fever) && yes(r.g1a2_fever_workup) &&
                   (yes(r.g1b_dehydration) || yes(r.g1c_vomiting) || yes(r.h22_weight_loss)) &&
                   (!rs3 || r.g1a3_fever_days >= 3)},
        {"2D", yes(r.i4a_burns) && (!rs3 || yes(r.i5g_skin_treatment))},
        {"2E", frequency == '2' && severe_pain_scale && pain_treatment_given(r, rs3)},
        {"2F", s.tube_feeding_indicator == 1 && (!rs3 || r.h3b2_tube_feeding_days >= 7)},
        {"2G", yes(r.k1h_tracheostomy_care)},
        {"2H", (adl < 4 || adl > 8) && yes(r.f1a_diabetes) && yes(r.i4d_foot_infection) &&
                   yes(r.i5e1_other_dressing_foot)},
        {"2I", yes(r.k1e_oxygen_therapy) && (!rs3 || low_saturation_for_a_week)},
        {gate, adl > 10},
        {"2J", life_support},
    });
}

int evaluate_category3(const classification_run &x) {
    if (!x.ok()) return 0;
    const assessment_record &r = *x.record;
    const classification_state &s = *x.state;
    const std::int32_t adl = s.adl_score;

    if (s.rule_set == 1) {
        // Exactly one stage-2 ulcer here; two or more are rule 2C.
        return first_match(x, 3, {
            {"3A", adl >= 11 && adl <= 17 && qualifying_diagnosis(x)},
            {"3B", (r.i1b_pressure_ulcer_stage2 == 1 || r.i1b_stasis_ulcer_stage2 == 1) && s.skin_care_count >= 2},
            {"3C", yes(r.f1a_diabetes) && r.j1_injections == '2'},
            {"3D", r.g2a_mild_pain == '2' || r.g2b_moderate_pain == '2'},
            {"3E", yes(r.k1a_iv_medication)},
            {"3G", (yes(r.i4b1_open_lesion_foot) && yes(r.i5e1_other_dressing_foot)) ||
                       (yes(r.i4b2_open_lesion_other) && yes(r.i5e2_other_dressing_other)) ||
                       (yes(r.i4c_surgical_wound) && yes(r.i5f_surgical_wound_care))},
            {"3H", ostomy_care(r)},
            {"3F", yes(r.k1f_nebulizer)},
            {"3I", continence_programme(r)},
        });
    }
    if (s.rule_set != 2 && s.rule_set != 3) return 0;

    const bool rs3 = s.rule_set == 3;
    const char frequency = pain_frequency(r, rs3);
    const bool moderate_pain_scale =
        r.g2b1_visual_pain_scale >= 4 || r.g2b2_numeric_pain_scale >= 4 || r.g2b3_face_pain_scale >= 3;
    const char cancer_pain_treatment = rs3 ? r.g2c2_cancer_pain_treatment : r.g2c_cancer_pain_treatment;
    const char recent_ostomy = rs3 ? r.g1d_recent_ostomy_care : r.g1e_recent_ostomy_care;
    const char problem_ostomy = rs3 ? r.g1e_problem_ostomy_care : r.g1f_problem_ostomy_care;
    return first_match(x, 3, {
        {"3A", adl >= 11 && adl <= 17 && qualifying_diagnosis(x)},
        {"3B", (r.i1b_pressure_ulcer_stage2 >= 1 || r.i1b_stasis_ulcer_stage2 >= 1) && s.skin_care_count >= 2},
        {"3C", yes(r.f1a_diabetes) && yes(r.f1a_glucose_test_done) && r.j1_injections == '2'},
        {"3D", frequency == '2' && moderate_pain_scale && pain_treatment_given(r, rs3)},
        {"3E", (frequency == '1' || frequency == '2') && yes(cancer_pain_treatment)},
        {"3F", yes(r.k1a_iv_medication) && (!rs3 || r.k1a_iv_medication_days >= 3)},
        {"3G", yes(r.k1f_nebulizer)},
        {"3H", (yes(r.i4c_surgical_wound) && yes(r.i5f_surgical_wound_care)) ||
                   (yes(r.i4b_open_lesion) && yes(r.i5e_other_dressing))},
        {"3I", yes(recent_ostomy) && ostomy_care(r)},
        {"3J", yes(problem_ostomy) && ostomy_care(r)},
        {"3K", continence_programme(r) && yes(r.e4_voiding_diary) && (!rs3 || r.e4_voiding_diary_days >= 7)},
        {"3L", yes(r.f1w_dementia) && disruptive_behaviour(r) && yes(r.j2_behaviour_medication)},
    });
}

int evaluate_category4(const classification_run &x) {
    if (!x.ok() || x.state->rule_set != 1) return 0;
    return first_match(x, 4, {{"4A", disruptive_behaviour(*x.record)}});
}

int evaluate_category5(const classification_run &x) {
    if (!x.ok() || x.state->rule_set != 1) return 0;
    const assessment_record &r = *x.record;
    return first_match(x, 5, {{"5A", yes(r.c6_kmmse_done) && r.c6_kmmse_score >= 0 && r.c6_kmmse_score <= 19}});
}

int evaluate_category6(const classification_run &x) {
    if (!x.ok()) return 0;
    const assessment_record &r = *x.record;
    const classification_state &s = *x.state;
    const bool rehabilitation = s.adl_score >= 6 && r.k2_rehab_days >= 2;

    if (s.rule_set == 1) return first_match(x, 6, {{"6A", rehabilitation}});
    if (s.rule_set != 2 && s.rule_set != 3) return 0;

    const bool dementia_symptoms = marked_2_or_3(r.c5d_depression) || marked_2_or_3(r.c5e_anxiety) ||
                                   marked_2_or_3(r.c5j_aberrant_motor) || marked_2_or_3(r.c5k_night_behaviour);
    const bool no_medical_category = s.category1_met != 1 && s.category2_met != 1 && s.category3_met != 1;
    return first_match(x, 6, {
        {"6A", yes(r.f1w_dementia) && dementia_symptoms && yes(r.j3_dementia_medication)},
        {"6B", no_medical_category && ostomy_care(r)},
        {"6C", rehabilitation},
    });
}

} // namespace ltc
