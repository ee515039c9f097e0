// Sections D (physical function), E (continence) and F (diagnoses): each row
// changes a few fields of a version's valid baseline line and states the one
// message the call must report, or that the line must still be accepted.
#include "cp949.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using ltc_test::accepted;
using ltc_test::baseline;
using ltc_test::call_result;
using ltc_test::cp949;
using ltc_test::edit;
using ltc_test::edits;
using ltc_test::group;
using ltc_test::mutation;
using ltc_test::utf8_from_cp949;

namespace {

// Each row here is for one version and is described by its edits.
mutation on(const char *version, const edits &changes, std::optional<std::string> message) {
    // The case name is the edit list itself. {{"d4_bathing", "5"}} gives "d4_bathing='5'", and
    // further edits are joined by single spaces.
    std::string what;
    // Adding the const char* separator to e.field works because the std::string operand makes the
    // + a string concatenation.
    for (const edit &e : changes) what += (what.empty() ? "" : " ") + e.field + "='" + e.value + "'";
    // Each row runs on exactly one version, so the layout-specific branches can be pinned per row.
    return {what, {version}, changes, std::move(message)};
}

// Calls check_mutations without the carried-field filter that the A to C tests pass.
void run_table(const std::vector<mutation> &rows) { ltc_test::check_mutations(rows); }

// Diabetes with both tests done and recorded.
const edits diabetic_tested = {
    {"f1a_diabetes", "1"},      {"f1a_glucose_test_done", "1"}, {"f1a_fasting_glucose", "000"},
    {"f1a_postprandial_glucose", "180"}, {"f1_hba1c_done", "1"}, {"f1_hba1c", "072"},
    {"f1_hba1c_date", "20240108"},
};
// Diabetes with neither test done.
const edits diabetic_untested = {
    {"f1a_diabetes", "1"},      {"f1a_glucose_test_done", "0"}, {"f1a_fasting_glucose", "000"},
    {"f1a_postprandial_glucose", "000"}, {"f1_hba1c_done", "0"}, {"f1_hba1c", "000"},
    {"f1_hba1c_date", "00000000"},
};
// No continence programme or device: E.3.h '0' so that a marked item is needed.
const edits catheter_only = {{"e3g_indwelling_catheter", "1"}, {"e3h_none", "0"}};
// A form written in February 2015, with admission dates to match.
const edits written_feb_2015 = {
    {"a3_admission_date", "20150201"}, {"a4_care_start_date", "20150201"}, {"a6_written_date", "20150228"}};
// Written on the first of March 2015, the earliest written date on which the rows below accept
// AIDS on an old form.
const edits written_mar_2015 = {
    {"a3_admission_date", "20150201"}, {"a4_care_start_date", "20150201"}, {"a6_written_date", "20150301"}};

// Reported both for the zero date that catheter_only leaves and for a month 13 date.
const char *const catheter_date_invalid = "오류-[E.배설기능][3.g.유치도뇨관 삽입일자]";
// Reported when no catheter is marked but the date is not all zeros, blanks included.
const char *const catheter_date_zeros =
    "오류-[E.배설기능][3.g.유치도뇨관 삽입일자] 미실시 경우 검사일 \"00000000\"을 입력하시오.";
// Reported on 091 and 092 when days are entered but the diary flag is not set.
const char *const diary_days_zero = "오류-[E.배설기능][4.배뇨일지 작성 일수] 배뇨일지 작성 여부를 체크하지 않았을 경우 0을 입력하시오";
// Reached with "-1", which is read as a number rather than rejected as a non-digit.
const char *const diary_days_range = "오류-[E.배설기능][4.배뇨일지 작성 일수] 0~99 사이 숫자를 입력하시오";
// Shared by the fasting and postprandial cases, and by no-diabetes rows that fill a glucose value.
const char *const glucose_not_zero = "오류-[F.질병진단][1.a.당뇨] 당뇨 미실시의 경우 혈당 0을 입력하시오.";
// The three-digit HbA1c field carries one implied decimal: "001" is accepted as 0.1 and "999" as
// 99.9, while "000" falls below the range.
const char *const hba1c_range = "오류-[F.질병진단][1.HbAlc] 0.1~99.9 사이 숫자를 입력하시오";
// Reported when HbA1c is not done, or diabetes is absent, yet a value is filled.
const char *const hba1c_not_zero = "오류-[F.질병진단][1.HbAlc] 미실시의 경우 HbAlc 0을 입력하시오.";
// Same case as above, for the test date.
const char *const hba1c_date_zeros = "오류-[F.질병진단][1.HbAlc] 미실시의 경우 검사일 \"00000000\"을 입력하시오.";
// The AIDS item on the layouts where F.1.v is AIDS, that is, not on the unversioned line.
const char *const aids_range = "오류-[F.질병진단][1.v.후천선면역결핍증] 0~1 사이 숫자를 입력하시오";
// Applies only to 089 and 010, and only when the written date falls before March 2015.
const char *const aids_cutoff =
    "오류-[F.질병진단][1.v.후천선면역결핍증] 작성일자가 2015.3 1일 이전 이므로 0 숫자를 입력하시오";

} // namespace

