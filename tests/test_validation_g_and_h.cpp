// Rules of sections G (health status) and H (oral and nutritional status):
// baseline lines of every version, changed in a few items, through the
// exported function.
#include "cp949.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ltc_test::accepted;
using ltc_test::baseline;
using ltc_test::call_result;
using ltc_test::current_forms;
using ltc_test::every_version;
using ltc_test::group;
using ltc_test::layout_090;
using ltc_test::layout_091;
using ltc_test::mutation;
using ltc_test::old_forms;
using ltc_test::utf8_from_cp949;

namespace {

// Items that sit in different fields by layout.  A case names them by these
// words, and the test writes the field of the line's own layout.
std::string field_for(const std::string &name, const std::string &version) {
    // The versions 090 and 011 share one layout for these items, so both take the 090 field names.
    // A version in neither this list nor the next, such as 091, takes the last choice in each line
    // below.
    const bool is_090 = version == "090" || version == "011";
    // Versions 089, 010 and U form the old layout, which has fewer G.1 items, so its none item
    // comes earlier in the form.
    const bool is_old = version == "089" || version == "010" || version == "U";
    // Pain frequency has a field of its own on 090 and 011. Every other version, the old ones
    // included, maps to g2a_pain_frequency, though the tables use this name only on rows for the
    // newer layouts.
    if (name == "pain_frequency") return is_090 ? "g2a_pain_frequency_090" : "g2a_pain_frequency";
    // The none item follows the last problem of G.1: e on the old layout, g on 090 after the two
    // stoma-care items e and f, and f elsewhere, where stoma care sits at d and e. For example,
    // field_for("g1_none", "011") gives g1g_none.
    if (name == "g1_none") return is_old ? "g1e_none" : is_090 ? "g1g_none" : "g1f_none";
    // Every other name in the tables is already a field name and passes through unchanged.
    return name;
}

// Each table in this file goes through here, so its rows can say pain_frequency and g1_none and
// still reach the right field for every version they list.
void run(const std::vector<mutation> &rows) { ltc_test::check_mutations(rows, field_for); }

} // namespace

// The tables below change only a few fields of these baselines and expect one message each. So
// each baseline must first be accepted as it stands, or a fault in it would surface as a wrong
// message in every row built on it.
TEST(ValidationGH, EveryBaselinePasses) {
    for (const char *v : ltc_test::all_versions) {
        // A result of 1 means the line was accepted. The message is turned from CP949 into UTF-8
        // only so that a failure prints readably.
        const call_result r = group(baseline(v).str());
        EXPECT_EQ(r.result, 1) << v << ": " << utf8_from_cp949(r.message);
    }
}

