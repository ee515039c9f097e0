#include "pictures.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ltc_test {

// The rule set of a line's version, as the tests' account of the form gives
// it (form_oracle.h).
int rule_set(const test_line &l) {
    const form_fact *fact = form_fact_of(l.version());
    return fact == nullptr ? 1 : fact->rule_set;
}

// The baseline of a version, with the answers that the form wants as spaces
// when their item does not apply: the diabetes tests without diabetes, the
// fever work-up without fever, calories and fluids without artificial
// feeding.
test_line plain_form(const std::string &version) {
    test_line l = baseline(version);
    l.set("f1a_glucose_test_done", ' ').set("f1_hba1c_done", ' ');
    l.set("h4a_calorie_intake", ' ').set("h4b_fluid_intake", ' ');
    if (rule_set(l) != 1) l.set("g1a2_fever_workup", ' ');
    return l;
}

// Eating, repositioning, transferring and toilet use scored to a total of
// 4 (all independent) .. 20 (all totally dependent).
void adl(test_line &l, int score) {
    int extra = score - 4;
    for (const char *item : {"d5_eating", "d6_repositioning", "d8_transferring", "d10_toilet_use"}) {
        const int points = std::min(extra, 4);
        l.set(item, static_cast<char>('0' + points));
        extra -= points;
    }
}

// In coma: delirium and section C blank, the tests not done; the four scored
// ADL items as given.
void coma(test_line &l, const char *adl_codes) {
    l.set("b1_coma", '1').set("b2_delirium", ' ');
    for (const char *item :
         {"c1_short_term_memory", "c2_cognitive_skills", "c3_making_understood", "c4_expression", "c5a_delusions",
          "c5b_hallucinations", "c5c_agitation", "c5d_depression", "c5e_anxiety", "c5f_euphoria", "c5g_apathy",
          "c5h_disinhibition", "c5i_irritability", "c5j_aberrant_motor", "c5k_night_behaviour", "c5l_appetite_change",
          "c5m_care_resistance", "c5n_wandering", "c6_kmmse_done"})
        l.set(item, ' ');
    l.set_number("c6_kmmse_score", 0).set("c6_kmmse_date", "00000000");
    if (rule_set(l) != 1) {
        l.set("c7a_cdr_done", ' ').set_number("c7b1_cdr_score", 0).set("c7b2_cdr_date", "00000000");
        l.set("c7c_gds_done", ' ').set_number("c7d1_gds_score", 0).set("c7d2_gds_date", "00000000");
    }
    const char *items[] = {"d5_eating", "d6_repositioning", "d8_transferring", "d10_toilet_use"};
    for (int i = 0; i < 4; ++i) l.set(items[i], adl_codes[i]);
}

// An item of G.1 (health problems), with the layout's none item cleared.
void health_problem(test_line &l, const char *item) {
    l.set(item, '1');
    l.set(rule_set(l) == 1 ? "g1e_none" : rule_set(l) == 2 ? "g1g_none" : "g1f_none", '0');
}

void fever(test_line &l, int days) {
    health_problem(l, "g1a_fever");
    if (rule_set(l) == 1) return;
    l.set_number("g1a1_body_temperature", 385).set("g1a2_fever_workup", '1');
    if (rule_set(l) == 3) l.set_number("g1a3_fever_days", days);
}

void recent_ostomy(test_line &l) {
    health_problem(l, rule_set(l) == 2 ? "g1e_recent_ostomy_care" : "g1d_recent_ostomy_care");
}
void problem_ostomy(test_line &l) {
    health_problem(l, rule_set(l) == 2 ? "g1f_problem_ostomy_care" : "g1e_problem_ostomy_care");
}

// An item of K.1 (special treatments), with the layout's none item cleared.
void treatment(test_line &l, const char *item) {
    l.set(item, '1');
    l.set(rule_set(l) == 3 ? "k1k_none" : "k1l_none", '0');
}

void ventilator(test_line &l) {
    switch (rule_set(l)) {
    case 1: treatment(l, "k1j_ventilator"); break;
    case 2: treatment(l, "k1j_ventilator"); l.set("k1j2_ventilator_hospital", '1'); break;
    default: treatment(l, "k1i_ventilator"); l.set("k1i2_ventilator_hospital", '1'); break;
    }
}

