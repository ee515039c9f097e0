// Rules of sections A, B and C, in the order of the form.
//
// Items A.10 to A.14 and C.7 exist only on the current forms (from 090 on);
// their rules name v_current, so the older forms and the unversioned line
// never look at those fields, whatever they hold.
#include "framework.h"
#include "messages_sections_a_to_c.h"

namespace ltc {

namespace {

// A.0 to A.9: identification, dates, assessment type, blood pressure.
template <class V>
void check_identification(V &v) {
    auto &r = v.record;
    // Each rule call takes an id of the form "item:kind", a version scope, the field, any limits
    // and the message to report. v_all applies the rule on every form version. v_current confines
    // it to the current forms, as the file header describes. Here A.0 must hold exactly 8 digits
    // and A.2 exactly 13.
    v.digit_count("A.0:digits", v_all, F(a0_institution_code), 8, msg::a0_institution_code_digits);
    v.name_length("A.1:length", v_all, F(a1_patient_name), 12, msg::a1_patient_name_length);
    v.digit_count("A.2:digits", v_all, F(a2_resident_number), 13, msg::a2_resident_number_digits);
    v.valid_date("A.3:date", v_all, F(a3_admission_date), msg::a3_admission_date_valid);
    v.valid_date("A.4:date", v_all, F(a4_care_start_date), msg::a4_care_start_date_valid);
    v.code_range("A.5:range", v_all, F(a5_assessment_type), '1', '3', msg::a5_assessment_type_range);
    v.valid_date("A.6:date", v_all, F(a6_written_date), msg::a6_written_date_valid);
    // A single rule ties A.3, A.4 and A.6 together and reports under A.3's id and message. Each
    // date also has its own validity rule above, so a malformed date gets its own message as well.
    v.date_order("A.3:order", v_all, F(a3_admission_date), F(a4_care_start_date), F(a6_written_date),
                 msg::a3_admission_date_order);

    // Place before admission and education: asked on the first assessment only.
    if (v.is(F(a5_assessment_type), '1'))
        v.code_range("A.7:range", v_all, F(a7_prior_residence), '1', '7', msg::a7_prior_residence_range);
    // The tests are two separate ifs, not an if/else, and the blank branch covers every type other
    // than 1. For example, A.5 = '2' or '3' requires A.7 to be blank. A.5 = '1' requires a code
    // from '1' to '7'.
    if (v.is_not(F(a5_assessment_type), '1'))
        v.must_be_blank("A.7:blank", v_all, F(a7_prior_residence), msg::a7_prior_residence_blank);
    if (v.is(F(a5_assessment_type), '1'))
        v.code_range("A.8:range", v_all, F(a8_education_level), '1', '6', msg::a8_education_level_range);
    if (v.is_not(F(a5_assessment_type), '1'))
        v.must_be_blank("A.8:blank", v_all, F(a8_education_level), msg::a8_education_level_blank);

    // Each reading is range-checked on its own, so 0 and anything above 999 fail. No rule compares
    // the systolic value with the diastolic one.
    v.number_range("A.9.sys:range", v_all, F(a9_systolic_bp), 1, 999, msg::a9_systolic_bp_range);
    v.number_range("A.9.dia:range", v_all, F(a9_diastolic_bp), 1, 999, msg::a9_diastolic_bp_range);
}

// A.10 and A.11: health habits and long-term-care grade, first assessment only.
template <class V>
void check_habits_and_grade(V &v) {
    auto &r = v.record;
    // These yes/no items accept only '0' or '1'. They carry v_current, so on older forms both this
    // branch and the blanking branch below are skipped.
    if (v.is(F(a5_assessment_type), '1')) {
        v.code_range("A.10.a:range", v_current, F(a10a_smoking), '0', '1', msg::a10a_smoking_range);
        v.code_range("A.10.b:range", v_current, F(a10b_drinking), '0', '1', msg::a10b_drinking_range);
        v.code_range("A.10.c:range", v_current, F(a10c_exercise), '0', '1', msg::a10c_exercise_range);
        v.code_range("A.10.d:range", v_current, F(a10d_regular_meals), '0', '1', msg::a10d_regular_meals_range);
    }
    if (v.is_not(F(a5_assessment_type), '1')) {
        v.must_be_blank("A.10.a:blank", v_current, F(a10a_smoking), msg::a10a_smoking_blank);
        v.must_be_blank("A.10.b:blank", v_current, F(a10b_drinking), msg::a10b_drinking_blank);
        v.must_be_blank("A.10.c:blank", v_current, F(a10c_exercise), msg::a10c_exercise_blank);
        v.must_be_blank("A.10.d:blank", v_current, F(a10d_regular_meals), msg::a10d_regular_meals_blank);
    }
    // A.11 is the gate for check_services. Its codes '2', '4' and '5' decide whether A.12 or A.13
    // must be answered, and on a follow-up assessment A.11 itself must be blank.
    if (v.is(F(a5_assessment_type), '1'))
        v.code_range("A.11:range", v_current, F(a11_ltc_grade_application), '1', '6',
                     msg::a11_ltc_grade_application_range);
    if (v.is_not(F(a5_assessment_type), '1'))
        v.must_be_blank("A.11:blank", v_current, F(a11_ltc_grade_application), msg::a11_ltc_grade_application_blank);
}

// A.12 and A.13: grade and services used (for a graded patient, A.11 = 5) and
// the wish for services (for a patient applying or turned down, A.11 = 2 or 4).
template <class V>
void check_services(V &v) {
    auto &r = v.record;
    // Only code '5' opens A.12. For example, A.11 = '5' requires A.12.a in '1' to '6' and each of
    // A.12.b.1 to A.12.b.8 as '0' or '1'. With A.11 = '2', all nine A.12 fields must be blank.
    if (v.is(F(a11_ltc_grade_application), '5')) {
        v.code_range("A.12.a:range", v_current, F(a12a_ltc_grade), '1', '6', msg::a12a_ltc_grade_range);
        v.code_range("A.12.b.1:range", v_current, F(a12b1_day_night_care), '0', '1', msg::a12b1_day_night_care_range);
        v.code_range("A.12.b.2:range", v_current, F(a12b2_home_care), '0', '1', msg::a12b2_home_care_range);
        v.code_range("A.12.b.3:range", v_current, F(a12b3_home_nursing), '0', '1', msg::a12b3_home_nursing_range);
        v.code_range("A.12.b.4:range", v_current, F(a12b4_home_bathing), '0', '1', msg::a12b4_home_bathing_range);
        v.code_range("A.12.b.5:range", v_current, F(a12b5_short_term_care), '0', '1', msg::a12b5_short_term_care_range);
        v.code_range("A.12.b.6:range", v_current, F(a12b6_welfare_equipment), '0', '1',
                     msg::a12b6_welfare_equipment_range);
        v.code_range("A.12.b.7:range", v_current, F(a12b7_facility_admission), '0', '1',
                     msg::a12b7_facility_admission_range);
        v.code_range("A.12.b.8:range", v_current, F(a12b8_other_service), '0', '1', msg::a12b8_other_service_range);
    }
    if (v.is_not(F(a11_ltc_grade_application), '5')) {
        v.must_be_blank("A.12.a:blank", v_current, F(a12a_ltc_grade), msg::a12a_ltc_grade_blank);
        v.must_be_blank("A.12.b.1:blank", v_current, F(a12b1_day_night_care), msg::a12b1_day_night_care_blank);
        v.must_be_blank("A.12.b.2:blank", v_current, F(a12b2_home_care), msg::a12b2_home_care_blank);
        v.must_be_blank("A.12.b.3:blank", v_current, F(a12b3_home_nursing), msg::a12b3_home_nursing_blank);
        v.must_be_blank("A.12.b.4:blank", v_current, F(a12b4_home_bathing), msg::a12b4_home_bathing_blank);
        v.must_be_blank("A.12.b.5:blank", v_current, F(a12b5_short_term_care), msg::a12b5_short_term_care_blank);
        v.must_be_blank("A.12.b.6:blank", v_current, F(a12b6_welfare_equipment), msg::a12b6_welfare_equipment_blank);
        v.must_be_blank("A.12.b.7:blank", v_current, F(a12b7_facility_admission), msg::a12b7_facility_admission_blank);
        v.must_be_blank("A.12.b.8:blank", v_current, F(a12b8_other_service), msg::a12b8_other_service_blank);
    }
    // The string is a set of single-character codes, '2' and '4', not the number 24. With A.11 =
    // '3' or '6', both A.12 and A.13 must be blank, and nothing in these items is answered.
    if (v.is_one_of(F(a11_ltc_grade_application), "24"))
        v.code_range("A.13:range", v_current, F(a13_ltc_service_wish), '0', '1', msg::a13_ltc_service_wish_range);
    if (v.is_none_of(F(a11_ltc_grade_application), "24"))
        v.must_be_blank("A.13:blank", v_current, F(a13_ltc_service_wish), msg::a13_ltc_service_wish_blank);
}

// A.14: social screening, first assessment only.  A refused screening
// (A.14.a = 1) leaves its answers blank; otherwise each is answered.
template <class V>
void check_social_screening(V &v) {
    auto &r = v.record;
    // The whole A.14 block is nested under the first-assessment test. A follow-up assessment
    // therefore never reaches the refusal logic and goes straight to the blanking branch at the
    // end.
    if (v.is(F(a5_assessment_type), '1')) {
        v.code_range("A.14.a:range", v_current, F(a14a_refused), '0', '1', msg::a14a_refused_range);
        // The two inner tests check only '1' and '0'. If A.14.a holds any other value, only the
        // range error above is reported, and A.14.b to A.14.g are not examined at all.
        if (v.is(F(a14a_refused), '1')) {
            // The ids end in "-refused", so this blanking is reported separately from the
            // follow-up blanking below, even though both share the same messages.
            v.must_be_blank("A.14.b:blank-refused", v_current, F(a14b_no_support_person),
                            msg::a14b_no_support_person_blank);
            v.must_be_blank("A.14.c:blank-refused", v_current, F(a14c_utility_arrears),
                            msg::a14c_utility_arrears_blank);
            v.must_be_blank("A.14.d:blank-refused", v_current, F(a14d_no_stable_housing),
                            msg::a14d_no_stable_housing_blank);
            v.must_be_blank("A.14.e:blank-refused", v_current, F(a14e_cost_hardship), msg::a14e_cost_hardship_blank);
            v.must_be_blank("A.14.f:blank-refused", v_current, F(a14f_transport_difficulty),
                            msg::a14f_transport_difficulty_blank);
            v.must_be_blank("A.14.g:blank-refused", v_current, F(a14g_urgent_need), msg::a14g_urgent_need_blank);
        }
        if (v.is(F(a14a_refused), '0')) {
            v.code_range("A.14.b:range", v_current, F(a14b_no_support_person), '0', '1',
                         msg::a14b_no_support_person_range);
            v.code_range("A.14.c:range", v_current, F(a14c_utility_arrears), '0', '1', msg::a14c_utility_arrears_range);
            v.code_range("A.14.d:range", v_current, F(a14d_no_stable_housing), '0', '1',
                         msg::a14d_no_stable_housing_range);
            v.code_range("A.14.e:range", v_current, F(a14e_cost_hardship), '0', '1', msg::a14e_cost_hardship_range);
            v.code_range("A.14.f:range", v_current, F(a14f_transport_difficulty), '0', '1',
                         msg::a14f_transport_difficulty_range);
            v.code_range("A.14.g:range", v_current, F(a14g_urgent_need), '0', '1', msg::a14g_urgent_need_range);
        }
    }
    // On a follow-up assessment, A.14.a must be blank too. The refusal flag is therefore not
    // required here, unlike on the first assessment.
    if (v.is_not(F(a5_assessment_type), '1')) {
        v.must_be_blank("A.14.a:blank", v_current, F(a14a_refused), msg::a14a_refused_blank);
        v.must_be_blank("A.14.b:blank", v_current, F(a14b_no_support_person), msg::a14b_no_support_person_blank);
        v.must_be_blank("A.14.c:blank", v_current, F(a14c_utility_arrears), msg::a14c_utility_arrears_blank);
        v.must_be_blank("A.14.d:blank", v_current, F(a14d_no_stable_housing), msg::a14d_no_stable_housing_blank);
        v.must_be_blank("A.14.e:blank", v_current, F(a14e_cost_hardship), msg::a14e_cost_hardship_blank);
        v.must_be_blank("A.14.f:blank", v_current, F(a14f_transport_difficulty), msg::a14f_transport_difficulty_blank);
        v.must_be_blank("A.14.g:blank", v_current, F(a14g_urgent_need), msg::a14g_urgent_need_blank);
    }
}

// B.2 and section C for a patient not in coma: every item answered, each
// test either done with a score and a valid date or not done with 0 and
// "00000000".
template <class V>
void check_conscious_patient(V &v) {
    auto &r = v.record;
    // This branch runs only when B.1 = '0'. B.2 allows codes '0' to '2', while most C items allow
    // '0' to '3'. C.1 allows up to '2', and C.4 is yes/no.
    v.code_range("B.2:range", v_all, F(b2_delirium), '0', '2', msg::b2_delirium_range);
    v.code_range("C.1:range", v_all, F(c1_short_term_memory), '0', '2', msg::c1_short_term_memory_range);
    v.code_range("C.2:range", v_all, F(c2_cognitive_skills), '0', '3', msg::c2_cognitive_skills_range);
    v.code_range("C.3:range", v_all, F(c3_making_understood), '0', '3', msg::c3_making_understood_range);
    v.code_range("C.4:range", v_all, F(c4_expression), '0', '1', msg::c4_expression_range);
    v.code_range("C.5.a:range", v_all, F(c5a_delusions), '0', '3', msg::c5a_delusions_range);
    v.code_range("C.5.b:range", v_all, F(c5b_hallucinations), '0', '3', msg::c5b_hallucinations_range);
    v.code_range("C.5.c:range", v_all, F(c5c_agitation), '0', '3', msg::c5c_agitation_range);
    v.code_range("C.5.d:range", v_all, F(c5d_depression), '0', '3', msg::c5d_depression_range);
    v.code_range("C.5.e:range", v_all, F(c5e_anxiety), '0', '3', msg::c5e_anxiety_range);
    v.code_range("C.5.f:range", v_all, F(c5f_euphoria), '0', '3', msg::c5f_euphoria_range);
    v.code_range("C.5.g:range", v_all, F(c5g_apathy), '0', '3', msg::c5g_apathy_range);
    v.code_range("C.5.h:range", v_all, F(c5h_disinhibition), '0', '3', msg::c5h_disinhibition_range);
    v.code_range("C.5.i:range", v_all, F(c5i_irritability), '0', '3', msg::c5i_irritability_range);
    v.code_range("C.5.j:range", v_all, F(c5j_aberrant_motor), '0', '3', msg::c5j_aberrant_motor_range);
    v.code_range("C.5.k:range", v_all, F(c5k_night_behaviour), '0', '3', msg::c5k_night_behaviour_range);
    v.code_range("C.5.l:range", v_all, F(c5l_appetite_change), '0', '3', msg::c5l_appetite_change_range);
    v.code_range("C.5.m:range", v_all, F(c5m_care_resistance), '0', '3', msg::c5m_care_resistance_range);
    v.code_range("C.5.n:range", v_all, F(c5n_wandering), '0', '3', msg::c5n_wandering_range);

    // K-MMSE.
    v.code_range("C.6:range", v_all, F(c6_kmmse_done), '0', '1', msg::c6_kmmse_done_range);
    // A done flag other than '0' or '1' matches neither branch, so the score and date go unchecked
    // beyond the flag's range error. A done test accepts any score from 0 to 99.
    if (v.is(F(c6_kmmse_done), '1')) {
        v.number_range("C.6.score:range", v_all, F(c6_kmmse_score), 0, 99, msg::c6_kmmse_score_range);
        v.valid_date("C.6.date:date", v_all, F(c6_kmmse_date), msg::c6_kmmse_date_valid);
    }
    // Rather than requiring the fields to be blank, this case expects the fixed not-done fillers
    // checked by zero_if_not_done and date_if_not_done. Those same checks are reused in the coma
    // branch.
    if (v.is(F(c6_kmmse_done), '0')) {
        v.zero_if_not_done("C.6.score:not-done", v_all, F(c6_kmmse_score), msg::c6_kmmse_score_not_done);
        v.date_if_not_done("C.6.date:not-done", v_all, F(c6_kmmse_date), msg::c6_kmmse_date_not_done);
    }

    // CDR (score in tenths, 0.0 to 9.9).
    v.code_range("C.7.a:range", v_current, F(c7a_cdr_done), '0', '1', msg::c7a_cdr_done_range);
    if (v.is(F(c7a_cdr_done), '1')) {
        // Unlike the integer limits used elsewhere, these limits are decimals, so a CDR of 0.5
        // passes and 10.0 fails.
        v.number_range("C.7.b-1:range", v_current, F(c7b1_cdr_score), 0.0, 9.9, msg::c7b1_cdr_score_range);
        v.valid_date("C.7.b.2:date", v_current, F(c7b2_cdr_date), msg::c7b2_cdr_date_valid);
    }
    if (v.is(F(c7a_cdr_done), '0')) {
        v.zero_if_not_done("C.7.b-1:not-done", v_current, F(c7b1_cdr_score), msg::c7b1_cdr_score_not_done);
        v.date_if_not_done("C.7.b.2:not-done", v_current, F(c7b2_cdr_date), msg::c7b2_cdr_date_not_done);
    }

    // GDS.
    v.code_range("C.7.c:range", v_current, F(c7c_gds_done), '0', '1', msg::c7c_gds_done_range);
    if (v.is(F(c7c_gds_done), '1')) {
        // A done GDS accepts scores from 0 to 9. As with the CDR, a done flag other than '0' or
        // '1' skips both the score and date checks.
        v.number_range("C.7.d-1:range", v_current, F(c7d1_gds_score), 0, 9, msg::c7d1_gds_score_range);
        v.valid_date("C.7.d.2:date", v_current, F(c7d2_gds_date), msg::c7d2_gds_date_valid);
    }
    if (v.is(F(c7c_gds_done), '0')) {
        v.zero_if_not_done("C.7.d-1:not-done", v_current, F(c7d1_gds_score), msg::c7d1_gds_score_not_done);
        v.date_if_not_done("C.7.d.2:not-done", v_current, F(c7d2_gds_date), msg::c7d2_gds_date_not_done);
    }
}

// B.2 and section C for a patient in coma: nothing answered, every test not
// done.
template <class V>
void check_patient_in_coma(V &v) {
    // Runs only when B.1 = '1'. Every answer that check_conscious_patient range-checks must
    // instead be blank here, item for item.
    auto &r = v.record;
    v.must_be_blank("B.2:blank", v_all, F(b2_delirium), msg::b2_delirium_blank);
    v.must_be_blank("C.1:blank", v_all, F(c1_short_term_memory), msg::c1_short_term_memory_blank);
    v.must_be_blank("C.2:blank", v_all, F(c2_cognitive_skills), msg::c2_cognitive_skills_blank);
    v.must_be_blank("C.3:blank", v_all, F(c3_making_understood), msg::c3_making_understood_blank);
    v.must_be_blank("C.4:blank", v_all, F(c4_expression), msg::c4_expression_blank);
    v.must_be_blank("C.5.a:blank", v_all, F(c5a_delusions), msg::c5a_delusions_blank);
    v.must_be_blank("C.5.b:blank", v_all, F(c5b_hallucinations), msg::c5b_hallucinations_blank);
    v.must_be_blank("C.5.c:blank", v_all, F(c5c_agitation), msg::c5c_agitation_blank);
    v.must_be_blank("C.5.d:blank", v_all, F(c5d_depression), msg::c5d_depression_blank);
    v.must_be_blank("C.5.e:blank", v_all, F(c5e_anxiety), msg::c5e_anxiety_blank);
    v.must_be_blank("C.5.f:blank", v_all, F(c5f_euphoria), msg::c5f_euphoria_blank);
    v.must_be_blank("C.5.g:blank", v_all, F(c5g_apathy), msg::c5g_apathy_blank);
    v.must_be_blank("C.5.h:blank", v_all, F(c5h_disinhibition), msg::c5h_disinhibition_blank);
    v.must_be_blank("C.5.i:blank", v_all, F(c5i_irritability), msg::c5i_irritability_blank);
    v.must_be_blank("C.5.j:blank", v_all, F(c5j_aberrant_motor), msg::c5j_aberrant_motor_blank);
    v.must_be_blank("C.5.k:blank", v_all, F(c5k_night_behaviour), msg::c5k_night_behaviour_blank);
    v.must_be_blank("C.5.l:blank", v_all, F(c5l_appetite_change), msg::c5l_appetite_change_blank);
    v.must_be_blank("C.5.m:blank", v_all, F(c5m_care_resistance), msg::c5m_care_resistance_blank);
    v.must_be_blank("C.5.n:blank", v_all, F(c5n_wandering), msg::c5n_wandering_blank);

    // The done flags must be blank, yet the score and date fields still need the not-done fillers,
    // not blanks. A coma record therefore holds 0 and a filler date for each test.
    v.must_be_blank("C.6:blank", v_all, F(c6_kmmse_done), msg::c6_kmmse_done_blank);
    // The "-coma" ids keep these failures apart from the conscious branch's "not-done" ids while
    // reusing the same messages.
    v.zero_if_not_done("C.6.score:not-done-coma", v_all, F(c6_kmmse_score), msg::c6_kmmse_score_not_done);
    v.date_if_not_done("C.6.date:not-done-coma", v_all, F(c6_kmmse_date), msg::c6_kmmse_date_not_done);

    // As in the conscious branch, the C.7 rules stay v_current, so on older forms only the C.6
    // part of this block applies.
    v.must_be_blank("C.7.a:blank", v_current, F(c7a_cdr_done), msg::c7a_cdr_done_blank);
    v.zero_if_not_done("C.7.b-1:not-done-coma", v_current, F(c7b1_cdr_score), msg::c7b1_cdr_score_not_done);
    v.date_if_not_done("C.7.b.2:not-done-coma", v_current, F(c7b2_cdr_date), msg::c7b2_cdr_date_not_done);
    v.must_be_blank("C.7.c:blank", v_current, F(c7c_gds_done), msg::c7c_gds_done_blank);
    v.zero_if_not_done("C.7.d-1:not-done-coma", v_current, F(c7d1_gds_score), msg::c7d1_gds_score_not_done);
    v.date_if_not_done("C.7.d.2:not-done-coma", v_current, F(c7d2_gds_date), msg::c7d2_gds_date_not_done);
}

} // namespace

// This is the entry point for sections A to C. It runs the helpers in form order against one
// validator. The body is a template, so the validator types it works with are fixed by the
// explicit instantiations at the end of the file.
template <class V>
void check_sections_a_to_c(V &v) {
    auto &r = v.record;
    check_identification(v);
    // Unlike check_services, this step runs unconditionally, because its own is/is_not tests on
    // A.5 choose between the range and blank rules.
    check_habits_and_grade(v);
    // A.11 has only been judged when the assessment type was.
    if (v.known(field_id::a5_assessment_type)) check_services(v);
    // Like check_habits_and_grade, this step is not wrapped in a known() test. It relies on its
    // own A.5 tests, so when A.5 matches neither '1' nor the is_not test, no A.14 rule runs.
    check_social_screening(v);

    // Section B: coma decides whether B.2 and section C are answered.
    v.code_range("B.1:range", v_all, F(b1_coma), '0', '1', msg::b1_coma_range);
    // As with the other flags, the conditions test '0' and '1' separately. A B.1 outside that
    // range triggers only the B.1 range error, leaving B.2 and all of section C unchecked.
    if (v.is(F(b1_coma), '0')) check_conscious_patient(v);
    if (v.is(F(b1_coma), '1')) check_patient_in_coma(v);
}

// Each validator type that calls check_sections_a_to_c needs a line here. Because the template
// body is defined only in this file, a missing type fails at link time.
template void check_sections_a_to_c(collecting_validator &);
template void check_sections_a_to_c(recording_validator &);
// form_versions.def expands this macro once per listed form version. That yields one
// stopping_validator instantiation per version, and the #undef afterwards keeps the macro from
// reaching later code.
#define LTC_FORM_VERSION(name, ...) template void check_sections_a_to_c(stopping_validator<name> &);
#include "form_versions.def"
#undef LTC_FORM_VERSION

} // namespace ltc