// Activities accept 0 to 4 and 8, the bedridden item 0 to 1, and rehabilitation potential 0 to 1.
// The last exists only on 089, 010 and U.
TEST(SectionD, ActivitiesBedriddenAndRehabilitation) {
    // Each row's expected text is matched exactly, so the message for the same item can differ by
    // version.
    run_table({
        on("091", {{"d4_bathing", "5"}}, "오류-[D.신체기능][4.목욕하기] 0,1,2,3,4,8 중에서 값을 입력하시오"),
        on("091", {{"d4_bathing", "8"}}, accepted),
        on("U", {{"d4_bathing", "8"}, {"d1_dressing", "4"}, {"d10_toilet_use", "0"}}, accepted),
        on("090", {{"d2_washing_face", "7"}}, "오류-[D.신체기능][2.세수하기] 0,1,2,3,4,8 중에서 값을 입력하시오"),
        on("089", {{"d9_leaving_room", "9"}}, "오류-[D. 신체기능][9.방밖으로 나오기] 0,1,2,3,4,8 중에서 값을 입력하시오"),
        on("013", {{"d10_toilet_use", " "}}, "오류-[D.신체기능][10.화장실 사용하기] 0,1,2,3,4,8 중에서 값을 입력하시오"),
        on("012", {{"d11_bedridden", "2"}}, "오류-[D.신체기능][11.와상상태] 0~1 값을 입력하시오"),
        on("092", {{"d11_bedridden", "1"}}, accepted),
        // Rehabilitation potential is on the old forms and the unversioned line only.
        on("089", {{"d12a_rehab_improvable", " "}},
           "오류-[D.신체기능][12.a.ADL의 재활 가능성 여부-향상기능] 0~1 사이값을 입력하시오"),
        on("010", {{"d12b_rehab_performable", "2"}},
           "오류-[D.신체기능][12.b.ADL의 재활 가능성 여부-수행기능] 0~1 사이값을 입력하시오"),
        on("U", {{"d12c_rehab_changed", "x"}}, "오류-[D.신체기능][12.c.ADL의 재활 가능성 여부-달라짐] 0~1 사이값을 입력하시오"),
        on("U", {{"d12a_rehab_improvable", "1"}, {"d12b_rehab_performable", "1"}, {"d12c_rehab_changed", "1"}},
           accepted),
    });
}