// The fever flag is a 0..1 code, and a blank fails the same range check. Temperatures are three
// digits with one implied decimal, so "999" is 99.9 and "382" is 38.2. The fever-days field
// appears only on layout_091 rows.
TEST(ValidationGH, Fever) {
    // The rows imply that the current baselines carry no fever, a temperature of 0 and a blank
    // work-up. Setting only the work-up to 0 is reported as needing a space. Setting fever with
    // only the none item cleared fails on the blank work-up. Yet "fever, temperature 0.0" is
    // accepted with the temperature left untouched.
    run({
        {"fever 2", every_version, {{"g1a_fever", "2"}}, "오류-[G.건강상태][1.a.열] 0~1 사이 숫자를 입력하시오"},
        {"fever blank", every_version, {{"g1a_fever", " "}}, "오류-[G.건강상태][1.a.열] 0~1 사이 숫자를 입력하시오"},
        // The old layout has the flag only; nothing else of fever is read.
        {"fever on the old layout", old_forms, {{"g1a_fever", "1"}, {"g1_none", "0"}}, accepted},
        {"fever with temperature 99.9, work-up and days", current_forms,
         {{"g1a_fever", "1"}, {"g1_none", "0"}, {"g1a1_body_temperature", "999"}, {"g1a2_fever_workup", "1"}},
         accepted},
        {"fever with 38.2 for 5 days", layout_091,
         {{"g1a_fever", "1"}, {"g1_none", "0"}, {"g1a1_body_temperature", "382"}, {"g1a2_fever_workup", "0"},
          {"g1a3_fever_days", "05"}},
         accepted},
        {"fever 99 days", layout_091,
         {{"g1a_fever", "1"}, {"g1_none", "0"}, {"g1a2_fever_workup", "1"}, {"g1a3_fever_days", "99"}}, accepted},
        {"fever, temperature 0.0", current_forms, {{"g1a_fever", "1"}, {"g1_none", "0"}, {"g1a2_fever_workup", "0"}},
         accepted},
        {"fever, work-up blank", current_forms, {{"g1a_fever", "1"}, {"g1_none", "0"}},
         "오류-[G.건강상태][1.a.열][2. 발열 원인을 찾는 검사와 처치 시행 여부] 0~1 사이 숫자를 입력하시오"},
        {"fever, work-up 2", current_forms, {{"g1a_fever", "1"}, {"g1_none", "0"}, {"g1a2_fever_workup", "2"}},
         "오류-[G.건강상태][1.a.열][2. 발열 원인을 찾는 검사와 처치 시행 여부] 0~1 사이 숫자를 입력하시오"},
        {"fever, days -1", layout_091,
         {{"g1a_fever", "1"}, {"g1_none", "0"}, {"g1a2_fever_workup", "1"}, {"g1a3_fever_days", "-1"}},
         "오류-[G.건강상태][1.a.열][3.발열일수] 0~99 사이 숫자를 입력하시오"},
        {"no fever, temperature 0.1", current_forms, {{"g1a1_body_temperature", "001"}},
         "오류-[G.건강상태][1.a.열][1.체온] 열 미체크시 체온에 0을 입력하시오."},
        {"no fever, work-up 0", current_forms, {{"g1a2_fever_workup", "0"}},
         "오류-[G.건강상태][1.a.열][2. 발열 원인을 찾는 검사와 처치 시행 여부] space를 입력하시오"},
        {"no fever, 3 days", layout_091, {{"g1a3_fever_days", "03"}},
         "오류-[G.건강상태][1.a.열][3.발열일수] 열을 체크하지 않았을 경우 0을 입력하십시오 "},
        // The temperature is judged before the work-up.
        {"no fever, temperature and work-up", current_forms,
         {{"g1a1_body_temperature", "365"}, {"g1a2_fever_workup", "1"}},
         "오류-[G.건강상태][1.a.열][1.체온] 열 미체크시 체온에 0을 입력하시오."},
    });
}

