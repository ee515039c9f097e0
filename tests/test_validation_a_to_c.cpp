// Validation of form sections A, B and C through the exported function:
// each rule's message for a baseline line with one fault, the branches that
// the form version and earlier answers choose, and the lines that must pass.
#include "cp949.h"
#include "fixture.h"

#include "assessment_record.h"
#include "grouping_call.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using ltc_test::accepted;
using ltc_test::baseline;
using ltc_test::call_result;
using ltc_test::cp949;
using ltc_test::current_forms;
using ltc_test::edits;
using ltc_test::every_version;
using ltc_test::group;
using ltc_test::mutation;
using ltc_test::old_forms;
using ltc_test::test_line;
using ltc_test::utf8_from_cp949;

namespace {

// A field that the version's line does not carry is left out (the old forms
// have no A.10 to A.14 and no C.7): the same edits serve every layout.
std::string if_carried(const std::string &field, const std::string &version) {
    // Builds a fresh baseline line of the version only to ask whether it carries the field. The
    // empty string it returns for an uncarried field is what marks that edit to be left out.
    return test_line(version).carries(field) ? field : std::string();
}

// The baseline of a version with the edits applied in order.
test_line changed(const std::string &version, const edits &changes) {
    // Passing if_carried as the filter lets one edit list name A.10 to A.14 or C.7 fields and
    // still apply to an old form, where those edits are skipped instead of addressing a field the
    // line lacks.
    return ltc_test::mutated(version, changes, if_carried);
}

// Gives one edit per field, all with the same value and in the order of the list. An empty list
// gives no edits.
edits all_set(const std::vector<std::string> &fields, const std::string &value) {
    // Filled by value, so the caller may concatenate the result with other edits using +.
    edits out;
    for (const auto &f : fields) out.push_back({f, value});
    return out;
}

// Parallel to service_labels by index: the loop over services pairs services[i] with
// service_labels[i]. Both hold 8 entries, and their order must match.
const std::vector<std::string> services = {
    "a12b1_day_night_care", "a12b2_home_care",         "a12b3_home_nursing",       "a12b4_home_bathing",
    "a12b5_short_term_care", "a12b6_welfare_equipment", "a12b7_facility_admission", "a12b8_other_service"};
// The exact text each rejection message puts in brackets after "[b.이용서비스]". A changed character
// breaks the comparison for that one service.
const std::vector<std::string> service_labels = {"1 주야간보호", "2 방문요양", "3 방문간호",           "4 방문목욕",
                                                 "5 단기보호",   "6 복지용구 구입 및 대여", "7 시설입소", "8 기타"};
// Six screening items, b to g, parallel by index to screening_labels. A.14.a, the refusal, is kept
// apart because it decides whether these are answered at all.
const std::vector<std::string> screening = {"a14b_no_support_person", "a14c_utility_arrears",
                                            "a14d_no_stable_housing", "a14e_cost_hardship",
                                            "a14f_transport_difficulty", "a14g_urgent_need"};
// Each label is embedded whole, including its letter and punctuation, between the brackets of the
// expected message.
const std::vector<std::string> screening_labels = {
    "b. 식사준비, 간병 등의 도움을 줄 수 있는 사람이 없음",
    "c. 전기수도 등 공과금 미납으로 서비스 중단 고지를 받은 적 있음",
    "d. 안정적으로 거주할 집이 없어 노숙 등을 한 적 있음",
    "e. 병원비, 월세 등 주거비, 난방비 등 비용 지불이 어려운적이 있음",
    "f. 교통수단 부족으로 진료, 복지관 등 외출이 어려웠던 적이 있음",
    "g. 먹을 것이 없거나 학대를 받는 등 긴급하게 도움이 필요한 적이 있음"};
// Four health-habit fields, a to d, paired by index with habit_labels in the rejection loop.
const std::vector<std::string> habits = {"a10a_smoking", "a10b_drinking", "a10c_exercise", "a10d_regular_meals"};
// Embedded as they stand after "[10.건강생활습관]". The first entry is also written out by hand in two
// expected messages elsewhere, so a change here must be matched there.
const std::vector<std::string> habit_labels = {"a.담배를 피우십니까?", "b.술을 자주 마십니까?",
                                               "c.주 4일이상, 한번에 30분 이상 운동을 합니까?",
                                               "d.하루 세끼 식사를 꼬박꼬박 챙겨 먹습니까?"};

// C.1 to C.5.n with their labels and the highest answer each allows.
struct cognition_item {
    // Field name as the edits and the fixture know it.
    std::string field;
    // Text placed after "[C.인지기능]" in the expected message.
    std::string label;
    // Highest allowed answer as a digit character. One above it is the out-of-range test value:
    // for C.4, '1' gives "2", and the message reads " 0~1 사이값을 입력하시오".
    char highest;
};
// 18 items: C.1 to C.4 and the fourteen C.5 items a to n. The loop that builds rejection cases
// turns each into three cases, so the table alone adds 54 rows.
const std::vector<cognition_item> cognition = {
    {"c1_short_term_memory", "1.단기기억력", '2'},
    {"c2_cognitive_skills", "2.인식기술", '3'},
    {"c3_making_understood", "3.이해시키는 능력", '3'},
    {"c4_expression", "4.의사표현", '1'},
    {"c5a_delusions", "5.a.망상", '3'},
    {"c5b_hallucinations", "5.b.환각", '3'},
    {"c5c_agitation", "5.c.초조/공격성", '3'},
    {"c5d_depression", "5.d.우울/낙담", '3'},
    {"c5e_anxiety", "5.e.불안", '3'},
    {"c5f_euphoria", "5.f.들뜬 기분/다행감", '3'},
    {"c5g_apathy", "5.g.무감동/무관심", '3'},
    {"c5h_disinhibition", "5.h.탈억제", '3'},
    {"c5i_irritability", "5.i.과민/불안정", '3'},
    {"c5j_aberrant_motor", "5.j.이상 운동증상 또는 반복적 행동", '3'},
    {"c5k_night_behaviour", "5.k.수면/야간행동", '3'},
    {"c5l_appetite_change", "5.l.식욕/식습관의 변화", '3'},
    {"c5m_care_resistance", "5.m.케어에 대한 저항", '3'},
    {"c5n_wandering", "5.n.배회", '3'},
};

// A later assessment (type 2): A.7, A.8 and A.10 to A.14 left blank.
edits later_assessment(char type = '2') {
    // Blanks A.7, A.8, A.11, A.12.a, A.13 and A.14.a for type 2 or 3. The type defaults to '2'. On
    // old forms the A.11 to A.14 edits are dropped by if_carried, so the same list still gives a
    // valid later assessment there.
    edits c = {{"a5_assessment_type", std::string(1, type)},
               {"a7_prior_residence", " "},
               {"a8_education_level", " "},
               {"a11_ltc_grade_application", " "},
               {"a12a_ltc_grade", " "},
               {"a13_ltc_service_wish", " "},
               {"a14a_refused", " "}};
    // The habit, service and screening blanks are appended after the single fields. Edits are
    // applied in order, so an edit added after the whole list, as in later_assessment('2') +
    // edits{{"a7_prior_residence", "3"}}, overrides the blank set here.
    return c + all_set(habits, " ") + all_set(services, " ") + all_set(screening, " ");
}

// A.11 other than 5: no grade and no services.
edits ungraded(char application) {
    // Leaves A.13 as the baseline has it. The rows show that this is blank: ungraded('2') alone is
    // rejected with the 0~1 message for A.13, while ungraded('1') alone passes. Callers add an
    // A.13 answer when the branch needs one.
    return edits{{"a11_ltc_grade_application", std::string(1, application)}, {"a12a_ltc_grade", " "}} +
           all_set(services, " ");
}

// A refused social screening: its answers blank.
edits screening_refused() { return edits{{"a14a_refused", "1"}} + all_set(screening, " "); }

// A patient in coma: B.2 and section C blank, every test not done.
edits in_coma() {
    // Not-done tests still carry "00" or "0" scores and "00000000" dates, because the coma rows
    // expect the zero-score and zero-date messages when these differ. Only the done flags are
    // blanked.
    edits c = {{"b1_coma", "1"},
               {"b2_delirium", " "},
               {"c6_kmmse_done", " "},
               {"c6_kmmse_score", "00"},
               {"c6_kmmse_date", "00000000"},
               {"c7a_cdr_done", " "},
               {"c7b1_cdr_score", "00"},
               {"c7b2_cdr_date", "00000000"},
               {"c7c_gds_done", " "},
               {"c7d1_gds_score", "0"},
               {"c7d2_gds_date", "00000000"}};
    // One blank per cognition item, 18 in all, appended after the test fields.
    for (const auto &item : cognition) c.push_back({item.field, " "});
    // Returned by value, so each case that appends one more edit works on its own copy.
    return c;
}

// The K-MMSE score is two characters and the GDS score one. Each value must match its field's
// width.
const edits kmmse_not_done = {{"c6_kmmse_done", "0"}, {"c6_kmmse_score", "00"}, {"c6_kmmse_date", "00000000"}};
// The CDR score is two digits. The acceptance rows treat "00" as 0.0 and "99" as 9.9, and the
// rejection row reads "01" as 0.1.
const edits cdr_not_done = {{"c7a_cdr_done", "0"}, {"c7b1_cdr_score", "00"}, {"c7b2_cdr_date", "00000000"}};
const edits gds_not_done = {{"c7c_gds_done", "0"}, {"c7d1_gds_score", "0"}, {"c7d2_gds_date", "00000000"}};

// Pieces of the expected messages. The composed text must equal the reported message exactly, so
// the leading spaces in range_0_1 and blank are part of what is matched.
const std::string section_a = "오류-[A.일반적사항]";
const std::string range_0_1 = " 0~1 사이값을 입력하시오";
const std::string blank = " space를 입력하시오";
const std::string grade_label = "[12.장기요양등급 및 이용 서비스]";
const std::string screening_label = "[14.사회환경 선별조사]";

// Each row gives a case name, the versions it runs on, edits to that version's baseline, and the
// one message the call must report. Every row introduces a single fault into an otherwise valid
// line.
std::vector<mutation> rejections() {
    // Hand-written rows first. The loops below add the per-item cases for habits, services,
    // screening and cognition.
    std::vector<mutation> t = {
        // Identification, dates, type and blood pressure: every record.
        {"institution code with a letter", every_version, {{"a0_institution_code", "1234567x"}},
         "오류-[A.일반적사항][0.요양기관기호] 8자리 숫자를 입력하시오"},
        {"institution code of seven digits", every_version, {{"a0_institution_code", "1234567 "}},
         "오류-[A.일반적사항][0.요양기관기호] 8자리 숫자를 입력하시오"},
        {"patient name of spaces", every_version, {{"a1_patient_name", ""}}, "오류-[A.일반적사항][1.환자성명]"},
        {"resident number of twelve digits", every_version, {{"a2_resident_number", "450315212345 "}},
         "오류-[A.일반적사항][2.주민등록번호] 13자리 숫자를 입력하시오"},
        {"admission in month 13", every_version, {{"a3_admission_date", "20241305"}}, "오류-[A.일반적사항][3.입원일]"},
        {"care start on day 0 after its space is removed", every_version, {{"a4_care_start_date", "2024 010"}},
         "오류-[A.일반적사항][4.요양개시일]"},
        {"assessment type 4", every_version, {{"a5_assessment_type", "4"}},
         "오류-[A.일반적사항][5.평가구분]1~3 사이값을 입력하시오"},
        {"assessment type 0", every_version, {{"a5_assessment_type", "0"}},
         "오류-[A.일반적사항][5.평가구분]1~3 사이값을 입력하시오"},
        {"assessment type blank", every_version, {{"a5_assessment_type", " "}},
         "오류-[A.일반적사항][5.평가구분]1~3 사이값을 입력하시오"},
        {"written date not done", every_version, {{"a6_written_date", "00000000"}}, "오류-[A.일반적사항][6.작성일]"},
        {"admission after the written date", every_version,
         {{"a3_admission_date", "20240111"}, {"a4_care_start_date", "20240111"}},
         "오류-[A.일반적사항] 입원일은 요양개시일,작성일보다 빠르거나 같아야 합니다."},
        {"admission a day after the care start", every_version, {{"a3_admission_date", "20240106"}},
         "오류-[A.일반적사항] 입원일은 요양개시일,작성일보다 빠르거나 같아야 합니다."},
        {"first assessment without prior residence", every_version, {{"a7_prior_residence", " "}},
         "오류-[A.일반적사항][7.입원 직전 있던곳] 1~7 사이값을 입력하시오"},
        {"prior residence 8", every_version, {{"a7_prior_residence", "8"}},
         "오류-[A.일반적사항][7.입원 직전 있던곳] 1~7 사이값을 입력하시오"},
        {"later assessment with prior residence", every_version,
         later_assessment('2') + edits{{"a7_prior_residence", "3"}},
         "오류-[A.일반적사항][7.입원 직전 있던곳] space를 입력하시오"},
        {"education 7", every_version, {{"a8_education_level", "7"}}, "오류-[A.일반적사항][8.교육수준] 1~6 사이값을 입력하시오"},
        {"education 0", every_version, {{"a8_education_level", "0"}}, "오류-[A.일반적사항][8.교육수준] 1~6 사이값을 입력하시오"},
        {"type 3 with education", every_version, later_assessment('3') + edits{{"a8_education_level", "3"}},
         "오류-[A.일반적사항][8.교육수준] space를 입력하시오"},
        {"systolic pressure 0", every_version, {{"a9_systolic_bp", "000"}},
         "오류-[A.일반적사항][9.수축기혈압] 1~ 999 사이 숫자를 입력하시오"},
        {"diastolic pressure 0", every_version, {{"a9_diastolic_bp", "000"}},
         "오류-[A.일반적사항][9.이완기혈압] 1~ 999 사이 숫자를 입력하시오"},

        // Health habits and grade application: current forms only.
        {"later assessment with habits answered", current_forms,
         {{"a5_assessment_type", "2"}, {"a7_prior_residence", " "}, {"a8_education_level", " "}},
         section_a + "[10.건강생활습관][a.담배를 피우십니까?]" + blank},
        {"grade application 7", current_forms, {{"a11_ltc_grade_application", "7"}},
         "오류-[A.일반적사항][11.장기요양등급 및 신청] 1~6 사이값을 입력하시오"},
        {"grade application 9", current_forms, {{"a11_ltc_grade_application", "9"}},
         "오류-[A.일반적사항][11.장기요양등급 및 신청] 1~6 사이값을 입력하시오"},
        {"grade application blank", current_forms, {{"a11_ltc_grade_application", " "}},
         "오류-[A.일반적사항][11.장기요양등급 및 신청] 1~6 사이값을 입력하시오"},
        {"later assessment with grade application", current_forms,
         later_assessment('3') + edits{{"a11_ltc_grade_application", "5"}},
         "오류-[A.일반적사항][11.장기요양등급 및 신청] space를 입력하시오"},

        // Grade and services: A.11 = 5 answers them, other answers leave them blank.
        {"graded without grade", current_forms, {{"a12a_ltc_grade", " "}},
         section_a + grade_label + "[a.등급] 1~6 사이값을 입력하시오"},
        {"grade 7", current_forms, {{"a12a_ltc_grade", "7"}},
         section_a + grade_label + "[a.등급] 1~6 사이값을 입력하시오"},
        {"applying (2) with a grade", current_forms, {{"a11_ltc_grade_application", "2"}},
         section_a + grade_label + "[a.등급]" + blank},
        {"graded with a service wish", current_forms, {{"a13_ltc_service_wish", "0"}},
         "오류-[A.일반적사항][13.장기요양서비스를 받고 싶은 의향] space를 입력하시오"},
        {"applying (2) without a service wish", current_forms, ungraded('2'),
         "오류-[A.일반적사항][13.장기요양서비스를 받고 싶은 의향] 0~1 사이값을 입력하시오"},
        {"turned down (4) with service wish 2", current_forms, ungraded('4') + edits{{"a13_ltc_service_wish", "2"}},
         "오류-[A.일반적사항][13.장기요양서비스를 받고 싶은 의향] 0~1 사이값을 입력하시오"},
        {"not applying (1) with a service wish", current_forms, ungraded('1') + edits{{"a13_ltc_service_wish", "1"}},
         "오류-[A.일반적사항][13.장기요양서비스를 받고 싶은 의향] space를 입력하시오"},
        {"A.11 = 6 with a service wish", current_forms, ungraded('6') + edits{{"a13_ltc_service_wish", "0"}},
         "오류-[A.일반적사항][13.장기요양서비스를 받고 싶은 의향] space를 입력하시오"},

        // Social screening.
        {"screening refusal 2", current_forms, {{"a14a_refused", "2"}},
         section_a + screening_label + "[a. 응답거부]" + range_0_1},
        {"screening refusal blank", current_forms, {{"a14a_refused", " "}},
         section_a + screening_label + "[a. 응답거부]" + range_0_1},
        {"refused screening with answers", current_forms, {{"a14a_refused", "1"}},
         section_a + screening_label + "[" + screening_labels[0] + "]" + blank},
        {"later assessment with screening refusal", current_forms, later_assessment('2') + edits{{"a14a_refused", "0"}},
         section_a + screening_label + "[a. 응답거부]" + blank},

        // Section B and C, not in coma.
        {"coma 2", every_version, {{"b1_coma", "2"}}, "오류-[B.인지기능][1.혼수상태] 0~1 사이값을 입력하시오"},
        {"coma blank", every_version, {{"b1_coma", " "}}, "오류-[B.인지기능][1.혼수상태] 0~1 사이값을 입력하시오"},
        {"delirium 3", every_version, {{"b2_delirium", "3"}}, "오류-[B.인지기능][2.섬망] 0~2 사이값을 입력하시오"},
        {"delirium blank", every_version, {{"b2_delirium", " "}}, "오류-[B.인지기능][2.섬망] 0~2 사이값을 입력하시오"},
        {"K-MMSE done blank", every_version, {{"c6_kmmse_done", " "}},
         "오류-[C.인지기능][6.K-MMSE 실시여부] 0~1 사이값을 입력하시오"},
        {"K-MMSE done without a date", every_version, {{"c6_kmmse_date", "00000000"}}, "오류-[C.인지기능][6.K-MMSE 검사일]"},
        {"K-MMSE done in month 13", every_version, {{"c6_kmmse_date", "20241308"}}, "오류-[C.인지기능][6.K-MMSE 검사일]"},
        {"K-MMSE not done with a score", every_version, kmmse_not_done + edits{{"c6_kmmse_score", "24"}},
         "오류-[C.신체기능][6.K-MMSE] 미실시 경우 점수 0을 입력하시오."},
        {"K-MMSE not done with a date", every_version, kmmse_not_done + edits{{"c6_kmmse_date", "20240108"}},
         "오류-[C.신체기능][6.K-MMSE] 미실시 경우 검사일 \"00000000\"을 입력하시오."},
        {"CDR done 2", current_forms, {{"c7a_cdr_done", "2"}},
         "오류-[C.인지기능][7.치매 척도 검사][a.검사실시여부] 0~1 사이값을 입력하시오"},
        {"CDR done without a date", current_forms, {{"c7b2_cdr_date", "00000000"}},
         "오류-[C.인지기능][7.치매 척도 검사][b.2 검사일]"},
        {"CDR not done with score 0.1", current_forms, cdr_not_done + edits{{"c7b1_cdr_score", "01"}},
         "오류-[C.신체기능][7.치매척도검사][b.1 CDR 검사] 미실시 경우 점수 0을 입력하시오."},
        {"CDR not done with a date", current_forms, cdr_not_done + edits{{"c7b2_cdr_date", "20240108"}},
         "오류-[C.신체기능][7.치매척도검사][b.2 CDR 검사일]  미실시 경우 검사일 \"00000000\"을 입력하시오."},
        {"GDS done blank", current_forms, {{"c7c_gds_done", " "}},
         "오류-[C.인지기능][7.치매 척도 검사][c.검사실시여부] 0~1 사이값을 입력하시오"},
        {"GDS done in month 13", current_forms, {{"c7d2_gds_date", "20241308"}},
         "오류-[C.인지기능][7.치매 척도 검사][d.2 검사일]"},
        {"GDS not done with a score", current_forms, gds_not_done + edits{{"c7d1_gds_score", "4"}},
         "오류-[C.신체기능][7.치매척도검사][d.1 GDS 검사] 미실시 경우 점수 0을 입력하시오."},
        {"GDS not done with a date", current_forms, gds_not_done + edits{{"c7d2_gds_date", "20240108"}},
         "오류-[C.신체기능][7.치매척도검사][d.2 GDS 검사일]  미실시 경우 검사일 \"00000000\"을 입력하시오."},

        // In coma.
        {"coma with delirium answered", every_version, {{"b1_coma", "1"}}, "오류-[B.인지기능][2.섬망] space를 입력하시오"},
        {"coma with K-MMSE done", every_version, in_coma() + edits{{"c6_kmmse_done", "0"}},
         "오류-[C.인지기능][6.K-MMSE 실시여부] space를 입력하시오"},
        {"coma with a K-MMSE score", every_version, in_coma() + edits{{"c6_kmmse_score", "24"}},
         "오류-[C.신체기능][6.K-MMSE] 미실시 경우 점수 0을 입력하시오."},
        {"coma with a K-MMSE date", every_version, in_coma() + edits{{"c6_kmmse_date", "20240108"}},
         "오류-[C.신체기능][6.K-MMSE] 미실시 경우 검사일 \"00000000\"을 입력하시오."},
        {"coma with CDR done", current_forms, in_coma() + edits{{"c7a_cdr_done", "0"}},
         "오류-[C.인지기능][7.치매 척도 검사][a.검사실시여부] space를 입력하시오"},
        {"coma with a CDR score", current_forms, in_coma() + edits{{"c7b1_cdr_score", "10"}},
         "오류-[C.신체기능][7.치매척도검사][b.1 CDR 검사] 미실시 경우 점수 0을 입력하시오."},
        {"coma with a CDR date", current_forms, in_coma() + edits{{"c7b2_cdr_date", "20240108"}},
         "오류-[C.신체기능][7.치매척도검사][b.2 CDR 검사일]  미실시 경우 검사일 \"00000000\"을 입력하시오."},
        {"coma with GDS done", current_forms, in_coma() + edits{{"c7c_gds_done", "1"}},
         "오류-[C.인지기능][7.치매 척도 검사][c.검사실시여부] space를 입력하시오"},
        {"coma with a GDS score", current_forms, in_coma() + edits{{"c7d1_gds_score", "4"}},
         "오류-[C.신체기능][7.치매척도검사][d.1 GDS 검사] 미실시 경우 점수 0을 입력하시오."},
        {"coma with a GDS date", current_forms, in_coma() + edits{{"c7d2_gds_date", "20240108"}},
         "오류-[C.신체기능][7.치매척도검사][d.2 GDS 검사일]  미실시 경우 검사일 \"00000000\"을 입력하시오."},
    };

    // The items that come in rows, one case per item.
    for (std::size_t i = 0; i < habits.size(); ++i) {
        // An answer of 2 lies outside 0 to 1 on a first assessment, where the habits must be
        // answered.
        t.push_back({habits[i] + " 2", current_forms, {{habits[i], "2"}},
                     section_a + "[10.건강생활습관][" + habit_labels[i] + "]" + range_0_1});
        // later_assessment first blanks every habit, then this edit sets one back to "0".
        // Appending after it is what makes that single habit the fault.
        t.push_back({habits[i] + " on a later assessment", current_forms,
                     later_assessment('2') + edits{{habits[i], "0"}},
                     section_a + "[10.건강생활습관][" + habit_labels[i] + "]" + blank});
    }
    // Three cases per service, 24 in all. The first two rely on the baseline being graded (A.11 =
    // 5), where services must be 0 or 1.
    for (std::size_t i = 0; i < services.size(); ++i) {
        // Built once per service so that all three of its messages share the same prefix.
        const std::string label = section_a + grade_label + "[b.이용서비스][" + service_labels[i] + "]";
        // Out of range while graded.
        t.push_back({services[i] + " 2", current_forms, {{services[i], "2"}}, label + range_0_1});
        // Blank while graded is also reported with the range message, not with a separate
        // "required" text.
        t.push_back({services[i] + " blank while graded", current_forms, {{services[i], " "}}, label + range_0_1});
        // With A.11 = 3 the grade and every service are blanked by ungraded. Answering one service
        // with "0" must then ask for a space.
        t.push_back({services[i] + " while not graded (3)", current_forms, ungraded('3') + edits{{services[i], "0"}},
                     label + blank});
    }
    // Four cases per screening item, 24 in all. They cover the refused, out-of-range, blank and
    // later-assessment branches.
    for (std::size_t i = 0; i < screening.size(); ++i) {
        const std::string label = section_a + screening_label + "[" + screening_labels[i] + "]";
        // screening_refused blanks all six items. Setting one back to "0" makes it the only answer
        // in a refused screening.
        t.push_back({screening[i] + " in a refused screening", current_forms,
                     screening_refused() + edits{{screening[i], "0"}}, label + blank});
        // The baseline does not refuse, so its answers must lie in 0 to 1.
        t.push_back({screening[i] + " 2", current_forms, {{screening[i], "2"}}, label + range_0_1});
        t.push_back({screening[i] + " blank", current_forms, {{screening[i], " "}}, label + range_0_1});
        // A type 3 assessment must leave the whole screening blank, including an answer of "0".
        t.push_back({screening[i] + " on a later assessment", current_forms,
                     later_assessment('3') + edits{{screening[i], "0"}}, label + blank});
    }
    // Three cases per cognition item, each run on every version: one above the highest, blank, and
    // answered while in coma.
    for (const auto &item : cognition) {
        // Unlike the A-section rows, these labels carry the item number inside the label text
        // itself.
        const std::string label = "오류-[C.인지기능][" + item.label + "]";
        // The digit one above the highest: '2' plus 1 gives '3', and '3' plus 1 gives '4'.
        const std::string too_high(1, static_cast<char>(item.highest + 1));
        // Appending item.highest, a char, to the string adds that digit, so C.1 reads " 0~2 사이값을
        // 입력하시오".
        t.push_back({item.field + " " + too_high, every_version, {{item.field, too_high}},
                     label + " 0~" + item.highest + " 사이값을 입력하시오"});
        t.push_back({item.field + " blank", every_version, {{item.field, " "}},
                     label + " 0~" + item.highest + " 사이값을 입력하시오"});
        // in_coma blanks all 18 items first, so this "0" is the only cognition answer left on the
        // line.
        t.push_back({item.field + " in coma", every_version, in_coma() + edits{{item.field, "0"}}, label + blank});
    }
    // The table is rebuilt on each call because it is assembled by loops rather than held as a
    // constant.
    return t;
}

// Lines that must be accepted. Each row changes the baseline into another valid combination,
// covering the branches the rejection rows reach from the other side.
const std::vector<mutation> acceptances = {
    {"baseline", every_version, {}, accepted},
    {"later assessment (2)", every_version, later_assessment('2'), accepted},
    {"later assessment (3)", every_version, later_assessment('3'), accepted},
    {"later assessment with the items the line does not carry", old_forms,
     {{"a5_assessment_type", "2"}, {"a7_prior_residence", " "}, {"a8_education_level", " "}}, accepted},
    {"equal admission, care start and written dates", every_version,
     {{"a3_admission_date", "20240110"}, {"a4_care_start_date", "20240110"}, {"a6_written_date", "20240110"}},
     accepted},
    {"blood pressure at its limits", every_version, {{"a9_systolic_bp", "999"}, {"a9_diastolic_bp", "001"}}, accepted},
    {"name with spaces between its syllables", every_version, {{"a1_patient_name", cp949("김 영 희")}}, accepted},
    {"name of twelve bytes", every_version, {{"a1_patient_name", cp949("남궁영희민수")}}, accepted},
    {"applying (2) with a service wish", current_forms, ungraded('2') + edits{{"a13_ltc_service_wish", "1"}}, accepted},
    {"turned down (4) with a service wish", current_forms, ungraded('4') + edits{{"a13_ltc_service_wish", "0"}},
     accepted},
    {"not applying (1), no services, no wish", current_forms, ungraded('1'), accepted},
    {"A.11 = 3, no services, no wish", current_forms, ungraded('3'), accepted},
    {"A.11 = 6, no services, no wish", current_forms, ungraded('6'), accepted},
    {"refused screening", current_forms, screening_refused(), accepted},
    {"in coma", every_version, in_coma(), accepted},
    {"K-MMSE not done", every_version, kmmse_not_done, accepted},
    {"K-MMSE done with score 0", every_version, {{"c6_kmmse_score", "00"}}, accepted},
    {"K-MMSE done with score 99", every_version, {{"c6_kmmse_score", "99"}}, accepted},
    {"CDR done with score 0.0, GDS with 0", current_forms, {{"c7b1_cdr_score", "00"}, {"c7d1_gds_score", "0"}},
     accepted},
    {"CDR done with score 9.9, GDS with 9", current_forms, {{"c7b1_cdr_score", "99"}, {"c7d1_gds_score", "9"}},
     accepted},
    {"CDR and GDS not done", current_forms, cdr_not_done + gds_not_done, accepted},
};

} // namespace

