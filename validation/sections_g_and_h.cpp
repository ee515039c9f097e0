// Rules of sections G (health status) and H (oral and nutritional status),
// in the order of the form.
//
// The two sections come in three layouts:
//   - 089, 010 and the unversioned line: fever is a flag only, G.1.d is
//     internal bleeding and G.1.e the none item, pain is three 0..2 codes;
//     no height, no days of tube feeding.
//   - 090, 011: fever with temperature and work-up, G.1.d internal bleeding,
//     G.1.e/f stoma care, G.1.g the none item, pain frequency and three pain
//     scales, cancer-pain treatment; height.
//   - from 091 on: as 090/011 plus days of fever, without internal
//     bleeding (G.1.d/e stoma care, G.1.f the none item), pain treatment
//     beside cancer-pain treatment, and days of tube feeding.
// A rule names only the versions whose layout carries its items.
#include "framework.h"
#include "messages_sections_g_and_h.h"

namespace ltc {

namespace {

constexpr version_set layout_old = v_before_090;
constexpr version_set layout_090 = v_family_090;
constexpr version_set layout_091 = v_from_091;


template <class V>
void check_fever(V &v) {
    auto &r = v.record;
    v.code_range("G.1.a:range", v_all, F(g1a_fever), '0', '1', msg::g1a_fever_range);
    if (v.is(F(g1a_fever), '1')) {
        v.number_range("G.1.a.1:range", v_current, F(g1a1_body_temperature), 0.0, 99.9,
                       msg::g1a1_body_temperature_range);
        v.code_range("G.1.a.2:range", v_current, F(g1a2_fever_workup), '0', '1', msg::g1a2_fever_workup_range);
        v.number_range("G.1.a.3:range", layout_091, F(g1a3_fever_days), 0, 99, msg::g1a3_fever_days_range);
    }
    if (v.is(F(g1a_fever), '0')) {
        v.zero_unless_marked("G.1.a.1:unmarked", v_current, F(g1a1_body_temperature),
                             msg::g1a1_body_temperature_zero_without_fever);
        v.must_be_blank("G.1.a.2:blank", v_current, F(g1a2_fever_workup), msg::g1a2_fever_workup_blank_without_fever);
        v.zero_unless_marked("G.1.a.3:unmarked", layout_091, F(g1a3_fever_days),
                             msg::g1a3_fever_days_zero_without_fever);
    }
}

template <class V>
void check_other_problems(V &v) {
    auto &r = v.record;
    v.code_range("G.1.b:range", v_all, F(g1b_dehydration), '0', '1', msg::g1b_dehydration_range);
    v.code_range("G.1.c:range", v_all, F(g1c_vomiting), '0', '1', msg::g1c_vomiting_range);

    // Internal bleeding is checked wherever the layout carries it: the
    // none-of-the-above item of the old layout counts it as well, and an
    // answer other than 0 or 1 would otherwise pass as "not marked".
    v.code_range("G.1.d:range-089", layout_old | layout_090, F(g1d_internal_bleeding), '0', '1',
                 msg::g1d_internal_bleeding_range);

    v.code_range("G.1.e:range-090", layout_090, F(g1e_recent_ostomy_care), '0', '1', msg::g1e_recent_ostomy_care_range);
    v.code_range("G.1.f:range-090", layout_090, F(g1f_problem_ostomy_care), '0', '1',
                 msg::g1f_problem_ostomy_care_range);
    v.code_range("G.1.g:range", layout_090, F(g1g_none), '0', '1', msg::g1g_none_range);
    v.none_of_above("G.1.g:must-be-0", "G.1.g:must-be-1", layout_090, F(g1g_none),
                    {F(g1a_fever), F(g1b_dehydration), F(g1c_vomiting), F(g1d_internal_bleeding),
                     F(g1e_recent_ostomy_care), F(g1f_problem_ostomy_care)},
                    msg::g1g_none_must_be_0, msg::g1g_none_must_be_1);

    v.code_range("G.1.d:range-091", layout_091, F(g1d_recent_ostomy_care), '0', '1', msg::g1d_recent_ostomy_care_range);
    v.code_range("G.1.e:range-091", layout_091, F(g1e_problem_ostomy_care), '0', '1',
                 msg::g1e_problem_ostomy_care_range);
    v.code_range("G.1.f:range-091", layout_091, F(g1f_none), '0', '1', msg::g1f_none_range);
    v.none_of_above("G.1.f:must-be-0", "G.1.f:must-be-1", layout_091, F(g1f_none),
                    {F(g1a_fever), F(g1b_dehydration), F(g1c_vomiting), F(g1d_recent_ostomy_care),
                     F(g1e_problem_ostomy_care)},
                    msg::g1f_none_must_be_0, msg::g1f_none_must_be_1);

    v.code_range("G.1.e:range-089", layout_old, F(g1e_none), '0', '1', msg::g1e_none_range);
    v.none_of_above("G.1.e:must-be-0", "G.1.e:must-be-1", layout_old, F(g1e_none),
                    {F(g1a_fever), F(g1b_dehydration), F(g1c_vomiting), F(g1d_internal_bleeding)},
                    msg::g1e_none_must_be_0, msg::g1e_none_must_be_1);
}

// The pain scales decide together, in this order: with no scale given the
// frequency must be 0; with a scale given it must be 1 or 2, and only one of
// the three scales may be given; only then is each scale held to its range.
template <class V>
void check_pain(V &v) {
    auto &r = v.record;
    v.code_range("G.2.a:range-090", layout_090, F(g2a_pain_frequency_090), '0', '2', msg::g2a_pain_frequency_range);
    v.code_range("G.2.a:range-091", layout_091, F(g2a_pain_frequency), '0', '2', msg::g2a_pain_frequency_range);
    v.code_range("G.2.a.mild:range", layout_old, F(g2a_mild_pain), '0', '2', msg::g2a_mild_pain_range);
    v.code_range("G.2.b:range", layout_old, F(g2b_moderate_pain), '0', '2', msg::g2b_moderate_pain_range);
    v.code_range("G.2.c.severe:range", layout_old, F(g2c_severe_pain), '0', '2', msg::g2c_severe_pain_range);

    if (v.runs(v_current)) {
        const auto scales = {F(g2b1_visual_pain_scale), F(g2b2_numeric_pain_scale), F(g2b3_face_pain_scale)};
        v.frequency_match("G.2.a:must-be-0-090", layout_090, F(g2a_pain_frequency_090), scales, any_above_zero::no,
                          "12",
                          msg::g2a_pain_frequency_must_be_0);
        v.frequency_match("G.2.a:must-be-0-091", layout_091, F(g2a_pain_frequency), scales, any_above_zero::no, "12",
                          msg::g2a_pain_frequency_must_be_0);
        v.frequency_match("G.2.a:must-be-1-2-090", layout_090, F(g2a_pain_frequency_090), scales, any_above_zero::yes,
                          "0",
                          msg::g2a_pain_frequency_must_be_1_or_2);
        v.frequency_match("G.2.a:must-be-1-2-091", layout_091, F(g2a_pain_frequency), scales, any_above_zero::yes, "0",
                          msg::g2a_pain_frequency_must_be_1_or_2);
        v.only_one("G.2.a:only-one-090", layout_090, F(g2a_pain_frequency_090), scales, msg::g2b_only_one_pain_scale);
        v.only_one("G.2.a:only-one-091", layout_091, F(g2a_pain_frequency), scales, msg::g2b_only_one_pain_scale);
    }
    v.number_range("G.2.b.1:range", v_current, F(g2b1_visual_pain_scale), 0, 10, msg::g2b1_visual_pain_scale_range);
    v.number_range("G.2.b.2:range", v_current, F(g2b2_numeric_pain_scale), 0, 10, msg::g2b2_numeric_pain_scale_range);
    v.number_range("G.2.b.3:range", v_current, F(g2b3_face_pain_scale), 0, 5, msg::g2b3_face_pain_scale_range);

    v.code_range("G.2.c:range", layout_090, F(g2c_cancer_pain_treatment), '0', '1',
                 msg::g2c_cancer_pain_treatment_range);
    v.code_range("G.2.c.1:range", layout_091, F(g2c1_pain_treatment), '0', '1', msg::g2c1_pain_treatment_range);
    v.code_range("G.2.c.2:range", layout_091, F(g2c2_cancer_pain_treatment), '0', '1',
                 msg::g2c2_cancer_pain_treatment_range);
}

template <class V>
void check_falls_and_terminal_illness(V &v) {
    auto &r = v.record;
    v.code_range("G.3.a:range", v_all, F(g3a_falls_30_days), '0', '2', msg::g3a_falls_30_days_range);
    v.code_range("G.3.b:range", v_all, F(g3b_falls_31_180_days), '0', '2', msg::g3b_falls_31_180_days_range);
    v.code_range("G.4:range", v_all, F(g4_terminal_illness), '0', '1', msg::g4_terminal_illness_range);
}

template <class V>
void check_swallowing_weight_and_height(V &v) {
    auto &r = v.record;
    v.code_range("H.1:range", v_all, F(h1_swallowing), '0', '1', msg::h1_swallowing_range);

    v.code_range("H.2:range", v_all, F(h2_weight_measured), '0', '1', msg::h2_weight_measured_range);
    if (v.is(F(h2_weight_measured), '1')) {
        v.number_range("H.2.weight:range", v_all, F(h2_weight), 0.1, 999.9, msg::h2_weight_range);
        v.valid_date("H.2.date:date", v_all, F(h2_weight_date), msg::h2_weight_date_invalid);
    }
    if (v.is(F(h2_weight_measured), '0')) {
        v.zero_if_not_done("H.2.weight:not-done", v_all, F(h2_weight), msg::h2_weight_zero_if_not_measured);
        v.date_if_not_done("H.2.date:not-done", v_all, F(h2_weight_date), msg::h2_weight_date_zeros_if_not_measured);
    }
    v.code_range("H.2.2:range", v_all, F(h22_weight_loss), '0', '2', msg::h22_weight_loss_range);

    if (!v.runs(v_current)) return;  // the old layout has no height
    v.code_range("H.2.3.a:range", v_current, F(h23a_height_measured), '0', '1', msg::h23a_height_measured_range);
    if (v.is(F(h23a_height_measured), '1')) {
        v.number_range("H.2.3.b-1:range", v_current, F(h23b1_height), 0.1, 999.9, msg::h23b1_height_range);
        v.valid_date("H.2.3.b-2:date", v_current, F(h23b2_height_date), msg::h23b2_height_date_invalid);
    }
    if (v.is(F(h23a_height_measured), '0')) {
        v.zero_if_not_done("H.2.3.b-1:not-done", v_current, F(h23b1_height), msg::h23b1_height_zero_if_not_measured);
        v.date_if_not_done("H.2.3.b-2:not-done", v_current, F(h23b2_height_date),
                           msg::h23b2_height_date_zeros_if_not_measured);
    }
}

// Calories and fluids are asked only of a patient fed intravenously or by
// tube; the days of tube feeding are checked after them.
template <class V>
void check_feeding(V &v) {
    auto &r = v.record;
    v.code_range("H.3.a:range", v_all, F(h3a_parenteral_nutrition), '0', '1', msg::h3a_parenteral_nutrition_range);
    v.code_range("H.3.b:range", v_all, F(h3b_tube_feeding), '0', '1', msg::h3b_tube_feeding_range);
    if (v.is_either(F(h3a_parenteral_nutrition), F(h3b_tube_feeding), '1')) {
        v.code_range("H.4.a:range", v_all, F(h4a_calorie_intake), '0', '4', msg::h4a_calorie_intake_range);
        v.code_range("H.4.b:range", v_all, F(h4b_fluid_intake), '0', '5', msg::h4b_fluid_intake_range);
    }
    if (v.is(F(h3a_parenteral_nutrition), '0') && v.is(F(h3b_tube_feeding), '0')) {
        v.must_be_blank("H.4.a:blank", v_all, F(h4a_calorie_intake), msg::h4a_calorie_intake_blank_without_feeding);
        v.must_be_blank("H.4.b:blank", v_all, F(h4b_fluid_intake), msg::h4b_fluid_intake_blank_without_feeding);
    }
    if (v.is(F(h3b_tube_feeding), '1'))
        v.number_range("H.3.b.2:range", layout_091, F(h3b2_tube_feeding_days), 0, 99,
                       msg::h3b2_tube_feeding_days_range);
    if (v.is(F(h3b_tube_feeding), '0'))
        v.zero_unless_marked("H.3.b.2:unmarked", layout_091, F(h3b2_tube_feeding_days),
                             msg::h3b2_tube_feeding_days_zero_without_tube_feeding);
}

} // namespace

template <class V>
void check_sections_g_and_h(V &v) {
    check_fever(v);
    check_other_problems(v);
    check_pain(v);
    check_falls_and_terminal_illness(v);
    check_swallowing_weight_and_height(v);
    check_feeding(v);
}

template void check_sections_g_and_h(collecting_validator &);
template void check_sections_g_and_h(recording_validator &);
#define LTC_FORM_VERSION(name, ...) template void check_sections_g_and_h(stopping_validator<name> &);
#include "form_versions.def"
#undef LTC_FORM_VERSION

} // namespace ltc