void central_nutrition(test_line &l) {
    treatment(l, rule_set(l) == 3 ? "k1j_central_parenteral_nutrition" : "k1k_central_parenteral_nutrition");
}

// Oxygen, with saturation (tenths) and days where the form asks for them.
void oxygen(test_line &l, int saturation_tenths, int days) {
    treatment(l, "k1e_oxygen_therapy");
    if (rule_set(l) == 1) return;
    l.set_number("k1e1_oxygen_saturation", saturation_tenths).set_number("k1e2_oxygen_days", days);
}

void iv_medication(test_line &l, int days) {
    treatment(l, "k1a_iv_medication");
    if (rule_set(l) == 3) l.set_number("k1a_iv_medication_days", days);
}

// An item of I.4 (other skin problems), with I.4.e cleared.
void skin_problem(test_line &l, const char *item) {
    l.set(item, '1').set("i4e_none", '0');
}

// An open lesion; the older layouts also name its site.
void open_lesion(test_line &l, bool foot) {
    skin_problem(l, "i4b_open_lesion");
    if (rule_set(l) == 1) l.set(foot ? "i4b1_open_lesion_foot" : "i4b2_open_lesion_other", '1');
}

// A skin treatment of I.5, with the layout's none item cleared; dressings
// get a site.
void skin_treatment(test_line &l, const char *item) {
    l.set(item, '1');
    l.set(rule_set(l) == 3 ? "i5h_none" : "i5g_skin_treatment", '0');
    if (std::strcmp(item, "i5d_ulcer_dressing") == 0) l.set("i5d2_ulcer_dressing_other", '1');
}
void other_dressing(test_line &l, bool foot) {
    skin_treatment(l, "i5e_other_dressing");
    l.set(foot ? "i5e1_other_dressing_foot" : "i5e2_other_dressing_other", '1');
}

// Burns; the 091-onward forms count them with their skin treatment (I.5.g).
void burns(test_line &l) {
    skin_problem(l, "i4a_burns");
    if (rule_set(l) == 3) skin_treatment(l, "i5g_skin_treatment");
}

// Diabetes with a blood sugar test done.
void diabetes(test_line &l) {
    l.set("f1a_diabetes", '1').set("f1a_glucose_test_done", '1');
    l.set_number("f1a_fasting_glucose", 110).set_number("f1a_postprandial_glucose", 180);
    l.set("f1_hba1c_done", '0');
}

void tube_feeding(test_line &l, char calories, char fluid, int days) {
    l.set("h3b_tube_feeding", '1').set("h4a_calorie_intake", calories).set("h4b_fluid_intake", fluid);
    if (rule_set(l) == 3) l.set_number("h3b2_tube_feeding_days", days);
}
void parenteral_nutrition(test_line &l, char calories, char fluid) {
    l.set("h3a_parenteral_nutrition", '1').set("h4a_calorie_intake", calories).set("h4b_fluid_intake", fluid);
}

// Pain on the later forms: frequency, one scale, and (091 onward) treatment.
void pain(test_line &l, char frequency, const char *scale, int value, bool treated) {
    l.set(rule_set(l) == 2 ? "g2a_pain_frequency_090" : "g2a_pain_frequency", frequency);
    l.set_number(scale, value);
    if (rule_set(l) == 3) l.set("g2c1_pain_treatment", treated ? '1' : '0');
}
void cancer_pain_treatment(test_line &l) {
    l.set(rule_set(l) == 2 ? "g2c_cancer_pain_treatment" : "g2c2_cancer_pain_treatment", '1');
}

void continence_programme(test_line &l, const char *item) { l.set(item, '1').set("e3h_none", '0'); }
void voiding_diary(test_line &l, int days) {
    l.set("e4_voiding_diary", '1');
    if (rule_set(l) == 3) l.set_number("e4_voiding_diary_days", days);
}

// Marks a diagnosis of F.1 (hypertension is already marked, so the none
// item stays '0').
void diagnosis(test_line &l, const char *item) { l.set(item, '1'); }