// The if_carried filter lets rows marked every_version name C.7 or A.10 to A.14 fields and still
// run on old forms.
TEST(SectionsAToC, EachFaultGivesItsMessage) { ltc_test::check_mutations(rejections(), if_carried); }

// Same runner as the rejection test. Here each expected outcome is accepted instead of a message.
TEST(SectionsAToC, ConsistentFormsPass) { ltc_test::check_mutations(acceptances, if_carried); }

// Items the older lines and the unversioned line do not carry are not
// examined there: the same answers that a current form must leave blank or
// fill pass on those lines.
TEST(SectionsAToC, OlderFormsSkipItemsTheyDoNotCarry) {
    // A later assessment that blanks A.7 and A.8 but leaves the baseline's habit answers in place.
    const edits habits_kept = {{"a5_assessment_type", "2"}, {"a7_prior_residence", " "}, {"a8_education_level", " "}};
    // Current forms must reject the line with the message for the first habit item, a. This shows
    // that the habit rule is reached there.
    for (const std::string &v : current_forms)
        EXPECT_EQ(group(changed(v, habits_kept).str()).message,
                  cp949("오류-[A.일반적사항][10.건강생활습관][a.담배를 피우십니까?] space를 입력하시오"))
            << v;
    // The same edits on every old form must give result 1, an accepted line.
    for (const std::string &v : old_forms) {
        // changed filters nothing here, because the three edited fields exist on every layout.
        const call_result r = group(changed(v, habits_kept).str());
        // The message is converted to UTF-8 only so that a failure prints readably.
        EXPECT_EQ(r.result, 1) << v << ": " << utf8_from_cp949(r.message);
    }
    // In coma the C.7 fields of an older record hold no answer (zero bytes),
    // which a current form would reject.
    for (const std::string &v : old_forms) {
        // in_coma's C.7 edits are dropped by if_carried on these versions, so the C.7 bytes stay
        // as the old baseline has them.
        const call_result r = group(changed(v, in_coma()).str());
        // Accepted although those bytes would not match what a current form needs in coma.
        EXPECT_EQ(r.result, 1) << v << ": " << utf8_from_cp949(r.message);
    }
}