// G.1 ties its none item to the problems: with any problem marked it must be 0, and with nothing
// marked it must be 1. The baselines mark nothing and set the none item. That is why each accepted
// row clears it, and why clearing it alone fails with the must-be-1 message.
TEST(ValidationGH, OtherProblemsAndNoneOfTheAbove) {
    // The messages name the none item by its letter on each layout (g on 090, f on 091, e on the
    // old forms), and the stoma-care rows are split per layout because those items sit at e and f
    // on 090 but at d and e on 091.
    run({
        {"dehydration 2", every_version, {{"g1b_dehydration", "2"}}, "오류-[G.건강상태][1.b.탈수] 0~1 사이 숫자를 입력하시오"},
        {"vomiting x", every_version, {{"g1c_vomiting", "x"}}, "오류-[G.건강상태][1.c.구토] 0~1 사이 숫자를 입력하시오"},
        // Internal bleeding is held to 0..1 on both layouts that carry it.
        {"internal bleeding 2", layout_090, {{"g1d_internal_bleeding", "2"}},
         "오류-[G.건강상태][1.d.체내출혈] 0~1 사이 숫자를 입력하시오"},
        {"internal bleeding blank", old_forms, {{"g1d_internal_bleeding", " "}},
         "오류-[G.건강상태][1.d.체내출혈] 0~1 사이 숫자를 입력하시오"},

        {"090: recent stoma care 2", layout_090, {{"g1e_recent_ostomy_care", "2"}},
         "오류-[G.건강상태][1.e.수술 3개월 이내 루 관리] 0~1 사이 숫자를 입력하시오"},
        {"090: problem stoma care 2", layout_090, {{"g1f_problem_ostomy_care", "2"}},
         "오류-[G.건강상태][1.f.출혈감염 등의 문제로 인한 루 관리] 0~1 사이 숫자를 입력하시오"},
        {"090: none 2", layout_090, {{"g1g_none", "2"}},
         "오류-[G.건강상태][1.g.해당사항 없음] 0~1 사이 숫자를 입력하시오"},
        {"090: nothing marked, none 0", layout_090, {{"g1g_none", "0"}},
         "오류-[G.건강상태][1.g.해당사항 없음] 해당사항 없음이 1이어야 합니다."},
        {"090: vomiting with none 1", layout_090, {{"g1c_vomiting", "1"}},
         "오류-[G.건강상태][1.g.해당사항 없음] 해당사항 없음이 0이어야 합니다."},
        {"090: internal bleeding with none 1", layout_090, {{"g1d_internal_bleeding", "1"}},
         "오류-[G.건강상태][1.g.해당사항 없음] 해당사항 없음이 0이어야 합니다."},
        {"090: problem stoma care, none 0", layout_090, {{"g1f_problem_ostomy_care", "1"}, {"g1g_none", "0"}},
         accepted},

        {"091: recent stoma care 2", layout_091, {{"g1d_recent_ostomy_care", "2"}},
         "오류-[G.건강상태][1.d.수술 3개월 이내 루 관리] 0~1 사이 숫자를 입력하시오"},
        {"091: problem stoma care 2", layout_091, {{"g1e_problem_ostomy_care", "2"}},
         "오류-[G.건강상태][1.e.출혈감염 등의 문제로 인한 루 관리] 0~1 사이 숫자를 입력하시오"},
        {"091: none blank", layout_091, {{"g1f_none", " "}},
         "오류-[G.건강상태][1.f.해당사항 없음] 0~1 사이 숫자를 입력하시오"},
        {"091: nothing marked, none 0", layout_091, {{"g1f_none", "0"}},
         "오류-[G.건강상태][1.f.해당사항 없음] 해당사항 없음이 1이어야 합니다."},
        {"091: problem stoma care with none 1", layout_091, {{"g1e_problem_ostomy_care", "1"}},
         "오류-[G.건강상태][1.f.해당사항 없음] 해당사항 없음이 0이어야 합니다."},
        {"091: recent stoma care, none 0", layout_091, {{"g1d_recent_ostomy_care", "1"}, {"g1f_none", "0"}},
         accepted},

        {"old: none 2", old_forms, {{"g1e_none", "2"}},
         "오류-[G.건강상태][1.e.해당사항 없음] 0~1 사이 숫자를 입력하시오"},
        {"old: nothing marked, none 0", old_forms, {{"g1e_none", "0"}},
         "오류-[G.건강상태][1.e.해당사항 없음] 해당사항 없음이 1이어야 합니다."},
        {"old: internal bleeding with none 1", old_forms, {{"g1d_internal_bleeding", "1"}},
         "오류-[G.건강상태][1.e.해당사항 없음] 해당사항 없음이 0이어야 합니다."},
        {"old: dehydration, none 0", old_forms, {{"g1b_dehydration", "1"}, {"g1e_none", "0"}}, accepted},
    });
}

// On the old layout pain is three intensity items, each 0..2 with blank rejected. All three may be
// nonzero at once, which the newer scales forbid.
TEST(ValidationGH, PainOnTheOldLayout) {
    run({
        {"mild 3", old_forms, {{"g2a_mild_pain", "3"}}, "오류-[G.건강상태][2.a.경미한 통증] 0~2 사이값을 입력하시오"},
        {"moderate blank", old_forms, {{"g2b_moderate_pain", " "}},
         "오류-[G.건강상태][2.b.중증도의 통증] 0~2 사이값을 입력하시오"},
        {"severe 3", old_forms, {{"g2c_severe_pain", "3"}},
         "오류-[G.건강상태][2.c.격렬하거나 참을 수 없는 통증] 0~2 사이값을 입력하시오"},
        {"all three kinds", old_forms, {{"g2a_mild_pain", "2"}, {"g2b_moderate_pain", "1"}, {"g2c_severe_pain", "2"}},
         accepted},
    });
}