// E.3.h must be 1 when no programme or device from a to g is marked, and 0 when any is. Setting
// e3h_none to 0 alone is rejected, which shows the baseline marks none.
TEST(SectionE, ControlProgrammesAndNoneOfTheAbove) {
    // Continence answers run 0 to 3, so 3 is accepted and 4 is rejected.
    run_table({
        on("092", {{"e1_bowel_continence", "4"}}, "오류-[E.배설기능][1.대변조절] 0~3 사이값을 입력하시오"),
        on("U", {{"e2_bladder_continence", " "}}, "오류-[E.배설기능][2.소변조절] 0~3 사이값을 입력하시오"),
        on("089", {{"e1_bowel_continence", "3"}, {"e2_bladder_continence", "3"}}, accepted),
        on("010", {{"e3f_ostomy", "2"}}, "오류-[E.배설기능][3.f.인공루] 0~1 사이 숫자를 입력하시오"),
        on("090", {{"e3h_none", "2"}}, "오류-[E.배설기능][3.h.해당사항 없음] 0~1 사이 숫자를 입력하시오"),
        on("089", {{"e3h_none", "0"}}, "오류-[E.배설기능][3.h.해당사항 없음] 해당사항 없음이 1이어야 합니다."),
        on("092", {{"e3f_ostomy", "1"}}, "오류-[E.배설기능][3.h.해당사항 없음] 해당사항 없음이 0이어야 합니다."),
        on("U", {{"e3e_pads_briefs", "1"}, {"e3h_none", "0"}}, accepted),
        // Several programmes at once.
        on("013", {{"e3a_scheduled_toileting", "1"}, {"e3b_bladder_retraining", "1"}, {"e3h_none", "0"}}, accepted),
    });
}

// The insertion date is examined only on 090, 011 and 091. The 012, 092, 013, 089 and U rows
// accept the same edits.
TEST(SectionE, CatheterDateOnlyOn090_011_091) {
    // catheter_only leaves the baseline date, which must be "00000000" since the baseline has no
    // catheter, so marking a catheter makes that date the fault on the examined layouts.
    run_table({
        on("091", catheter_only, catheter_date_invalid),  // date still "00000000"
        on("090", catheter_only, catheter_date_invalid),
        on("011", catheter_only + edits{{"e3g_catheter_date", "20241301"}}, catheter_date_invalid),
        on("090", catheter_only + edits{{"e3g_catheter_date", "20240103"}}, accepted),
        on("091", catheter_only + edits{{"e3g_catheter_date", "20240103"}}, accepted),
        // 012 shares the 091 layout, but its catheter date is not examined.
        on("012", catheter_only, accepted),
        on("012", {{"e3g_catheter_date", "20240103"}}, accepted),
        // No catheter: the date must be "00000000".
        on("091", {{"e3g_catheter_date", "20240103"}}, catheter_date_zeros),
        on("011", {{"e3g_catheter_date", "        "}}, catheter_date_zeros),
        // The 092/013 layout has no single insertion date.
        on("092", catheter_only, accepted),
        on("089", catheter_only, accepted),
        on("U", catheter_only, accepted),
    });
}

// The diary flag is 0 to 1 on every layout here. The day count is examined only on 091 and 092:
// entered without the flag it must be 0, and with the flag it must lie in 0 to 99.
TEST(SectionE, VoidingDiaryAndItsDays) {
    // The rows for 012 and 013 accept the same day counts that 091 and 092 reject.
    run_table({
        on("013", {{"e4_voiding_diary", "2"}}, "오류-[E.배설기능][4.배뇨일지 작성 여부] 0~1 사이 숫자를 입력하시오"),
        on("090", {{"e4_voiding_diary", " "}}, "오류-[E.배설기능][4.배뇨일지 작성 여부] 0~1 사이 숫자를 입력하시오"),
        on("011", {{"e4_voiding_diary", "1"}}, accepted),
        // Days are examined on 091 and 092, not on 012 and 013.
        on("092", {{"e4_voiding_diary_days", "05"}}, diary_days_zero),
        on("091", {{"e4_voiding_diary_days", "05"}}, diary_days_zero),
        on("013", {{"e4_voiding_diary_days", "05"}}, accepted),
        on("012", {{"e4_voiding_diary_days", "05"}}, accepted),
        on("091", {{"e4_voiding_diary", "1"}, {"e4_voiding_diary_days", "12"}}, accepted),
        on("092", {{"e4_voiding_diary", "1"}, {"e4_voiding_diary_days", "99"}}, accepted),
        on("092", {{"e4_voiding_diary", "1"}, {"e4_voiding_diary_days", "00"}}, accepted),
        // The days are read without a digit check: "-1" is the number -1.
        on("092", {{"e4_voiding_diary", "1"}, {"e4_voiding_diary_days", "-1"}}, diary_days_range),
        on("091", {{"e4_voiding_diary", "1"}, {"e4_voiding_diary_days", "-1"}}, diary_days_range),
        on("012", {{"e4_voiding_diary", "1"}, {"e4_voiding_diary_days", "-1"}}, accepted),
        on("091", {{"e4_voiding_diary", "0"}, {"e4_voiding_diary_days", "  "}}, accepted),
    });
}