const std::vector<picture> &clinical_pictures() {
    static const std::vector<picture> pictures = {
        {"internal bleeding, central parenteral nutrition and a ventilator, ADL 11",
         [](test_line &l) {
             adl(l, 11);
             health_problem(l, "g1d_internal_bleeding");
             central_nutrition(l);
             ventilator(l);
         }},
        {"coma", [](test_line &l) { coma(l); }},
        {"hemiplegia, ADL 18", [](test_line &l) { adl(l, 18); l.set("f1g_hemiplegia", '1'); }},
        {"multiple sclerosis, ADL 12", [](test_line &l) { adl(l, 12); l.set("f1n_multiple_sclerosis", '1'); }},
        {"suctioning, ADL 8", [](test_line &l) { adl(l, 8); treatment(l, "k1g_suctioning"); }},
        {"Parkinson's disease, ADL 16", [](test_line &l) { adl(l, 16); l.set("f1j_parkinsons", '1'); }},
        {"intravenous medication", [](test_line &l) { iv_medication(l); }},
        {"moderate pain every day, ADL 8", [](test_line &l) { adl(l, 8); l.set("g2b_moderate_pain", '2'); }},
        {"wandering every day", [](test_line &l) { l.set("c5n_wandering", '3'); }},
        {"K-MMSE score 19", [](test_line &l) { l.set_number("c6_kmmse_score", 19); }},
        {"rehabilitation on 7 days, ADL 13", [](test_line &l) { adl(l, 13); l.set_number("k2_rehab_days", 7); }},
        {"rehabilitation on 2 days, ADL 6", [](test_line &l) { adl(l, 6); l.set_number("k2_rehab_days", 2); }},
        {"ADL 13, nothing else", [](test_line &l) { adl(l, 13); }},
        {"ADL 10, nothing else", [](test_line &) {}},
        {"ADL 4, nothing else", [](test_line &l) { adl(l, 4); }},
        {"written on 28 February 2015, with AIDS", [](test_line &l) {
             l.set("a3_admission_date", "20150201").set("a4_care_start_date", "20150201");
             l.set("a6_written_date", "20150228").set("f1v_aids", '1');
         }},
        {"ventilator, ADL 11", [](test_line &l) { adl(l, 11); ventilator(l); }},
        {"quadriplegia, ADL 18", [](test_line &l) { adl(l, 18); l.set("f1f_quadriplegia", '1'); }},
        {"fever with dehydration",
         [](test_line &l) { fever(l); health_problem(l, "g1b_dehydration"); }},
        {"burns", [](test_line &l) { burns(l); }},
        {"tube feeding at full intake", [](test_line &l) { tube_feeding(l, '4', '0'); }},
        {"oxygen therapy", [](test_line &l) { oxygen(l); }},
        {"tracheostomy care, ADL 17", [](test_line &l) { adl(l, 17); treatment(l, "k1h_tracheostomy_care"); }},
        {"diabetes with daily insulin injections",
         [](test_line &l) { diabetes(l); l.set("j1_injections", '2'); }},
        {"diabetes with blood sugar and HbA1c tested", [](test_line &l) {
             diabetes(l);
             l.set("f1_hba1c_done", '1').set_number("f1_hba1c", 65).set("f1_hba1c_date", "20240105");
         }},
        {"stasis ulcer with repositioning and skin nutrition",
         [](test_line &l) {
             l.set_number("i1b_stasis_ulcer_stage2", 1);
             skin_treatment(l, "i5b_repositioning");
             skin_treatment(l, "i5c_skin_nutrition");
         }},
        {"severe pain on the face scale", [](test_line &l) { pain(l, '2', "g2b3_face_pain_scale", 3); }},
        {"severe pain on the visual scale", [](test_line &l) { pain(l, '2', "g2b1_visual_pain_scale", 7); }},
        {"pain on the numeric scale", [](test_line &l) { pain(l, '1', "g2b2_numeric_pain_scale", 2); }},
        {"nebulizer, ADL 15", [](test_line &l) { adl(l, 15); treatment(l, "k1f_nebulizer"); }},
        {"scheduled toileting with a voiding diary",
         [](test_line &l) { continence_programme(l, "e3a_scheduled_toileting"); voiding_diary(l); }},
        {"urinary ostomy care", [](test_line &l) { treatment(l, "k1b_urinary_ostomy_care"); }},
        {"dementia with agitation and its medication",
         [](test_line &l) {
             l.set("f1w_dementia", '1').set("c5c_agitation", '2').set("j2_behaviour_medication", '1');
         }},
        {"dementia with depression and dementia medication",
         [](test_line &l) {
             l.set("f1w_dementia", '1').set("c5d_depression", '2').set("j3_dementia_medication", '1');
         }},
    };
    return pictures;
}

} // namespace ltc_test