// On current forms the baselines have every scale at 0 and frequency 0. Frequency must be 0 when
// no scale is set and 1 or 2 when one is. At most one scale may be nonzero.
TEST(ValidationGH, PainScalesAndFrequency) {
    // The frequency range check covers a blank as well as 3, and it comes before every other pain
    // rule.
    const char *range = "오류-[G.건강상태][2.a.통증발생빈도] 0~2 사이값을 입력하시오";
    // This message keeps a trailing space as written, like the fever-days message in the fever
    // table.
    const char *must_be_0 = "오류-[G.건강상태][2.a.통증 발생 빈도] 통증 발생 빈도가 0이어야 합니다. ";
    // Reported when a scale is nonzero while frequency is still 0, even if that scale is itself
    // out of range.
    const char *must_be_1_or_2 = "오류-[G.건강상태][2.a.통증 발생 빈도] 통증 발생 빈도가 1 또는 2이어야 합니다.";
    // Reported when two scales are nonzero while frequency is 1 or 2, even if one of them is out
    // of range.
    const char *only_one = "오류-[G.건강상태][2.a.통증 발생 빈도] 통증 강도는 3가지중 1가지만 값을 입력해야 합니다.";
    // The visual and numeric scales are two-digit fields such as "03" and "10", with range 0..10.
    const char *visual = "오류-[G.건강상태][2.b.1.시각 통증 등급] 0~10 사이값을 입력하시오";
    const char *numeric = "오류-[G.건강상태][2.b.2.숫자 통증 등급] 0~10 사이값을 입력하시오";
    // The face scale is one digit, so 5 is its highest accepted value and "6" the smallest value
    // above it that the field can hold.
    const char *face = "오류-[G.건강상태][2.b.3.얼굴 통증 등급] 0~5 사이값을 입력하시오";
    // Traced from the last four rows: "visual 11" with frequency 0 gives must_be_1_or_2 rather
    // than the visual range, and frequency 3 with two scales and a face of 9 gives the frequency
    // range.
    run({
        {"frequency 3", current_forms, {{"pain_frequency", "3"}}, range},
        {"frequency blank", current_forms, {{"pain_frequency", " "}}, range},
        {"visual 3, frequency 2", current_forms, {{"g2b1_visual_pain_scale", "03"}, {"pain_frequency", "2"}}, accepted},
        {"numeric 10, frequency 1", current_forms,
         {{"g2b2_numeric_pain_scale", "10"}, {"pain_frequency", "1"}}, accepted},
        {"face 5, frequency 1", current_forms, {{"g2b3_face_pain_scale", "5"}, {"pain_frequency", "1"}}, accepted},
        {"no scale, frequency 1", current_forms, {{"pain_frequency", "1"}}, must_be_0},
        {"no scale, frequency 2", current_forms, {{"pain_frequency", "2"}}, must_be_0},
        {"numeric 4, frequency 0", current_forms, {{"g2b2_numeric_pain_scale", "04"}}, must_be_1_or_2},
        {"face 1, frequency 0", current_forms, {{"g2b3_face_pain_scale", "1"}}, must_be_1_or_2},
        {"visual 3 and numeric 2", current_forms,
         {{"g2b1_visual_pain_scale", "03"}, {"g2b2_numeric_pain_scale", "02"}, {"pain_frequency", "1"}}, only_one},
        {"numeric 1 and face 1", current_forms,
         {{"g2b2_numeric_pain_scale", "01"}, {"g2b3_face_pain_scale", "1"}, {"pain_frequency", "2"}}, only_one},
        {"visual 11", current_forms, {{"g2b1_visual_pain_scale", "11"}, {"pain_frequency", "1"}}, visual},
        {"numeric 11", current_forms, {{"g2b2_numeric_pain_scale", "11"}, {"pain_frequency", "2"}}, numeric},
        {"face 6", current_forms, {{"g2b3_face_pain_scale", "6"}, {"pain_frequency", "1"}}, face},

        // The decision runs frequency first, then one scale, then the ranges.
        {"visual 11 with frequency 0", current_forms, {{"g2b1_visual_pain_scale", "11"}}, must_be_1_or_2},
        {"visual 3 and numeric 2 with frequency 0", current_forms,
         {{"g2b1_visual_pain_scale", "03"}, {"g2b2_numeric_pain_scale", "02"}}, must_be_1_or_2},
        {"visual 11 and numeric 2", current_forms,
         {{"g2b1_visual_pain_scale", "11"}, {"g2b2_numeric_pain_scale", "02"}, {"pain_frequency", "1"}}, only_one},
        {"frequency 3 and two scales", current_forms,
         {{"pain_frequency", "3"}, {"g2b1_visual_pain_scale", "03"}, {"g2b3_face_pain_scale", "9"}}, range},
    });
}