// When diabetes is marked, a done glucose check needs at least one reading of 1 or more. An
// untested one needs both readings at 000. A done HbA1c needs a value in range and a valid date,
// while an untested one needs zeros.
TEST(SectionF, DiabetesWithBloodSugarAndHbA1c) {
    // The tested sets are complete valid combinations, so each rejection row changes only one of
    // their fields.
    run_table({
        on("091", {{"f1a_diabetes", "2"}}, "오류-[F.질병진단][1.a.당뇨] 0~1 사이 숫자를 입력하시오"),
        // Realistic diabetic records in every layout.
        on("091", diabetic_tested, accepted),
        on("U", diabetic_tested + edits{{"f1a_fasting_glucose", "126"}, {"f1a_postprandial_glucose", "000"}}, accepted),
        on("089", diabetic_untested, accepted),
        on("092", diabetic_tested + edits{{"f1_hba1c", "001"}}, accepted),
        on("013", diabetic_tested + edits{{"f1_hba1c", "999"}}, accepted),
        // The blood sugar test.
        on("090", diabetic_tested + edits{{"f1a_glucose_test_done", " "}},
           "오류-[F.질병진단][1.a.혈당 체크 실시여부] 0~1 사이값을 입력하시오"),
        on("091", diabetic_tested + edits{{"f1a_postprandial_glucose", "000"}},
           "오류-[F.질병진단][1.a.당뇨] 공복시/식후 2시간 혈당중 적어도 하나는 1 이상이어야 합니다."),
        on("089", diabetic_untested + edits{{"f1a_fasting_glucose", "110"}}, glucose_not_zero),
        on("010", diabetic_untested + edits{{"f1a_postprandial_glucose", "180"}}, glucose_not_zero),
        // The HbA1c test.
        on("092", diabetic_tested + edits{{"f1_hba1c_done", " "}},
           "오류-[F.질병진단][1.HbAlc 실시여부] 0~1 사이값을 입력하시오"),
        on("013", diabetic_tested + edits{{"f1_hba1c", "000"}}, hba1c_range),
        on("011", diabetic_tested + edits{{"f1_hba1c_date", "00000000"}}, "오류-[F.질병진단][1.HbAlc 검사일]"),
        on("012", diabetic_untested + edits{{"f1_hba1c", "065"}}, hba1c_not_zero),
        on("090", diabetic_untested + edits{{"f1_hba1c_date", "20240108"}}, hba1c_date_zeros),
        // A blood-sugar fault is reported before an HbA1c fault.
        on("U", diabetic_untested + edits{{"f1a_fasting_glucose", "110"}, {"f1_hba1c_done", "2"}}, glucose_not_zero),
    });
}

// The baseline has no diabetes, so both tests must be blank and their values zero. Any filled one
// is rejected.
TEST(SectionF, NoDiabetesLeavesTheTestsBlank) {
    run_table({
        on("091", {{"f1a_glucose_test_done", "0"}}, "오류-[F.질병진단][1.a.혈당 체크 실시여부] space를 입력하시오"),
        on("U", {{"f1a_fasting_glucose", "110"}}, glucose_not_zero),
        on("089", {{"f1_hba1c_done", "0"}}, "오류-[F.질병진단][1.HbAlc 실시여부] space를 입력하시오"),
        on("092", {{"f1_hba1c", "065"}}, hba1c_not_zero),
        on("010", {{"f1_hba1c_date", "20240108"}}, hba1c_date_zeros),
    });
}

