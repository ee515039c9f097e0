// Rules of sections I, J and K and the signatures, in the order of the form.
//
// Three layouts meet here.  The older forms (089, 010 and the unversioned
// line) carry sites for the open skin lesion and none of J.2-J.4, the K.1
// days and saturation or the signatures.  090/011 drop the lesion sites, add
// J.2-J.4, the oxygen measurements, the ventilator sites and the signatures.
// From 091 on, I.5.g becomes a treatment with I.5.h as the none item, K.1.a
// gets its days, and K.1 loses the transfusion item, so that the ventilator,
// central venous nutrition and the none item move up one letter.
#include "framework.h"
#include "messages_intake.h"
#include "messages_sections_i_to_k.h"

#include "text.h"

namespace ltc {

namespace {

// The older forms: the lesion sites of I.4.b.
constexpr version_set v_lesion_sites = v_before_090;
// Forms with the ventilator sites of K.1.j.
constexpr version_set v_k1j_sites = v_family_090;

// The I.1 ulcer counts and items I.2 to I.4 are checked on every layout. Only the open-lesion
// sites are limited to v_lesion_sites.
template <class V>
void check_ulcers_and_skin_problems(V &v) {
    // r is a reference to the validator's record, so any change made through it reaches the record
    // itself.
    auto &r = v.record;

    // The eight ulcer fields are counts, each held to 0..99 on its own. No rule relates the stages
    // to one another or to I.2.
    v.number_range("I.1.a.pressure:range", v_all, F(i1a_pressure_ulcer_stage1), 0, 99,
                   msg::i1a_pressure_ulcer_stage1_range);
    v.number_range("I.1.b.pressure:range", v_all, F(i1b_pressure_ulcer_stage2), 0, 99,
                   msg::i1b_pressure_ulcer_stage2_range);
    v.number_range("I.1.c.pressure:range", v_all, F(i1c_pressure_ulcer_stage3), 0, 99,
                   msg::i1c_pressure_ulcer_stage3_range);
    v.number_range("I.1.d.pressure:range", v_all, F(i1d_pressure_ulcer_stage4), 0, 99,
                   msg::i1d_pressure_ulcer_stage4_range);
    v.number_range("I.1.a.stasis:range", v_all, F(i1a_stasis_ulcer_stage1), 0, 99, msg::i1a_stasis_ulcer_stage1_range);
    v.number_range("I.1.b.stasis:range", v_all, F(i1b_stasis_ulcer_stage2), 0, 99, msg::i1b_stasis_ulcer_stage2_range);
    v.number_range("I.1.c.stasis:range", v_all, F(i1c_stasis_ulcer_stage3), 0, 99, msg::i1c_stasis_ulcer_stage3_range);
    v.number_range("I.1.d.stasis:range", v_all, F(i1d_stasis_ulcer_stage4), 0, 99, msg::i1d_stasis_ulcer_stage4_range);

    v.code_range("I.2:range", v_all, F(i2_new_pressure_ulcer), '0', '1', msg::i2_new_pressure_ulcer_range);
    // The I.2 flag chooses the date rule with if/else. '1' needs a valid date, '0' needs the
    // not-done date, and any other value runs neither, leaving only the I.2 range message.
    if (v.is(F(i2_new_pressure_ulcer), '1'))
        v.valid_date("I.2.date:date", v_all, F(i2_new_ulcer_date), msg::i2_new_ulcer_date_invalid);
    else if (v.is(F(i2_new_pressure_ulcer), '0'))
        v.date_if_not_done("I.2.date:not-done", v_all, F(i2_new_ulcer_date), msg::i2_new_ulcer_date_zeros_if_none);

    // Ulcer history allows three codes, '0' to '2'.
    v.code_range("I.3:range", v_all, F(i3_ulcer_history), '0', '2', msg::i3_ulcer_history_range);

    v.code_range("I.4.a:range", v_all, F(i4a_burns), '0', '1', msg::i4a_burns_range);
    v.code_range("I.4.b:range", v_all, F(i4b_open_lesion), '0', '1', msg::i4b_open_lesion_range);
    // The flag test is not wrapped in runs(), so on newer layouts these calls are still made, but
    // with v_lesion_sites, which names only the older forms.
    if (v.is(F(i4b_open_lesion), '1')) {
        v.code_range("I.4.b.foot:range", v_lesion_sites, F(i4b1_open_lesion_foot), '0', '1',
                     msg::i4b1_open_lesion_foot_range);
        v.code_range("I.4.b.other:range", v_lesion_sites, F(i4b2_open_lesion_other), '0', '1',
                     msg::i4b2_open_lesion_other_range);
        // sites_required weighs the flag and both sites after each site has had its own range
        // rule. A site coded '2', for example, has already been reported by its range rule before
        // the pair is weighed.
        v.sites_required("I.4.b:sites", v_lesion_sites, F(i4b_open_lesion),
                         {F(i4b1_open_lesion_foot), F(i4b2_open_lesion_other)},
                         msg::i4b_open_lesion_sites_required);
    } else if (v.is(F(i4b_open_lesion), '0')) {
        // With no lesion only sites_zero runs and the site range rules are skipped, so any stray
        // site is judged by sites_zero alone.
        v.sites_zero("I.4.b:sites-zero", v_lesion_sites, F(i4b_open_lesion),
                     {F(i4b1_open_lesion_foot), F(i4b2_open_lesion_other)},
                     msg::i4b_open_lesion_sites_zero);
    }
    v.code_range("I.4.c:range", v_all, F(i4c_surgical_wound), '0', '1', msg::i4c_surgical_wound_range);
    v.code_range("I.4.d:range", v_all, F(i4d_foot_infection), '0', '1', msg::i4d_foot_infection_range);
    v.code_range("I.4.e:range", v_all, F(i4e_none), '0', '1', msg::i4e_none_range);
    // I.4.e is weighed against the four problems a to d on every layout.
    v.none_of_above("I.4.e:must-be-0", "I.4.e:must-be-1", v_all, F(i4e_none),
                    {F(i4a_burns), F(i4b_open_lesion), F(i4c_surgical_wound), F(i4d_foot_infection)},
                    msg::i4e_none_must_be_0, msg::i4e_none_must_be_1);
}

template <class V>
void check_skin_treatments(V &v) {
    auto &r = v.record;

    v.code_range("I.5.a:range", v_all, F(i5a_pressure_relief), '0', '1', msg::i5a_pressure_relief_range);
    v.code_range("I.5.b:range", v_all, F(i5b_repositioning), '0', '1', msg::i5b_repositioning_range);
    v.code_range("I.5.c:range", v_all, F(i5c_skin_nutrition), '0', '1', msg::i5c_skin_nutrition_range);

    // The sites of a dressing are judged on their range only when the
    // dressing is given; otherwise anything but '0' is a stray site.
    v.code_range("I.5.d:range", v_all, F(i5d_ulcer_dressing), '0', '1', msg::i5d_ulcer_dressing_range);
    // Both dressing groups follow the lesion-site pattern, but on every layout: range and
    // sites_required when given, sites_zero when not.
    if (v.is(F(i5d_ulcer_dressing), '1')) {
        v.code_range("I.5.d.foot:range", v_all, F(i5d1_ulcer_dressing_foot), '0', '1',
                     msg::i5d1_ulcer_dressing_foot_range);
        v.code_range("I.5.d.other:range", v_all, F(i5d2_ulcer_dressing_other), '0', '1',
                     msg::i5d2_ulcer_dressing_other_range);
        v.sites_required("I.5.d:sites", v_all, F(i5d_ulcer_dressing),
                         {F(i5d1_ulcer_dressing_foot), F(i5d2_ulcer_dressing_other)},
                         msg::i5d_ulcer_dressing_sites_required);
    } else if (v.is(F(i5d_ulcer_dressing), '0')) {
        v.sites_zero("I.5.d:sites-zero", v_all, F(i5d_ulcer_dressing),
                     {F(i5d1_ulcer_dressing_foot), F(i5d2_ulcer_dressing_other)},
                     msg::i5d_ulcer_dressing_sites_zero);
    }

    v.code_range("I.5.e:range", v_all, F(i5e_other_dressing), '0', '1', msg::i5e_other_dressing_range);
    if (v.is(F(i5e_other_dressing), '1')) {
        v.code_range("I.5.e.foot:range", v_all, F(i5e1_other_dressing_foot), '0', '1',
                     msg::i5e1_other_dressing_foot_range);
        v.code_range("I.5.e.other:range", v_all, F(i5e2_other_dressing_other), '0', '1',
                     msg::i5e2_other_dressing_other_range);
        v.sites_required("I.5.e:sites", v_all, F(i5e_other_dressing),
                         {F(i5e1_other_dressing_foot), F(i5e2_other_dressing_other)},
                         msg::i5e_other_dressing_sites_required);
    } else if (v.is(F(i5e_other_dressing), '0')) {
        v.sites_zero("I.5.e:sites-zero", v_all, F(i5e_other_dressing),
                     {F(i5e1_other_dressing_foot), F(i5e2_other_dressing_other)},
                     msg::i5e_other_dressing_sites_zero);
    }

    v.code_range("I.5.f:range", v_all, F(i5f_surgical_wound_care), '0', '1', msg::i5f_surgical_wound_care_range);
    // I.5.g keeps the message of the none item on every form, also where it
    // is a treatment.
    v.code_range("I.5.g:range", v_all, F(i5g_skin_treatment), '0', '1', msg::i5g_skin_treatment_range);
    // Before 091, I.5.g is the none item, weighed against the six treatments a to f. Its range
    // rule above applies to all versions, whichever role it has.
    v.none_of_above("I.5.g:must-be-0", "I.5.g:must-be-1", v_before_091, F(i5g_skin_treatment),
                    {F(i5a_pressure_relief), F(i5b_repositioning), F(i5c_skin_nutrition), F(i5d_ulcer_dressing),
                     F(i5e_other_dressing), F(i5f_surgical_wound_care)},
                    msg::i5g_none_must_be_0, msg::i5g_none_must_be_1);
    // From 091 I.5.h is the none item, and I.5.g joins the list as the seventh treatment it is
    // weighed against.
    v.code_range("I.5.h:range", v_from_091, F(i5h_none), '0', '1', msg::i5h_none_range);
    v.none_of_above("I.5.h:must-be-0", "I.5.h:must-be-1", v_from_091, F(i5h_none),
                    {F(i5a_pressure_relief), F(i5b_repositioning), F(i5c_skin_nutrition), F(i5d_ulcer_dressing),
                     F(i5e_other_dressing), F(i5f_surgical_wound_care), F(i5g_skin_treatment)},
                    msg::i5h_none_must_be_0, msg::i5h_none_must_be_1);
}

template <class V>
void check_medication(V &v) {
    auto &r = v.record;

    // J.1 allows '0' to '2' on every layout, while J.2 to J.4 are checked only on the current
    // layouts, with J.4 taking '0' to '4'.
    v.code_range("J.1:range", v_all, F(j1_injections), '0', '2', msg::j1_injections_range);
    v.code_range("J.2:range", v_current, F(j2_behaviour_medication), '0', '1', msg::j2_behaviour_medication_range);
    v.code_range("J.3:range", v_current, F(j3_dementia_medication), '0', '1', msg::j3_dementia_medication_range);
    v.code_range("J.4:range", v_current, F(j4_daily_medications), '0', '4', msg::j4_daily_medications_range);
}

template <class V>
void check_special_treatments(V &v) {
    auto &r = v.record;

    v.code_range("K.1.a:range", v_all, F(k1a_iv_medication), '0', '1', msg::k1a_iv_medication_range);
    // The IV days follow the K.1.a flag. '1' holds them to 0..99, and '0' sends them to
    // zero_unless_marked. Both rules name v_from_091, so older layouts get only the flag's range
    // rule.
    if (v.is(F(k1a_iv_medication), '1'))
        v.number_range("K.1.a.days:range", v_from_091, F(k1a_iv_medication_days), 0, 99,
                       msg::k1a_iv_medication_days_range);
    else if (v.is(F(k1a_iv_medication), '0'))
        v.zero_unless_marked("K.1.a.days:unmarked", v_from_091, F(k1a_iv_medication_days),
                             msg::k1a_iv_medication_days_zero_unless_marked);

    v.code_range("K.1.b:range", v_all, F(k1b_urinary_ostomy_care), '0', '1', msg::k1b_urinary_ostomy_care_range);
    v.code_range("K.1.c:range", v_all, F(k1c_bowel_ostomy_care), '0', '1', msg::k1c_bowel_ostomy_care_range);
    v.code_range("K.1.d:range", v_all, F(k1d_feeding_ostomy_care), '0', '1', msg::k1d_feeding_ostomy_care_range);

    // Saturation and days are compared on the tenths and digits intake read.
    v.code_range("K.1.e:range", v_all, F(k1e_oxygen_therapy), '0', '1', msg::k1e_oxygen_therapy_range);
    // Saturation is held to 0.0..999.9 and the days to 0..99, both on the current layouts only.
    if (v.is(F(k1e_oxygen_therapy), '1')) {
        v.number_range("K.1.e.1:range", v_current, F(k1e1_oxygen_saturation), 0.0, 999.9,
                       msg::k1e1_oxygen_saturation_range);
        v.number_range("K.1.e.2:range", v_current, F(k1e2_oxygen_days), 0, 99, msg::k1e2_oxygen_days_range);
    } else if (v.is(F(k1e_oxygen_therapy), '0')) {
        // A saturation without oxygen therapy must be exactly 0.
        v.zero_if_not_done("K.1.e.1:not-done", v_current, F(k1e1_oxygen_saturation),
                           msg::k1e1_oxygen_saturation_zero_unless_marked);
        // The oxygen days go through zero_unless_marked, while the saturation above uses
        // zero_if_not_done, so the two fields are judged by different rules.
        v.zero_unless_marked("K.1.e.2:unmarked", v_current, F(k1e2_oxygen_days),
                             msg::k1e2_oxygen_days_zero_unless_marked);
    }

    v.code_range("K.1.f:range", v_all, F(k1f_nebulizer), '0', '1', msg::k1f_nebulizer_range);
    v.code_range("K.1.g:range", v_all, F(k1g_suctioning), '0', '1', msg::k1g_suctioning_range);
    v.code_range("K.1.h:range", v_all, F(k1h_tracheostomy_care), '0', '1', msg::k1h_tracheostomy_care_range);

    // This if/else-if picks one K.1 tail, and the second branch is tried only when
    // runs(v_before_091) is false. In this tail K.1.i is transfusion, K.1.j the ventilator, K.1.k
    // central nutrition and K.1.l the none item.
    if (v.runs(v_before_091)) {
        v.code_range("K.1.i:range-089", v_before_091, F(k1i_transfusion), '0', '1', msg::k1i_transfusion_range);
        v.code_range("K.1.j:range-089", v_before_091, F(k1j_ventilator), '0', '1', msg::k1j_ventilator_range);
        if (v.is(F(k1j_ventilator), '1')) {
            // The ventilator sites name v_k1j_sites, a set within v_before_091. On the other old
            // layouts only the ventilator flag itself is range-checked.
            v.code_range("K.1.j.1:range", v_k1j_sites, F(k1j1_ventilator_personal), '0', '1',
                         msg::k1j1_ventilator_personal_range);
            v.code_range("K.1.j.2:range", v_k1j_sites, F(k1j2_ventilator_hospital), '0', '1',
                         msg::k1j2_ventilator_hospital_range);
            v.sites_required("K.1.j:sites", v_k1j_sites, F(k1j_ventilator),
                             {F(k1j1_ventilator_personal), F(k1j2_ventilator_hospital)},
                             msg::k1_ventilator_sites_required);
        } else if (v.is(F(k1j_ventilator), '0')) {
            v.sites_zero("K.1.j:sites-zero", v_k1j_sites, F(k1j_ventilator),
                         {F(k1j1_ventilator_personal), F(k1j2_ventilator_hospital)},
                         msg::k1_ventilator_sites_zero);
        }
        v.code_range("K.1.k:range-089", v_before_091, F(k1k_central_parenteral_nutrition), '0', '1',
                     msg::k1k_central_parenteral_nutrition_range);
        v.code_range("K.1.l:range", v_before_091, F(k1l_none), '0', '1', msg::k1l_none_range);
        // K.1.l is weighed against the 11 items a to k, transfusion included.
        v.none_of_above("K.1.l:must-be-0", "K.1.l:must-be-1", v_before_091, F(k1l_none),
                        {F(k1a_iv_medication), F(k1b_urinary_ostomy_care), F(k1c_bowel_ostomy_care),
                         F(k1d_feeding_ostomy_care), F(k1e_oxygen_therapy), F(k1f_nebulizer), F(k1g_suctioning),
                         F(k1h_tracheostomy_care), F(k1i_transfusion), F(k1j_ventilator),
                         F(k1k_central_parenteral_nutrition)},
                        msg::k1l_none_must_be_0, msg::k1l_none_must_be_1);
    } else if (v.runs(v_from_091)) {
        // From 091 the letters move up one. K.1.i is the ventilator, and its sites are checked on
        // every v_from_091 version. K.1.j is central nutrition and K.1.k the none item.
        v.code_range("K.1.i:range-091", v_from_091, F(k1i_ventilator), '0', '1', msg::k1i_ventilator_range);
        if (v.is(F(k1i_ventilator), '1')) {
            v.code_range("K.1.i.1:range", v_from_091, F(k1i1_ventilator_personal), '0', '1',
                         msg::k1i1_ventilator_personal_range);
            v.code_range("K.1.i.2:range", v_from_091, F(k1i2_ventilator_hospital), '0', '1',
                         msg::k1i2_ventilator_hospital_range);
            v.sites_required("K.1.i:sites", v_from_091, F(k1i_ventilator),
                             {F(k1i1_ventilator_personal), F(k1i2_ventilator_hospital)},
                             msg::k1_ventilator_sites_required);
        } else if (v.is(F(k1i_ventilator), '0')) {
            v.sites_zero("K.1.i:sites-zero", v_from_091, F(k1i_ventilator),
                         {F(k1i1_ventilator_personal), F(k1i2_ventilator_hospital)},
                         msg::k1_ventilator_sites_zero);
        }
        v.code_range("K.1.j:range-091", v_from_091, F(k1j_central_parenteral_nutrition), '0', '1',
                     msg::k1j_central_parenteral_nutrition_range);
        v.code_range("K.1.k:range-091", v_from_091, F(k1k_none), '0', '1', msg::k1k_none_range);
        // K.1.k is weighed against the 10 items a to j, which no longer include transfusion.
        v.none_of_above("K.1.k:must-be-0", "K.1.k:must-be-1", v_from_091, F(k1k_none),
                        {F(k1a_iv_medication), F(k1b_urinary_ostomy_care), F(k1c_bowel_ostomy_care),
                         F(k1d_feeding_ostomy_care), F(k1e_oxygen_therapy), F(k1f_nebulizer), F(k1g_suctioning),
                         F(k1h_tracheostomy_care), F(k1i_ventilator), F(k1j_central_parenteral_nutrition)},
                        msg::k1k_none_must_be_0, msg::k1k_none_must_be_1);
    }

    // K.2 is checked on every layout, after whichever K.1 tail ran, and is held to 0..7.
    v.number_range("K.2:range", v_all, F(k2_rehab_days), 0, 7, msg::k2_rehab_days_digits);
}

template <class V>
void check_signatures(V &v) {
    // Because r is a reference, remove_spaces changes the nurse's name in the record itself, and
    // only when the current layouts run. The physician's name is not passed to remove_spaces here.
    auto &r = v.record;

    // Both names lose their spaces before either is judged, so the nurse's
    // name is stored shortened even when the physician's name is missing.
    if (v.runs(v_current)) remove_spaces(r.sign_nurse_name);
    // name_present judges the nurse's name only after spaces have been removed from it. Both name
    // rules name v_current and have no runs() test of their own.
    v.name_present("sign.physician:required", v_current, F(sign_physician_name), msg::sign_physician_name_missing);
    v.name_present("sign.nurse:required", v_current, F(sign_nurse_name), msg::sign_nurse_name_missing);
}

} // namespace

// The five groups run in the order of the form: skin problems, skin treatments, medication,
// special treatments, then the signatures.
template <class V>
void check_sections_i_to_k(V &v) {
    check_ulcers_and_skin_problems(v);
    check_skin_treatments(v);
    check_medication(v);
    check_special_treatments(v);
    check_signatures(v);
}

// These explicit instantiations cover collecting_validator, recording_validator, and one
// stopping_validator<name> for each entry that form_versions.def expands through LTC_FORM_VERSION.
template void check_sections_i_to_k(collecting_validator &);
template void check_sections_i_to_k(recording_validator &);
#define LTC_FORM_VERSION(name, ...) template void check_sections_i_to_k(stopping_validator<name> &);
#include "form_versions.def"
#undef LTC_FORM_VERSION

} // namespace ltc