// Pain treatment is one item on 090 (cancer pain treatment at 2.c) and two on 091 (pain treatment
// at 2.c.1, cancer pain at 2.c.2), each 0..1. The accepted rows pair treatment with numeric scale
// 6 and frequency 2, a pair the pain table accepts.
TEST(ValidationGH, PainTreatment) {
    run({
        {"090: cancer pain treatment 2", layout_090, {{"g2c_cancer_pain_treatment", "2"}},
         "오류-[G.건강상태][2.c.암성통증 치료여부] 0~1 사이값을 입력하시오"},
        {"091: pain treatment 2", layout_091, {{"g2c1_pain_treatment", "2"}},
         "오류-[G.건강상태][2.c.1.통증치료] 0~1 사이값을 입력하시오"},
        {"091: cancer pain treatment blank", layout_091, {{"g2c2_cancer_pain_treatment", " "}},
         "오류-[G.건강상태][2.c.2.암성통증 치료여부] 0~1 사이값을 입력하시오"},
        {"cancer pain treated", layout_090,
         {{"g2c_cancer_pain_treatment", "1"}, {"g2b2_numeric_pain_scale", "06"}, {"pain_frequency", "2"}}, accepted},
        {"pain and cancer pain treated", layout_091,
         {{"g2c1_pain_treatment", "1"}, {"g2c2_cancer_pain_treatment", "1"}, {"g2b2_numeric_pain_scale", "06"},
          {"pain_frequency", "2"}},
         accepted},
    });
}

// Both fall windows take 0..2 and terminal illness takes 0..1 on every version. All three may be
// nonzero together.
TEST(ValidationGH, FallsAndTerminalIllness) {
    run({
        {"falls within 30 days 3", every_version, {{"g3a_falls_30_days", "3"}},
         "오류-[G.건강상태][3.a.30일 이내 낙상] 0~2 사이값을 입력하시오"},
        {"falls within 31-180 days blank", every_version, {{"g3b_falls_31_180_days", " "}},
         "오류-[G.건강상태][3.b.31~180일 사이의 낙상] 0~2 사이값을 입력하시오"},
        {"terminal illness 2", every_version, {{"g4_terminal_illness", "2"}},
         "오류-[G.건강상태][4.말기질환] 0~1 사이값을 입력하시오"},
        {"falls and terminal illness", every_version,
         {{"g3a_falls_30_days", "2"}, {"g3b_falls_31_180_days", "1"}, {"g4_terminal_illness", "1"}}, accepted},
    });
}

// Weight is four digits with one implied decimal: "0001" is 0.1, "9999" is 999.9, and "0000" is
// rejected while the baselines mark the weight as measured. Once measured is 0, the weight must be
// "0000" and the date eight zeros, and the weight is judged before the date.
TEST(ValidationGH, SwallowingAndWeight) {
    const char *weight_range = "오류-[H.구강 및 영양상태][2.체중] 0.1~999.9 사이 숫자를 입력하시오";
    // This text stops after the item name, and its header is written without spaces, unlike the
    // weight messages beside it.
    const char *weight_date = "오류-[H.구강및영양상태][2.체중 측정일]";
    // Reached when measured is 0 and the weight keeps the baseline's nonzero value. The row sets
    // the date to zeros so that the weight is the only fault.
    const char *weight_zero = "오류-[H.구강 및 영양상태][2.체중] 측정하지 않았을 경우 0을 입력하시오";
    // A blank date of eight spaces gets this message too, so only eight zeros count as no date.
    const char *weight_date_zeros =
        "오류-[H.구강 및 영양상태][2.체중] 측정하지 않았을 경우 측정일 \"00000000\"을 입력하시오.";
    // Swallowing is 0..1 and weight loss 0..2 on every version. A date in month 13 fails like an
    // all-zero date.
    run({
        {"swallowing 2", every_version, {{"h1_swallowing", "2"}}, "오류-[H.구강 및 영양상태][1.삼키기] 0~1 사이값을 입력하시오"},
        {"weight measured blank", every_version, {{"h2_weight_measured", " "}},
         "오류-[H.구강및영양상태][2.체중 측정 여부] 0~1 사이값을 입력하시오"},
        {"weight 0.0", every_version, {{"h2_weight", "0000"}}, weight_range},
        {"weight 0.1", every_version, {{"h2_weight", "0001"}}, accepted},
        {"weight 999.9", every_version, {{"h2_weight", "9999"}}, accepted},
        {"weighed on 00000000", every_version, {{"h2_weight_date", "00000000"}}, weight_date},
        {"weighed in month 13", every_version, {{"h2_weight_date", "20241301"}}, weight_date},
        {"not weighed", every_version,
         {{"h2_weight_measured", "0"}, {"h2_weight", "0000"}, {"h2_weight_date", "00000000"}},
         accepted},
        {"not weighed, weight given", every_version, {{"h2_weight_measured", "0"}, {"h2_weight_date", "00000000"}},
         weight_zero},
        {"not weighed, date given", every_version,
         {{"h2_weight_measured", "0"}, {"h2_weight", "0000"}}, weight_date_zeros},
        {"not weighed, date blank", every_version,
         {{"h2_weight_measured", "0"}, {"h2_weight", "0000"}, {"h2_weight_date", "        "}}, weight_date_zeros},
        {"weight loss 3", every_version, {{"h22_weight_loss", "3"}},
         "오류-[H.구강및영양상태][2.2.체중감소] 0~2 사이값을 입력하시오"},
        {"weight loss 2", every_version, {{"h22_weight_loss", "2"}}, accepted},
    });
}