// The item letters and names vary by layout. F.1.v is AIDS on the current and old layouts but the
// none item on the unversioned line, and items w to ab exist only on the current layouts.
TEST(SectionF, DiseasesAndTheItemsAfterU) {
    // Each row sets one disease item outside 0 to 1 and expects that item's own range message.
    run_table({
        on("089", {{"f1c_urinary_tract_infection", "2"}}, "오류-[F.질병진단][1.c.요로감염] 0~1 사이 숫자를 입력하시오"),
        on("U", {{"f1l_myasthenia", "9"}},
           "오류-[F.질병진단][1.l.중증근무력증 및 기타 근신경성 장애] 0~1 사이 숫자를 입력하시오"),
        on("013", {{"f1u_subacute_necrotising_encephalopathy", " "}},
           "오류-[F.질병진단][1.u.아급성 괴사성 뇌병증] 0~1 사이 숫자를 입력하시오"),
        // Current layouts.
        on("090", {{"f1v_aids", "2"}}, aids_range),
        on("092", {{"f1w_dementia", "2"}}, "오류-[F.질병진단][1.w.치매] 0~1 사이 숫자를 입력하시오"),
        on("011", {{"f1aa_asthma", "2"}}, "오류-[F.질병진단][1.aa.천식] 0~1 사이 숫자를 입력하시오"),
        on("012", {{"f1ab_none", "2"}}, "오류-[F.질병진단][1.ab.해당사항 없음] 0~1 사이 숫자를 입력하시오"),
        // Old layouts.
        on("089", {{"f1v_aids", "2"}}, aids_range),
        on("010", {{"f1w_none", "2"}}, "오류-[F.질병진단][1.w.해당사항 없음] 0~1 사이 숫자를 입력하시오"),
        // Unversioned: F.1.v is the none item.
        on("U", {{"f1v_aids", "2"}}, "오류-[F.질병진단][1.v.해당사항 없음] 0~1 사이 숫자를 입력하시오"),
    });
}

// On 089 and 010, marking AIDS with a written date of 20150228 is rejected, while 20150301 passes.
// 090 and 013 accept the February date.
TEST(SectionF, AidsOnOldFormsOnlyFromMarch2015) {
    // The second 089 row uses the February date without AIDS, to show the cutoff applies only to a
    // marked AIDS item.
    run_table({
        on("089", written_feb_2015 + edits{{"f1v_aids", "1"}}, aids_cutoff),
        on("010", written_feb_2015 + edits{{"f1v_aids", "1"}}, aids_cutoff),
        on("089", written_mar_2015 + edits{{"f1v_aids", "1"}}, accepted),
        on("089", written_feb_2015, accepted),
        on("089", {{"f1v_aids", "1"}}, accepted),  // written in 2024
        // The current forms have no cutoff.
        on("090", written_feb_2015 + edits{{"f1v_aids", "1"}}, accepted),
        on("013", written_feb_2015 + edits{{"f1v_aids", "1"}}, accepted),
    });
}

TEST(SectionF, NoneOfTheDiseasesByLayout) {
    // Clearing hypertension with nothing else marked requires the none item to be 1, and marking
    // any other disease requires it to be 0.
    run_table({
        // Current layouts: F.1.ab over a to aa.
        on("090", diabetic_tested + edits{{"f1b_hypertension", "0"}}, accepted),
        on("090", diabetic_tested + edits{{"f1b_hypertension", "0"}, {"f1ab_none", "1"}},
           "오류-[F.질병진단][1.ab.해당사항 없음] 해당사항 없음이 0이어야 합니다."),
        on("091", {{"f1b_hypertension", "0"}}, "오류-[F.질병진단][1.ab.해당사항 없음] 해당사항 없음이 1이어야 합니다."),
        on("091", {{"f1b_hypertension", "0"}, {"f1ab_none", "1"}}, accepted),
        on("012", {{"f1b_hypertension", "0"}, {"f1v_aids", "1"}}, accepted),
        on("092", {{"f1b_hypertension", "0"}, {"f1aa_asthma", "1"}}, accepted),
        on("013", {{"f1x_hyperlipidaemia", "1"}, {"f1ab_none", "1"}},
           "오류-[F.질병진단][1.ab.해당사항 없음] 해당사항 없음이 0이어야 합니다."),
        // Old layouts: F.1.w over a to v.
        on("089", {{"f1w_none", "1"}}, "오류-[F.질병진단][1.w.해당사항 없음] 해당사항 없음이 0이어야 합니다."),
        on("010", {{"f1b_hypertension", "0"}}, "오류-[F.질병진단][1.w.해당사항 없음] 해당사항 없음이 1이어야 합니다."),
        on("010", {{"f1b_hypertension", "0"}, {"f1w_none", "1"}}, accepted),
        on("089", {{"f1b_hypertension", "0"}, {"f1v_aids", "1"}}, accepted),
        // Unversioned: F.1.v over a to u.
        on("U", {{"f1v_aids", "1"}}, "오류-[F.질병진단][1.v.해당사항 없음] 해당사항 없음이 0이어야 합니다."),
        on("U", {{"f1b_hypertension", "0"}}, "오류-[F.질병진단][1.v.해당사항 없음] 해당사항 없음이 1이어야 합니다."),
        on("U", {{"f1b_hypertension", "0"}, {"f1v_aids", "1"}}, accepted),
        on("U", diabetic_untested + edits{{"f1b_hypertension", "0"}}, accepted),
    });
}

