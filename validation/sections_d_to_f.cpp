// Rules of sections D (physical function), E (continence) and F (diagnoses),
// in the order of the form.
//
// The three layouts differ here: the old forms (089, 010) and the
// unversioned line still carry D.12 rehabilitation potential; the current
// forms (from 090 on) carry the voiding diary of E.4 and the diseases F.1.w to
// F.1.aa with F.1.ab as the none item; on the old forms F.1.w is the none
// item, and on the unversioned line F.1.v itself is the none item.  Items a
// layout does not carry are only touched under a runs() test for the
// versions that carry them.
#include "framework.h"
#include "messages_sections_d_to_f.h"

namespace ltc {

namespace {

// Activities of daily living: 0 to 4, or 8 (the activity did not occur).
constexpr const char *adl_codes = "012348";

// Each check function here is a template on the validator type V, so one body serves the
// collecting, recording and per-version stopping validators instantiated at the end of the file.
// Every rule call passes a rule id, the version set it applies to, the field or fields, and a
// message.
template <class V>
void check_section_d(V &v) {
    // r is a reference to the validator's record, not a copy, so it names the record being
    // checked.
    auto &r = v.record;
    // D.1 to D.10 all take their accepted codes from adl_codes, so changing that one string
    // changes the accepted answers of all ten activities at once.
    v.code_set("D.1:codes", v_all, F(d1_dressing), adl_codes, msg::d1_dressing_codes);
    v.code_set("D.2:codes", v_all, F(d2_washing_face), adl_codes, msg::d2_washing_face_codes);
    v.code_set("D.3:codes", v_all, F(d3_brushing_teeth), adl_codes, msg::d3_brushing_teeth_codes);
    v.code_set("D.4:codes", v_all, F(d4_bathing), adl_codes, msg::d4_bathing_codes);
    v.code_set("D.5:codes", v_all, F(d5_eating), adl_codes, msg::d5_eating_codes);
    v.code_set("D.6:codes", v_all, F(d6_repositioning), adl_codes, msg::d6_repositioning_codes);
    v.code_set("D.7:codes", v_all, F(d7_getting_up), adl_codes, msg::d7_getting_up_codes);
    v.code_set("D.8:codes", v_all, F(d8_transferring), adl_codes, msg::d8_transferring_codes);
    v.code_set("D.9:codes", v_all, F(d9_leaving_room), adl_codes, msg::d9_leaving_room_codes);
    v.code_set("D.10:codes", v_all, F(d10_toilet_use), adl_codes, msg::d10_toilet_use_codes);
    // D.11 is a yes/no item, held to '0'..'1' rather than to the activity codes of D.1 to D.10.
    v.code_range("D.11:range", v_all, F(d11_bedridden), '0', '1', msg::d11_bedridden_range);

    // Rehabilitation potential: only on the old forms and the unversioned line.
    constexpr version_set v_rehab = v_before_090;
    // The runs() test keeps the three D.12 rules from being issued at all when the validator does
    // not run the old layouts; each rule still names v_rehab, the same set the test uses.
    if (v.runs(v_rehab)) {
        v.code_range("D.12.a:range", v_rehab, F(d12a_rehab_improvable), '0', '1', msg::d12a_rehab_improvable_range);
        v.code_range("D.12.b:range", v_rehab, F(d12b_rehab_performable), '0', '1', msg::d12b_rehab_performable_range);
        v.code_range("D.12.c:range", v_rehab, F(d12c_rehab_changed), '0', '1', msg::d12c_rehab_changed_range);
    }
}

template <class V>
void check_section_e(V &v) {
    auto &r = v.record;
    // Bowel and bladder continence are scored '0' to '3', a wider range than the yes/no items of
    // E.3 that follow.
    v.code_range("E.1:range", v_all, F(e1_bowel_continence), '0', '3', msg::e1_bowel_continence_range);
    v.code_range("E.2:range", v_all, F(e2_bladder_continence), '0', '3', msg::e2_bladder_continence_range);

    // Continence programmes and devices.
    v.code_range("E.3.a:range", v_all, F(e3a_scheduled_toileting), '0', '1', msg::e3a_scheduled_toileting_range);
    v.code_range("E.3.b:range", v_all, F(e3b_bladder_retraining), '0', '1', msg::e3b_bladder_retraining_range);
    v.code_range("E.3.c:range", v_all, F(e3c_intermittent_catheter), '0', '1', msg::e3c_intermittent_catheter_range);
    v.code_range("E.3.d:range", v_all, F(e3d_external_catheter), '0', '1', msg::e3d_external_catheter_range);
    v.code_range("E.3.e:range", v_all, F(e3e_pads_briefs), '0', '1', msg::e3e_pads_briefs_range);
    v.code_range("E.3.f:range", v_all, F(e3f_ostomy), '0', '1', msg::e3f_ostomy_range);
    v.code_range("E.3.g:range", v_all, F(e3g_indwelling_catheter), '0', '1', msg::e3g_indwelling_catheter_range);

    // The insertion date of the indwelling catheter, on 090, 011 and 091
    // only (012 carries the field but it is not examined).
    if (v.runs(v_catheter_date)) {
        // The catheter flag chooses the date rule. '1' asks for a valid date and '0' asks for the
        // not-done date. Any other value runs neither, so the E.3.g range rule above is the only
        // report; for example, a flag of '2' gives just the range message.
        if (v.is(F(e3g_indwelling_catheter), '1'))
            v.valid_date("E.3.g.date:date", v_catheter_date, F(e3g_catheter_date), msg::e3g_catheter_date_invalid);
        if (v.is(F(e3g_indwelling_catheter), '0'))
            v.date_if_not_done("E.3.g.date:not-done", v_catheter_date, F(e3g_catheter_date),
                               msg::e3g_catheter_date_must_be_zeros);
    }

    // The none item gets its own range rule, besides the none-of-above rule that follows.
    v.code_range("E.3.h:range", v_all, F(e3h_none), '0', '1', msg::e3h_none_range);
    // The none-of-above rule takes two rule ids and two messages, one pair for the must-be-0 case
    // and one for the must-be-1 case. It weighs E.3.h against the seven items E.3.a to E.3.g; the
    // catheter date is not among them.
    v.none_of_above("E.3.h:must-be-0", "E.3.h:must-be-1", v_all, F(e3h_none),
                    {F(e3a_scheduled_toileting), F(e3b_bladder_retraining), F(e3c_intermittent_catheter),
                     F(e3d_external_catheter), F(e3e_pads_briefs), F(e3f_ostomy), F(e3g_indwelling_catheter)},
                    msg::e3h_none_must_be_0, msg::e3h_none_must_be_1);

    // The voiding diary: on the current forms; its days on 091 and 092 only.
    if (v.runs(v_current))
        v.code_range("E.4:range", v_current, F(e4_voiding_diary), '0', '1', msg::e4_voiding_diary_range);
    // The diary days follow the diary flag in the same way as the catheter date. '1' holds them to
    // 0..99, '0' sends them to zero_unless_marked, and any other value runs neither. The flag is
    // read inside the v_diary_days test, not inside the v_current test above.
    if (v.runs(v_diary_days)) {
        if (v.is(F(e4_voiding_diary), '1'))
            v.number_range("E.4.days:range", v_diary_days, F(e4_voiding_diary_days), 0, 99,
                           msg::e4_voiding_diary_days_range);
        if (v.is(F(e4_voiding_diary), '0'))
            v.zero_unless_marked("E.4.days:unmarked", v_diary_days, F(e4_voiding_diary_days),
                                 msg::e4_voiding_diary_days_zero_unless_kept);
    }
}

// Rules are issued only along the branch that the record's F.1.a answer selects. '1' checks the
// tests and their values, and '0' checks that they were left empty. Any other answer gets only the
// F.1.a range rule.
template <class V>
void check_diabetes(V &v) {
    auto &r = v.record;
    v.code_range("F.1.a:range", v_all, F(f1a_diabetes), '0', '1', msg::f1a_diabetes_range);

    // Within this branch the glucose test flag again picks one of two paths, and the HbA1c flag
    // picks one of two more, independently of the glucose path.
    if (v.is(F(f1a_diabetes), '1')) {
        // Blood sugar: when tested, both values 0..999 and at least one of
        // them given; when not tested, both 0.
        v.code_range("F.1.a.test:range", v_all, F(f1a_glucose_test_done), '0', '1', msg::f1a_glucose_test_done_range);
        if (v.is(F(f1a_glucose_test_done), '1')) {
            v.number_range("F.1.a.fbs:range", v_all, F(f1a_fasting_glucose), 0, 999, msg::f1a_fasting_glucose_range);
            v.number_range("F.1.a.pp2:range", v_all, F(f1a_postprandial_glucose), 0, 999,
                           msg::f1a_postprandial_glucose_range);
            // at_least_one is keyed on the test flag and weighs the two glucose fields together,
            // after each has had its own 0..999 range rule.
            v.at_least_one("F.1.a.test:at-least-one", v_all, F(f1a_glucose_test_done),
                           {F(f1a_fasting_glucose), F(f1a_postprandial_glucose)},
                           msg::f1a_glucose_at_least_one);
        }
        // A single zero_if_not_done call takes both glucose fields as a list, so one rule id
        // covers the pair.
        if (v.is(F(f1a_glucose_test_done), '0'))
            v.zero_if_not_done("F.1.a.fbs:not-done", v_all, {F(f1a_fasting_glucose), F(f1a_postprandial_glucose)},
                               msg::f1a_glucose_zero_if_not_done);

        // HbA1c: when tested, 0.1..99.9 % with a valid date; otherwise 0 and
        // the date "00000000".
        v.code_range("F.1.a1c.done:range", v_all, F(f1_hba1c_done), '0', '1', msg::f1_hba1c_done_range);
        // HbA1c uses the fractional range 0.1..99.9, unlike the whole-number glucose range, and
        // its date must pass valid_date only when the test was done.
        if (v.is(F(f1_hba1c_done), '1')) {
            v.number_range("F.1.a1c:range", v_all, F(f1_hba1c), 0.1, 99.9, msg::f1_hba1c_range);
            v.valid_date("F.1.a1c.date:date", v_all, F(f1_hba1c_date), msg::f1_hba1c_date_invalid);
        }
        if (v.is(F(f1_hba1c_done), '0')) {
            v.zero_if_not_done("F.1.a1c:not-done", v_all, F(f1_hba1c), msg::f1_hba1c_zero_if_not_done);
            v.date_if_not_done("F.1.a1c.date:not-done", v_all, F(f1_hba1c_date), msg::f1_hba1c_date_must_be_zeros);
        }
    }

    // No diabetes: the test flags stay blank and nothing is recorded.
    if (v.is(F(f1a_diabetes), '0')) {
        // With no diabetes the two test flags must be blank rather than '0'. The values and the
        // date get the same zero rules as a test that was not done.
        v.must_be_blank("F.1.a.test:blank", v_all, F(f1a_glucose_test_done), msg::f1a_glucose_test_done_blank);
        // The not-done rules and these no-diabetes rules pass the same messages. Only the rule
        // ids, ":not-done" against ":no-dm", show whether the zeros were required because no test
        // was done or because there is no diabetes.
        v.zero_if_not_done("F.1.a.fbs:no-dm", v_all, {F(f1a_fasting_glucose), F(f1a_postprandial_glucose)},
                           msg::f1a_glucose_zero_if_not_done);
        v.must_be_blank("F.1.a1c.done:blank", v_all, F(f1_hba1c_done), msg::f1_hba1c_done_blank);
        v.zero_if_not_done("F.1.a1c:no-dm", v_all, F(f1_hba1c), msg::f1_hba1c_zero_if_not_done);
        v.date_if_not_done("F.1.a1c.date:no-dm", v_all, F(f1_hba1c_date), msg::f1_hba1c_date_must_be_zeros);
    }
}

template <class V>
void check_diseases(V &v) {
    auto &r = v.record;
    // F.1.b to F.1.u are yes/no items on every layout. F.1.a is range-checked in check_diabetes,
    // yet all three none-of-above lists below include it.
    v.code_range("F.1.b:range", v_all, F(f1b_hypertension), '0', '1', msg::f1b_hypertension_range);
    v.code_range("F.1.c:range", v_all, F(f1c_urinary_tract_infection), '0', '1',
                 msg::f1c_urinary_tract_infection_range);
    v.code_range("F.1.d:range", v_all, F(f1d_peripheral_vascular), '0', '1', msg::f1d_peripheral_vascular_range);
    v.code_range("F.1.e:range", v_all, F(f1e_paraplegia), '0', '1', msg::f1e_paraplegia_range);
    v.code_range("F.1.f:range", v_all, F(f1f_quadriplegia), '0', '1', msg::f1f_quadriplegia_range);
    v.code_range("F.1.g:range", v_all, F(f1g_hemiplegia), '0', '1', msg::f1g_hemiplegia_range);
    v.code_range("F.1.h:range", v_all, F(f1h_cerebral_palsy), '0', '1', msg::f1h_cerebral_palsy_range);
    v.code_range("F.1.i:range", v_all, F(f1i_cerebrovascular), '0', '1', msg::f1i_cerebrovascular_range);
    v.code_range("F.1.j:range", v_all, F(f1j_parkinsons), '0', '1', msg::f1j_parkinsons_range);
    v.code_range("F.1.k:range", v_all, F(f1k_spinal_cord_injury), '0', '1', msg::f1k_spinal_cord_injury_range);
    v.code_range("F.1.l:range", v_all, F(f1l_myasthenia), '0', '1', msg::f1l_myasthenia_range);
    v.code_range("F.1.m:range", v_all, F(f1m_primary_muscle_disorder), '0', '1',
                 msg::f1m_primary_muscle_disorder_range);
    v.code_range("F.1.n:range", v_all, F(f1n_multiple_sclerosis), '0', '1', msg::f1n_multiple_sclerosis_range);
    v.code_range("F.1.o:range", v_all, F(f1o_huntingtons), '0', '1', msg::f1o_huntingtons_range);
    v.code_range("F.1.p:range", v_all, F(f1p_hereditary_ataxia), '0', '1', msg::f1p_hereditary_ataxia_range);
    v.code_range("F.1.q:range", v_all, F(f1q_spinal_muscular_atrophy), '0', '1',
                 msg::f1q_spinal_muscular_atrophy_range);
    v.code_range("F.1.r:range", v_all, F(f1r_systemic_atrophy), '0', '1', msg::f1r_systemic_atrophy_range);
    v.code_range("F.1.s:range", v_all, F(f1s_progressive_supranuclear_palsy), '0', '1',
                 msg::f1s_progressive_supranuclear_palsy_range);
    v.code_range("F.1.t:range", v_all, F(f1t_atypical_viral_cns), '0', '1', msg::f1t_atypical_viral_cns_range);
    v.code_range("F.1.u:range", v_all, F(f1u_subacute_necrotising_encephalopathy), '0', '1',
                 msg::f1u_subacute_necrotising_encephalopathy_range);

    // The items after u, by layout.
    if (v.runs(v_current)) {
        // F.1.v to F.1.ab are checked only on the current layout, where F.1.v is AIDS and F.1.ab
        // is the none item.
        v.code_range("F.1.v:range", v_current, F(f1v_aids), '0', '1', msg::f1v_aids_range);
        v.code_range("F.1.w:range", v_current, F(f1w_dementia), '0', '1', msg::f1w_dementia_range);
        v.code_range("F.1.x:range", v_current, F(f1x_hyperlipidaemia), '0', '1', msg::f1x_hyperlipidaemia_range);
        v.code_range("F.1.y:range", v_current, F(f1y_heart_failure), '0', '1', msg::f1y_heart_failure_range);
        v.code_range("F.1.z:range", v_current, F(f1z_copd), '0', '1', msg::f1z_copd_range);
        v.code_range("F.1.aa:range", v_current, F(f1aa_asthma), '0', '1', msg::f1aa_asthma_range);
        v.code_range("F.1.ab:range", v_current, F(f1ab_none), '0', '1', msg::f1ab_none_range);
    }
    // On the old layouts the same field f1v_aids is AIDS, and f1w_none is the none item. The range
    // rule has its own id, ":range-089", but shares the AIDS message with the current layout.
    if (v.runs(v_old)) {
        v.code_range("F.1.v:range-089", v_old, F(f1v_aids), '0', '1', msg::f1v_aids_range);
        // The cutoff rule that follows runs only when AIDS is marked. It compares the A.6 written
        // date with the cutoff string it is given.
        v.code_range("F.1.w.none:range", v_old, F(f1w_none), '0', '1', msg::f1w_none_range);
        // AIDS was added to the old form from 1 March 2015 on.
        if (v.is(F(f1v_aids), '1'))
            v.cutoff_date("F.1.v:cutoff", v_old, F(f1v_aids), F(a6_written_date), "20150301",
                          msg::f1v_aids_before_cutoff_date);
    }
    // On the unversioned line F.1.v is the none item.
    v.code_range("F.1.v.none:range", v_unversioned, F(f1v_aids), '0', '1', msg::f1v_none_range);

    // None of the above for F.1, by layout.
    if (v.runs(v_current))
        v.none_of_above("F.1.ab:must-be-0", "F.1.ab:must-be-1", v_current, F(f1ab_none),
                        {F(f1a_diabetes), F(f1b_hypertension), F(f1c_urinary_tract_infection),
                         F(f1d_peripheral_vascular), F(f1e_paraplegia), F(f1f_quadriplegia), F(f1g_hemiplegia),
                         F(f1h_cerebral_palsy), F(f1i_cerebrovascular), F(f1j_parkinsons),
                         F(f1k_spinal_cord_injury), F(f1l_myasthenia), F(f1m_primary_muscle_disorder),
                         F(f1n_multiple_sclerosis), F(f1o_huntingtons), F(f1p_hereditary_ataxia),
                         F(f1q_spinal_muscular_atrophy), F(f1r_systemic_atrophy),
                         F(f1s_progressive_supranuclear_palsy), F(f1t_atypical_viral_cns),
                         F(f1u_subacute_necrotising_encephalopathy), F(f1v_aids), F(f1w_dementia),
                         F(f1x_hyperlipidaemia), F(f1y_heart_failure), F(f1z_copd), F(f1aa_asthma)},
                        msg::f1ab_none_must_be_0, msg::f1ab_none_must_be_1);
    // The old layouts weigh F.1.w against the 22 items a to v, so AIDS counts as a disease there.
    // The current list covers the 27 items a to aa.
    if (v.runs(v_old))
        v.none_of_above("F.1.w.none:must-be-0", "F.1.w.none:must-be-1", v_old, F(f1w_none),
                        {F(f1a_diabetes), F(f1b_hypertension), F(f1c_urinary_tract_infection),
                         F(f1d_peripheral_vascular), F(f1e_paraplegia), F(f1f_quadriplegia), F(f1g_hemiplegia),
                         F(f1h_cerebral_palsy), F(f1i_cerebrovascular), F(f1j_parkinsons),
                         F(f1k_spinal_cord_injury), F(f1l_myasthenia), F(f1m_primary_muscle_disorder),
                         F(f1n_multiple_sclerosis), F(f1o_huntingtons), F(f1p_hereditary_ataxia),
                         F(f1q_spinal_muscular_atrophy), F(f1r_systemic_atrophy),
                         F(f1s_progressive_supranuclear_palsy), F(f1t_atypical_viral_cns),
                         F(f1u_subacute_necrotising_encephalopathy), F(f1v_aids)},
                        msg::f1w_none_must_be_0, msg::f1w_none_must_be_1);
    // Neither this rule nor the unversioned range rule above has a runs() test; only the
    // v_unversioned set limits them. Here f1v_aids itself is the none item, weighed against the 21
    // items a to u.
    v.none_of_above("F.1.v.none:must-be-0", "F.1.v.none:must-be-1", v_unversioned, F(f1v_aids),
                    {F(f1a_diabetes), F(f1b_hypertension), F(f1c_urinary_tract_infection),
                     F(f1d_peripheral_vascular), F(f1e_paraplegia), F(f1f_quadriplegia), F(f1g_hemiplegia),
                     F(f1h_cerebral_palsy), F(f1i_cerebrovascular), F(f1j_parkinsons), F(f1k_spinal_cord_injury),
                     F(f1l_myasthenia), F(f1m_primary_muscle_disorder), F(f1n_multiple_sclerosis),
                     F(f1o_huntingtons), F(f1p_hereditary_ataxia), F(f1q_spinal_muscular_atrophy),
                     F(f1r_systemic_atrophy), F(f1s_progressive_supranuclear_palsy), F(f1t_atypical_viral_cns),
                     F(f1u_subacute_necrotising_encephalopathy)},
                    msg::f1v_none_must_be_0, msg::f1v_none_must_be_1);
}

// The malnutrition items F.2.a to F.2.g and the none item F.2.h are the same on every layout, so
// every rule names v_all.
template <class V>
void check_malnutrition(V &v) {
    auto &r = v.record;
    v.code_range("F.2.a:range", v_all, F(f2a_kwashiorkor), '0', '1', msg::f2a_kwashiorkor_range);
    v.code_range("F.2.b:range", v_all, F(f2b_marasmus), '0', '1', msg::f2b_marasmus_range);
    v.code_range("F.2.c:range", v_all, F(f2c_marasmic_kwashiorkor), '0', '1', msg::f2c_marasmic_kwashiorkor_range);
    v.code_range("F.2.d:range", v_all, F(f2d_severe_pem), '0', '1', msg::f2d_severe_pem_range);
    v.code_range("F.2.e:range", v_all, F(f2e_moderate_mild_pem), '0', '1', msg::f2e_moderate_mild_pem_range);
    v.code_range("F.2.f:range", v_all, F(f2f_pem_growth_retardation), '0', '1', msg::f2f_pem_growth_retardation_range);
    v.code_range("F.2.g:range", v_all, F(f2g_pem_unspecified), '0', '1', msg::f2g_pem_unspecified_range);
    v.code_range("F.2.h:range", v_all, F(f2h_none), '0', '1', msg::f2h_none_range);
    // F.2.h is weighed against all seven diagnoses a to g, after its own range rule.
    v.none_of_above("F.2.h:must-be-0", "F.2.h:must-be-1", v_all, F(f2h_none),
                    {F(f2a_kwashiorkor), F(f2b_marasmus), F(f2c_marasmic_kwashiorkor), F(f2d_severe_pem),
                     F(f2e_moderate_mild_pem), F(f2f_pem_growth_retardation), F(f2g_pem_unspecified)},
                    msg::f2h_none_must_be_0, msg::f2h_none_must_be_1);
}

} // namespace

// The five groups run in the order of the form: D, E, the diabetes part of F.1, the other
// diseases, then F.2.
template <class V>
void check_sections_d_to_f(V &v) {
    check_section_d(v);
    check_section_e(v);
    check_diabetes(v);
    check_diseases(v);
    check_malnutrition(v);
}

// The template is defined in this file, so these explicit instantiations are what other files link
// against: one for collecting_validator, one for recording_validator, and one
// stopping_validator<name> for each entry that form_versions.def expands through LTC_FORM_VERSION.
template void check_sections_d_to_f(collecting_validator &);
template void check_sections_d_to_f(recording_validator &);
// The macro is defined just for this include and is undefined right after it, so it does not reach
// the rest of the file.
#define LTC_FORM_VERSION(name, ...) template void check_sections_d_to_f(stopping_validator<name> &);
#include "form_versions.def"
#undef LTC_FORM_VERSION

} // namespace ltc