// Height appears only on current forms and follows the weight pattern. It has a 0..1 measured
// flag, a four-digit height with one implied decimal where "0000" fails, and a date that must be
// valid when measured and eight zeros when not.
TEST(ValidationGH, Height) {
    // The range and date messages use the unspaced header, and the not-measured messages use the
    // spaced one.
    const char *height_range = "오류-[H.구강및영양상태][2.3.키][b-1 키] 0.1~999.9 사이 숫자를 입력하시오";
    const char *height_date = "오류-[H.구강및영양상태][2.3.키][b-2.측정일]";
    const char *height_zero = "오류-[H.구강 및 영양상태][2.3.키][측정키] 측정하지 않았을 경우 0을 입력하시오";
    const char *height_date_zeros =
        "오류-[H.구강 및 영양상태][2.3.키][측정일] 측정하지 않았을 경우 측정일 \"00000000\"을 입력하시오.";
    // As with weight, the baselines mark height as measured, so "0000" fails the range while
    // "0001" (0.1) and "9999" (999.9) pass.
    run({
        {"height measured 2", current_forms, {{"h23a_height_measured", "2"}},
         "오류-[H.구강및영양상태][2.3.키][a.키 측정여부] 0~1 사이값을 입력하시오"},
        {"height 0.0", current_forms, {{"h23b1_height", "0000"}}, height_range},
        {"height 0.1", current_forms, {{"h23b1_height", "0001"}}, accepted},
        {"height 999.9", current_forms, {{"h23b1_height", "9999"}}, accepted},
        {"measured on 00000000", current_forms, {{"h23b2_height_date", "00000000"}}, height_date},
        {"not measured", current_forms,
         {{"h23a_height_measured", "0"}, {"h23b1_height", "0000"}, {"h23b2_height_date", "00000000"}}, accepted},
        {"not measured, height given", current_forms,
         {{"h23a_height_measured", "0"}, {"h23b2_height_date", "00000000"}},
         height_zero},
        {"not measured, date given", current_forms, {{"h23a_height_measured", "0"}, {"h23b1_height", "0000"}},
         height_date_zeros},
        // Weight comes before height.
        {"weight and height wrong", current_forms, {{"h2_weight", "0000"}, {"h23b1_height", "0000"}},
         "오류-[H.구강 및 영양상태][2.체중] 0.1~999.9 사이 숫자를 입력하시오"},
    });
}