// Three faults in form order, A.0, A.5 and B.1. Each is repaired in turn to show that the next one
// becomes the reported message.
TEST(SectionsAToC, OnlyTheFirstFaultIsReported) {
    // Run on every version, because all three fields are present on every layout.
    for (const std::string &v : every_version) {
        // A letter in the institution code, assessment type 4 and coma 2 together.
        test_line line = changed(v, {{"a0_institution_code", "1234567x"}, {"a5_assessment_type", "4"}, {"b1_coma", "2"}});
        // Only A.0 is named, even though two later fields also fail.
        EXPECT_EQ(group(line.str()).message, cp949("오류-[A.일반적사항][0.요양기관기호] 8자리 숫자를 입력하시오")) << v;
        // A valid eight-digit code leaves A.5 as the first fault.
        line.set("a0_institution_code", "12345678");
        EXPECT_EQ(group(line.str()).message, cp949("오류-[A.일반적사항][5.평가구분]1~3 사이값을 입력하시오")) << v;
        // Type 1 restores a first assessment, which the baseline's A.7 and A.8 answers already
        // satisfy, so B.1 is next.
        line.set("a5_assessment_type", '1');
        // B.1 coma 2 falls outside 0 to 1.
        EXPECT_EQ(group(line.str()).message, cp949("오류-[B.인지기능][1.혼수상태] 0~1 사이값을 입력하시오")) << v;
    }
}