// Setting F.2.h to 0 alone is rejected, so the baseline marks no malnutrition item. Marking one,
// as F.2.d does, then needs F.2.h at 0.
TEST(SectionF, Malnutrition) {
    // Each row pins one layout, so the same rule is checked across several versions.
    run_table({
        on("091", {{"f2b_marasmus", "2"}}, "오류-[F.질병진단][2.b.영양성 소모증] 0~1 사이 숫자를 입력하시오"),
        // The range message of F.2.h names item "1.h".
        on("013", {{"f2h_none", "2"}}, "오류-[F.질병진단][1.h.해당사항 없음] 0~1 사이 숫자를 입력하시오"),
        on("U", {{"f2h_none", "0"}}, "오류-[F.질병진단][2.h.해당사항 없음] 해당사항 없음이 1이어야 합니다."),
        on("089", {{"f2d_severe_pem", "1"}}, "오류-[F.질병진단][2.h.해당사항 없음] 해당사항 없음이 0이어야 합니다."),
        on("090", {{"f2d_severe_pem", "1"}, {"f2h_none", "0"}}, accepted),
        on("092", {{"f2g_pem_unspecified", "1"}, {"f2a_kwashiorkor", "1"}, {"f2h_none", "0"}}, accepted),
    });
}

// Four faults on 091, one each in D, E, F.1 and F.2. Repairing them one at a time must report each
// in form order.
TEST(SectionsDToF, FirstFaultInFormOrderIsReported) {
    // Correcting each reported fault reveals the next one, in the order of the form.
    ltc_test::test_line line = baseline("091");
    // set returns the line, which lets the four edits chain.
    line.set("d1_dressing", '9').set("e1_bowel_continence", '9').set("f1a_diabetes", '9').set("f2h_none", '9');
    // Indexed together with fields and fixes. Entry i is the message expected before fields[i] is
    // repaired.
    const char *const expected[] = {
        "오류-[D.신체기능][1.옷벗고 입기] 0,1,2,3,4,8 중에서 값을 입력하시오",
        "오류-[E.배설기능][1.대변조절] 0~3 사이값을 입력하시오",
        "오류-[F.질병진단][1.a.당뇨] 0~1 사이 숫자를 입력하시오",
        "오류-[F.질병진단][1.h.해당사항 없음] 0~1 사이 숫자를 입력하시오",
    };
    // Fields repaired in the same order as the expected messages.
    const char *const fields[] = {"d1_dressing", "e1_bowel_continence", "f1a_diabetes", "f2h_none"};
    // Valid answers: 2 for dressing, 0 for bowel control, 0 for no diabetes (which keeps the
    // baseline's blank tests valid), and 1 for F.2.h with nothing marked.
    const char fixes[] = {'2', '0', '0', '1'};
    // Each pass expects rejection with the next message, then repairs that field.
    for (int i = 0; i < 4; ++i) {
        // group works on the line's current text, so each pass sees the previous repairs.
        const call_result r = group(line.str());
        EXPECT_EQ(r.result, -1);
        // On mismatch the reported message is printed in UTF-8.
        EXPECT_EQ(r.message, cp949(expected[i])) << "got: " << utf8_from_cp949(r.message);
        line.set(fields[i], fixes[i]);
    }
    // With all four repaired the line is back to a valid baseline and must be accepted.
    EXPECT_EQ(group(line.str()).result, 1);
}