// Calories (0..4) and fluids (0..5) must be given when parenteral or tube feeding is marked, and
// must be blank when neither is, which is the baselines' state. That is why setting either one to
// 0 alone is reported as needing a space.
TEST(ValidationGH, FeedingCaloriesAndFluids) {
    // A blank calorie field under parenteral feeding also fails with this range message.
    const char *calories_range = "오류-[H.구강및영양상태][4.a.칼로리] 0~4 사이값을 입력하시오";
    const char *fluids_range = "오류-[H.구강및영양상태][4.b.수분량] 0~5 사이값을 입력하시오";
    // Tube-feeding days appear only on layout_091 rows, run 0..99 and must be 0 unless tube
    // feeding itself is marked. Parenteral feeding alone does not allow days.
    const char *days_zero =
        "오류-[H.구강및영양상태][3.b.2.경관영양 실시일수 ] 경관영양을 체크하지 않았을 경우 0을 입력하시오";
    // Both kinds of feeding may be marked together, and a calorie value of 0 counts as given once
    // either is marked.
    run({
        {"parenteral nutrition 2", every_version, {{"h3a_parenteral_nutrition", "2"}},
         "오류-[H.구강및영양상태][3.a.정맥내 영양] 0~1 사이값을 입력하시오"},
        {"tube feeding blank", every_version, {{"h3b_tube_feeding", " "}},
         "오류-[H.구강및영양상태][3.b.경관영양] 0~1 사이값을 입력하시오"},
        {"parenteral, calories 4, fluids 5", every_version,
         {{"h3a_parenteral_nutrition", "1"}, {"h4a_calorie_intake", "4"}, {"h4b_fluid_intake", "5"}}, accepted},
        {"tube fed, calories 2, fluids 3", every_version,
         {{"h3b_tube_feeding", "1"}, {"h4a_calorie_intake", "2"}, {"h4b_fluid_intake", "3"}}, accepted},
        {"tube fed for 14 days", layout_091,
         {{"h3b_tube_feeding", "1"}, {"h4a_calorie_intake", "3"}, {"h4b_fluid_intake", "0"},
          {"h3b2_tube_feeding_days", "14"}},
         accepted},
        {"both kinds of feeding", every_version,
         {{"h3a_parenteral_nutrition", "1"}, {"h3b_tube_feeding", "1"}, {"h4a_calorie_intake", "0"},
          {"h4b_fluid_intake", "1"}},
         accepted},
        {"parenteral, calories blank", every_version, {{"h3a_parenteral_nutrition", "1"}, {"h4b_fluid_intake", "1"}},
         calories_range},
        {"tube fed, calories 5", every_version,
         {{"h3b_tube_feeding", "1"}, {"h4a_calorie_intake", "5"}, {"h4b_fluid_intake", "1"}}, calories_range},
        {"tube fed, fluids 6", every_version,
         {{"h3b_tube_feeding", "1"}, {"h4a_calorie_intake", "1"}, {"h4b_fluid_intake", "6"}}, fluids_range},
        {"not fed artificially, calories 0", every_version, {{"h4a_calorie_intake", "0"}},
         "오류-[H.구강및영양상태][4.a.칼로리] space를 입력하시오"},
        {"not fed artificially, fluids 0", every_version, {{"h4b_fluid_intake", "0"}},
         "오류-[H.구강및영양상태][4.b.수분량] space를 입력하시오"},
        {"tube fed, days -1", layout_091,
         {{"h3b_tube_feeding", "1"}, {"h4a_calorie_intake", "1"}, {"h4b_fluid_intake", "1"},
          {"h3b2_tube_feeding_days", "-1"}},
         "오류-[H.구강및영양상태][3.b.2.경관영양 실시일수 ] 0~99 사이값을 입력하시오"},
        {"not tube fed, 5 days", layout_091, {{"h3b2_tube_feeding_days", "05"}}, days_zero},
        {"parenteral only, 5 days of tube feeding", layout_091,
         {{"h3a_parenteral_nutrition", "1"}, {"h4a_calorie_intake", "1"}, {"h4b_fluid_intake", "1"},
          {"h3b2_tube_feeding_days", "05"}},
         days_zero},
        // The days are judged only after calories and fluids.
        {"not tube fed, 5 days and calories 0", layout_091,
         {{"h3b2_tube_feeding_days", "05"}, {"h4a_calorie_intake", "0"}},
         "오류-[H.구강및영양상태][4.a.칼로리] space를 입력하시오"},
    });
}

// Each row faults one G item and one other item, and the G fault is the one reported. In the
// second row the none item cleared with nothing marked would fail on its own, yet the fever range
// error comes first.
TEST(ValidationGH, SectionGIsJudgedBeforeSectionH) {
    run({
        {"falls 3 and swallowing 2", every_version, {{"g3a_falls_30_days", "3"}, {"h1_swallowing", "2"}},
         "오류-[G.건강상태][3.a.30일 이내 낙상] 0~2 사이값을 입력하시오"},
        {"fever 2 and none 0", every_version, {{"g1a_fever", "2"}, {"g1_none", "0"}},
         "오류-[G.건강상태][1.a.열] 0~1 사이 숫자를 입력하시오"},
    });
}