// The name is stored in the record with its spaces removed, both when the line passes and when a
// later rule rejects it.
TEST(SectionsAToC, NameIsKeptWithoutItsSpaces) {
    // One call object is reused for every version and both checks. Each check reads the record of
    // the call just made.
    auto call = std::make_unique<ltc::grouping_call>();
    for (const std::string &v : every_version) {
        // Spaces between syllables are accepted, as in the acceptance table.
        test_line line = changed(v, {{"a1_patient_name", cp949("김 영 희")}});
        // group_line returns 1 for an accepted line.
        EXPECT_EQ(ltc::group_line(line.c_str(), *call), 1) << v;
        // a1_patient_name is read as a C string. "김 영 희" must come back as "김영희".
        EXPECT_EQ(std::string(call->record.a1_patient_name), cp949("김영희")) << v;

        // Also when a later rule rejects the form.
        line.set("b1_coma", '2');
        // B.1 coma 2 makes the call return -1, after A.1 has already been read.
        EXPECT_EQ(ltc::group_line(line.c_str(), *call), -1) << v;
        // The record still holds the stripped name, so storing the name does not wait for the
        // whole form to pass.
        EXPECT_EQ(std::string(call->record.a1_patient_name), cp949("김영희")) << v;
    }
}

// Collecting every fault: an item that failed is not used to decide which
// rules apply to the items that depend on it.
TEST(SectionsAToC, AFailedAnswerDecidesNothing) {
    // The call object is shared across the versions, like the one in the name test.
    auto call = std::make_unique<ltc::grouping_call>();
    // Storage for up to 16 findings, reused for each version.
    ltc::finding items[16];
    for (const std::string &v : current_forms) {
        // Rebuilt per version, so the count starts again at 0 and findings from the previous
        // version are not kept.
        ltc::finding_list all{items, 16, 0, false};
        // Five fields fail at once: A.5 = 4, a blank A.7 on what would be a first assessment, A.11
        // = 8, B.1 = 2 and C.1 = 9.
        const test_line line = changed(v, {{"a5_assessment_type", "4"},
                                           {"a7_prior_residence", " "},
                                           {"a11_ltc_grade_application", "8"},
                                           {"b1_coma", "2"},
                                           {"c1_short_term_memory", "9"}});
        // With a finding list supplied, the call still returns -1.
        EXPECT_EQ(ltc::group_line(line.c_str(), *call, &all), -1);
        std::vector<ltc::field_id> fields;
        // The second bound keeps the loop inside the 16-slot array even if the count exceeds it.
        for (int i = 0; i < all.count && i < 16; ++i) fields.push_back(all.items[i].field);
        // Only A.5 and B.1 are expected, and in that order. A.7 and A.11 depend on the failed A.5,
        // and C.1 on the failed B.1, so none of them may be reported even though A.11 = 8 and C.1
        // = 9 are above the limits shown in the rejection table.
        EXPECT_EQ(fields, (std::vector<ltc::field_id>{ltc::field_id::a5_assessment_type, ltc::field_id::b1_coma}))
            << v;
    }
}
