// Sections I (skin), J (medication), K (special treatments, rehabilitation)
// and the signatures: each rule shown on mutations of the valid baselines.
#include "cp949.h"
#include "fixture.h"

#include "grouping_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using ltc_test::accepted;
using ltc_test::baseline;
using ltc_test::call_result;
using ltc_test::cp949;
using ltc_test::edits;
using ltc_test::every_version;
using ltc_test::group;
using ltc_test::layout_090;
using ltc_test::layout_091;
using ltc_test::mutation;
using ltc_test::old_forms;
using ltc_test::test_line;
using ltc_test::utf8_from_cp949;
using ltc_test::versions;

namespace {

using field_values = std::vector<std::pair<const char *, const char *>>;

// Sections I to K have three layouts: the old forms, 090/011 and 091 on.
const versions before_091 = {"089", "010", "U", "090", "011"};
// J.2 to J.4, the measures of K.1.e and the signatures: the current forms.
const versions &signed_forms = ltc_test::current_forms;

// The none items of I.5 and of K.1 sit in different fields by layout; rows
// name them "i5_none" and "k1_none".
std::string field_for(const std::string &name, const std::string &version) {
    // The layout is read from the version's form facts and compared through layout_order. Any
    // version whose layout orders at or after 091 therefore takes the newer fields without being
    // listed here.
    const bool from_091 = ltc_test::layout_order(ltc_test::form_fact_of(version)->layout) >= ltc_test::layout_order("091");
    // Before 091 the none item of I.5 is the field named i5g_skin_treatment. From 091 on that
    // field is a real treatment, and the none item moves to i5h_none.
    if (name == "i5_none") return from_091 ? "i5h_none" : "i5g_skin_treatment";
    // K.1's none item is l before 091 and k from 091 on, one letter earlier, as the 091 list has
    // ventilator at i and central venous nutrition at j rather than at j and k.
    if (name == "k1_none") return from_091 ? "k1k_none" : "k1l_none";
    return name;
}

// A line that marks a skin treatment / special treatment clears the none
// item of I.5 / K.1 first.
edits skin_treatment(const edits &changes) { return edits{{"i5_none", "0"}} + changes; }
// Both helpers clear the none item ahead of the row's own changes. Marking a treatment while the
// baseline's none item is 1 would otherwise be reported by the none rule instead of the rule under
// test. Rows that test the none rule itself build their edits without these helpers.
edits special_treatment(const edits &changes) { return edits{{"k1_none", "0"}} + changes; }

// Every table here goes through field_for, so rows can name i5_none and k1_none once for all
// layouts.
void run_table(const std::vector<mutation> &rows) { ltc_test::check_mutations(rows, field_for); }

} // namespace

// As in the G and H tests, each baseline must be accepted untouched, since every table below
// changes only a few of its fields and expects a single message.
TEST(ValidationIToK, EveryBaselinePasses) {
    for (const char *v : ltc_test::all_versions) {
        const call_result r = group(baseline(v).str());
        EXPECT_EQ(r.result, 1) << v << ": " << utf8_from_cp949(r.message);
    }
}

// Ulcer counts are two-digit fields accepted up to 99. A new pressure ulcer takes a valid date
// such as 20240107. With no new ulcer the date must be eight zeros, and a date of spaces fails
// too. Problems 4.a to 4.d are 0..1, with 4.e as their none item, which the baselines set.
TEST(ValidationIToK, UlcersAndSkinProblems) {
    // On the old forms a marked open lesion needs at least one site at 1. With no lesion, any
    // nonzero site, even a 2, is reported by the all-zero rule rather than the range rule.
    run_table({
        {"ulcer counts at their limit of 99",
         every_version,
         {{"i1a_pressure_ulcer_stage1", "99"}, {"i1b_pressure_ulcer_stage2", "99"},
          {"i1c_pressure_ulcer_stage3", "99"}, {"i1d_pressure_ulcer_stage4", "99"},
          {"i1a_stasis_ulcer_stage1", "99"}, {"i1b_stasis_ulcer_stage2", "99"},
          {"i1c_stasis_ulcer_stage3", "99"}, {"i1d_stasis_ulcer_stage4", "99"}},
         accepted},
        {"new pressure ulcer with its date", every_version,
         {{"i2_new_pressure_ulcer", "1"}, {"i2_new_ulcer_date", "20240107"}}, accepted},
        {"new pressure ulcer answered 2", every_version, {{"i2_new_pressure_ulcer", "2"}},
         "오류-[I.피부상태][2.새로발생한 욕창-발생 여부] 0~1 사이값을 입력하시오"},
        {"new pressure ulcer left blank", every_version, {{"i2_new_pressure_ulcer", " "}},
         "오류-[I.피부상태][2.새로발생한 욕창-발생 여부] 0~1 사이값을 입력하시오"},
        {"new pressure ulcer without a date", every_version, {{"i2_new_pressure_ulcer", "1"}},
         "오류-[I.피부상태][2.새로발생한 욕창-발생일]"},
        {"new pressure ulcer in month 13", every_version,
         {{"i2_new_pressure_ulcer", "1"}, {"i2_new_ulcer_date", "20241301"}},
         "오류-[I.피부상태][2.새로발생한 욕창-발생일]"},
        {"no new pressure ulcer but a date", every_version, {{"i2_new_ulcer_date", "20240107"}},
         "오류-[I.피부상태][2.새로 발생한 욕창]이 없을 경우 발생일 \"00000000\"을 입력하시오."},
        {"no new pressure ulcer and a blank date", every_version, {{"i2_new_ulcer_date", "        "}},
         "오류-[I.피부상태][2.새로 발생한 욕창]이 없을 경우 발생일 \"00000000\"을 입력하시오."},
        {"ulcer history 2", every_version, {{"i3_ulcer_history", "2"}}, accepted},
        {"ulcer history 3", every_version, {{"i3_ulcer_history", "3"}},
         "오류-[I.피부상태][3.욕창의 과거력] 0~2 사이값을 입력하시오"},
        {"burns answered 2", every_version, {{"i4a_burns", "2"}},
         "오류-[I.피부상태][4.a.2도 이상의 화상] 0~1 사이 숫자를 입력하시오"},
        {"open lesion answered 2", every_version, {{"i4b_open_lesion", "2"}},
         "오류-[I.피부상태][4.b.개방성 피부병변] 0~1 사이 숫자를 입력하시오"},

        // The old_forms forms give the open lesion two sites.
        {"open lesion on the foot", old_forms,
         {{"i4b_open_lesion", "1"}, {"i4b1_open_lesion_foot", "1"}, {"i4e_none", "0"}}, accepted},
        {"open lesion without a site", old_forms, {{"i4b_open_lesion", "1"}, {"i4e_none", "0"}},
         "오류-[I.피부상태][4.b.개방성 피부병변]이 있을 경우 부위값중 적어도 하나는 1이어야 합니다."},
        {"open lesion with foot site 2", old_forms,
         {{"i4b_open_lesion", "1"}, {"i4b1_open_lesion_foot", "2"}, {"i4e_none", "0"}},
         "오류-[I.피부상태][4.b.개방성 피부병변 - 발] 0~1 사이 숫자를 입력하시오"},
        {"open lesion with a blank site elsewhere", old_forms,
         {{"i4b_open_lesion", "1"}, {"i4b1_open_lesion_foot", "1"}, {"i4b2_open_lesion_other", " "},
          {"i4e_none", "0"}},
         "오류-[I.피부상태][4.b.개방성 피부병변 - 발 이외] 0~1 사이 숫자를 입력하시오"},
        {"no open lesion but a foot site", old_forms, {{"i4b1_open_lesion_foot", "1"}},
         "오류-[I.피부상태][4.b.개방성 피부병변]이 없는 경우 부위값은 모두 0이어야 합니다."},
        {"no open lesion and a site elsewhere of 2", old_forms, {{"i4b2_open_lesion_other", "2"}},
         "오류-[I.피부상태][4.b.개방성 피부병변]이 없는 경우 부위값은 모두 0이어야 합니다."},
        // Later forms carry no lesion sites: a lesion alone is complete.
        {"open lesion without sites on later forms", signed_forms,
         {{"i4b_open_lesion", "1"}, {"i4e_none", "0"}}, accepted},

        {"surgical wound answered 2", every_version, {{"i4c_surgical_wound", "2"}},
         "오류-[I.피부상태][4.c.수술 창상] 0~1 사이 숫자를 입력하시오"},
        {"foot infection left blank", every_version, {{"i4d_foot_infection", " "}},
         "오류-[I.피부상태][4.d.발의 감염] 0~1 사이 숫자를 입력하시오"},
        {"skin problems none item answered 2", every_version, {{"i4e_none", "2"}},
         "오류-[I.피부상태][4.e.해당사항 없음] 0~1 사이 숫자를 입력하시오"},
        {"foot infection with the none item set", every_version, {{"i4d_foot_infection", "1"}},
         "오류-[I.피부상태][4.e.해당사항 없음] 해당사항 없음이 0이어야 합니다."},
        {"no skin problem and the none item clear", every_version, {{"i4e_none", "0"}},
         "오류-[I.피부상태][4.e.해당사항 없음] 해당사항 없음이 1이어야 합니다."},
        {"surgical wound and burns", every_version,
         {{"i4a_burns", "1"}, {"i4c_surgical_wound", "1"}, {"i4e_none", "0"}}, accepted},
    });
}

// Dressing items 5.d and 5.e each carry a foot site and an elsewhere site. With the dressing
// marked, both sites are 0..1 and at least one must be 1; without it, any nonzero site fails the
// all-zero rule. The first row marks a stage 2 ulcer count of 01 with history 1 and dresses it
// elsewhere than the foot.
TEST(ValidationIToK, SkinTreatments) {
    // Which field is the none item depends on the layout, so the 5.g and 5.h rows are split
    // between before_091 and layout_091.
    run_table({
        {"stage 2 pressure ulcer dressed elsewhere than the foot", every_version,
         skin_treatment({{"i1b_pressure_ulcer_stage2", "01"},
                         {"i3_ulcer_history", "1"},
                         {"i5a_pressure_relief", "1"},
                         {"i5b_repositioning", "1"},
                         {"i5d_ulcer_dressing", "1"},
                         {"i5d2_ulcer_dressing_other", "1"}}),
         accepted},
        {"dressing other than for ulcers, on the foot", every_version,
         skin_treatment({{"i5e_other_dressing", "1"}, {"i5e1_other_dressing_foot", "1"}}), accepted},
        {"pressure relief answered 2", every_version, {{"i5a_pressure_relief", "2"}},
         "오류-[I.피부상태][5.a.압력을 줄여주는 도구 사용] 0~1 사이 숫자를 입력하시오"},
        {"skin nutrition left blank", every_version, {{"i5c_skin_nutrition", " "}},
         "오류-[I.피부상태][5.c.피부문제를 해결하기 위한 영양이나 수분 공급] 0~1 사이 숫자를 입력하시오"},
        {"ulcer dressing answered 2", every_version, {{"i5d_ulcer_dressing", "2"}},
         "오류-[I.피부상태][5.d.피부궤양 드레싱] 0~1 사이 숫자를 입력하시오"},
        {"ulcer dressing without a site", every_version, {{"i5d_ulcer_dressing", "1"}},
         "오류-[I.피부상태][5.d.피부궤양 드레싱]이 있을 경우 부위값중 적어도 하나는 1이어야 합니다."},
        {"ulcer dressing with foot site 2", every_version,
         {{"i5d_ulcer_dressing", "1"}, {"i5d1_ulcer_dressing_foot", "2"}},
         "오류-[I.피부상태][5.d.피부궤양 드레싱-발] 0~1 사이 숫자를 입력하시오"},
        {"ulcer dressing with site elsewhere 2", every_version,
         {{"i5d_ulcer_dressing", "1"}, {"i5d1_ulcer_dressing_foot", "1"}, {"i5d2_ulcer_dressing_other", "2"}},
         "오류-[I.피부상태][5.d.피부궤양 드레싱-발 이외] 0~1 사이 숫자를 입력하시오"},
        // Without the treatment its sites are not range-checked: any stray
        // value is reported as a site that must be 0.
        {"no ulcer dressing but site elsewhere 2", every_version, {{"i5d2_ulcer_dressing_other", "2"}},
         "오류-[I.피부상태][5.d.피부궤양 드레싱]이 없는 경우 부위값은 모두 0이어야 합니다."},
        {"no ulcer dressing but a foot site", every_version, {{"i5d1_ulcer_dressing_foot", "1"}},
         "오류-[I.피부상태][5.d.피부궤양 드레싱]이 없는 경우 부위값은 모두 0이어야 합니다."},
        {"other dressing left blank", every_version, {{"i5e_other_dressing", " "}},
         "오류-[I.피부상태][5.e.피부궤양 이외의 드레싱] 0~1 사이 숫자를 입력하시오"},
        {"other dressing without a site", every_version, {{"i5e_other_dressing", "1"}},
         "오류-[I.피부상태][5.e.피부궤양 이외의 드레싱]이 있을 경우 부위값중 적어도 하나는 1이어야 합니다."},
        {"other dressing with foot site 2", every_version,
         {{"i5e_other_dressing", "1"}, {"i5e1_other_dressing_foot", "2"}},
         "오류-[I.피부상태][5.e.피부궤양 이외의 드레싱-발] 0~1 사이 숫자를 입력하시오"},
        {"other dressing with a blank site elsewhere", every_version,
         {{"i5e_other_dressing", "1"}, {"i5e1_other_dressing_foot", "1"}, {"i5e2_other_dressing_other", " "}},
         "오류-[I.피부상태][5.e.피부궤양 이외의 드레싱-발 이외] 0~1 사이 숫자를 입력하시오"},
        {"no other dressing but a site elsewhere", every_version, {{"i5e2_other_dressing_other", "1"}},
         "오류-[I.피부상태][5.e.피부궤양 이외의 드레싱]이 없는 경우 부위값은 모두 0이어야 합니다."},
        {"surgical wound care answered 2", every_version, {{"i5f_surgical_wound_care", "2"}},
         "오류-[I.피부상태][5.f.수술창상 치료] 0~1 사이 숫자를 입력하시오"},
        // I.5.g keeps the wording of a none item on every_version form.
        {"item 5.g answered 2", every_version, {{"i5g_skin_treatment", "2"}},
         "오류-[I.피부상태][5.g.해당사항 없음] 0~1 사이 숫자를 입력하시오"},

        // Up to 090/011, 5.g is the none item.
        {"repositioning with 5.g set", before_091, {{"i5b_repositioning", "1"}},
         "오류-[I.피부상태][5.g.해당사항 없음] 해당사항 없음이 0이어야 합니다."},
        {"no skin treatment and 5.g clear", before_091, {{"i5g_skin_treatment", "0"}},
         "오류-[I.피부상태][5.g.해당사항 없음] 해당사항 없음이 1이어야 합니다."},
        // From 091 on, 5.g is a treatment and 5.h the none item.
        {"treatment 5.g alone", layout_091, {{"i5g_skin_treatment", "1"}, {"i5h_none", "0"}}, accepted},
        {"treatment 5.g with 5.h set", layout_091, {{"i5g_skin_treatment", "1"}},
         "오류-[I.피부상태][5.h.해당사항 없음] 해당사항 없음이 0이어야 합니다."},
        {"surgical wound care with 5.h set", layout_091, {{"i5f_surgical_wound_care", "1"}},
         "오류-[I.피부상태][5.h.해당사항 없음] 해당사항 없음이 0이어야 합니다."},
        {"no skin treatment and 5.h clear", layout_091, {{"i5h_none", "0"}},
         "오류-[I.피부상태][5.h.해당사항 없음] 해당사항 없음이 1이어야 합니다."},
        {"item 5.h answered 2", layout_091, {{"i5h_none", "2"}},
         "오류-[I.피부상태][5.h.해당사항 없음] 0~1 사이 숫자를 입력하시오"},
    });
}

// Injections take 0..2 on every version. Items 2 to 4 appear only on the signed forms: behaviour
// and dementia medication are 0..1 and daily medicines 0..4, so four medicines is the top accepted
// value.
TEST(ValidationIToK, Medication) {
    run_table({
        {"injections at most 2", every_version, {{"j1_injections", "2"}}, accepted},
        {"injections answered 3", every_version, {{"j1_injections", "3"}},
         "오류-[J.투약][1.주사제 투여 횟수] 0~2 사이값을 입력하시오"},
        {"behaviour medication given, dementia drugs, four medicines", signed_forms,
         {{"j2_behaviour_medication", "1"}, {"j3_dementia_medication", "1"}, {"j4_daily_medications", "4"}},
         accepted},
        {"behaviour medication answered 2", signed_forms, {{"j2_behaviour_medication", "2"}},
         "오류-[J.투약][2.망각, 환각, 초조공격성, 탈억제, 케어에 대한 저항, 배회에 대한 약물 치료 여부] 0~1 "
         "사이값을 입력하시오"},
        {"dementia drugs left blank", signed_forms, {{"j3_dementia_medication", " "}},
         "오류-[J.투약][3.치매관련 약제 투여 여부] 0~1 사이값을 입력하시오"},
        {"daily medications answered 5", signed_forms, {{"j4_daily_medications", "5"}},
         "오류-[J.투약][4.지난 7일 동안 매일 복용한 의약품 수] 0~4 사이값을 입력하시오"},
    });
}

// Intravenous days appear only on 091 rows, run 0..99, may stay 0 with the medication marked, and
// must be 0 without it. On the signed forms oxygen carries a four-digit saturation with one
// implied decimal ("0895" is 89.5, "9999" is 999.9) and two-digit days. Both may be 0 under oxygen
// and must be 0 without it.
TEST(ValidationIToK, SpecialTreatmentsCommonToAllLayouts) {
    // The old forms accept oxygen with no measures at all, and the respiratory items f to h may be
    // marked together.
    run_table({
        {"intravenous medication", before_091, special_treatment({{"k1a_iv_medication", "1"}}), accepted},
        {"intravenous medication on 5 days", layout_091,
         special_treatment({{"k1a_iv_medication", "1"}, {"k1a_iv_medication_days", "05"}}), accepted},
        {"intravenous medication with 0 days", layout_091, special_treatment({{"k1a_iv_medication", "1"}}),
         accepted},
        {"intravenous medication on -1 days", layout_091,
         special_treatment({{"k1a_iv_medication", "1"}, {"k1a_iv_medication_days", "-1"}}),
         "오류-[K.특수처치 및 전문재활치료][1.a.정맥주사에 의한 투약 일수] 0~99 사이 숫자를 입력하시오"},
        {"oxygen without measurements", old_forms, special_treatment({{"k1e_oxygen_therapy", "1"}}), accepted},
        {"oxygen at saturation 89.5 on 7 days", signed_forms,
         special_treatment(
             {{"k1e_oxygen_therapy", "1"}, {"k1e1_oxygen_saturation", "0895"}, {"k1e2_oxygen_days", "07"}}),
         accepted},
        {"oxygen at the saturation limit 999.9", signed_forms,
         special_treatment(
             {{"k1e_oxygen_therapy", "1"}, {"k1e1_oxygen_saturation", "9999"}, {"k1e2_oxygen_days", "99"}}),
         accepted},
        {"oxygen at saturation 0 on 0 days", signed_forms, special_treatment({{"k1e_oxygen_therapy", "1"}}),
         accepted},
        {"nebuliser, suction and tracheostomy care", every_version,
         special_treatment({{"k1f_nebulizer", "1"}, {"k1g_suctioning", "1"}, {"k1h_tracheostomy_care", "1"}}),
         accepted},
        {"intravenous medication answered 2", every_version, {{"k1a_iv_medication", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.a.정맥주사에 의한 투약] 0~1 사이 숫자를 입력하시오"},
        {"days of intravenous medication without it", layout_091, {{"k1a_iv_medication_days", "03"}},
         "오류-[K.특수처치 및 전문재활치료][1.a.정맥주사에 의한 투약 일수] 정맥주사에 의한 투약을 체크하지 "
         "않았을 경우 0을 입력하시오"},
        {"urinary ostomy care answered 2", every_version, {{"k1b_urinary_ostomy_care", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.b.배뇨관련 루 관리] 0~1 사이 숫자를 입력하시오"},
        {"bowel ostomy care left blank", every_version, {{"k1c_bowel_ostomy_care", " "}},
         "오류-[K.특수처치 및 전문재활치료][1.c.배변관련 루 관리] 0~1 사이 숫자를 입력하시오"},
        {"feeding ostomy care answered 2", every_version, {{"k1d_feeding_ostomy_care", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.d.영양관련 루 관리] 0~1 사이 숫자를 입력하시오"},
        {"oxygen answered 2", every_version, {{"k1e_oxygen_therapy", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.e.산소요법] 0~1 사이 숫자를 입력하시오"},
        {"saturation without oxygen", signed_forms, {{"k1e1_oxygen_saturation", "0001"}},
         "오류-[K.특수처치 및 전문재활치료][1.e.산소요법][1.산소포화도] 산소요법을 체크하지 않았을 경우 0을 "
         "입력하시오."},
        {"oxygen days without oxygen", signed_forms, {{"k1e2_oxygen_days", "05"}},
         "오류-[K.특수처치 및 전문재활치료][1.e.산소요법][2.산소투여일수] 산소요법을 체크하지 않았을 경우 0을 "
         "입력하시오."},
        {"nebuliser answered 2", every_version, {{"k1f_nebulizer", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.f.네블라이저 요법] 0~1 사이 숫자를 입력하시오"},
        {"suction answered 2", every_version, {{"k1g_suctioning", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.g.흡인] 0~1 사이 숫자를 입력하시오"},
        {"tracheostomy care left blank", every_version, {{"k1h_tracheostomy_care", " "}},
         "오류-[K.특수처치 및 전문재활치료][1.h.기관절개관 관리] 0~1 사이 숫자를 입력하시오"},
    });
}

// Up to 090/011, K.1 has transfusion at i, ventilator at j, central venous nutrition at k and the
// none item at l. Only 090 gives the ventilator personal and hospital sites, with the rule that a
// marked ventilator needs one site at 1. The old forms accept a ventilator alone.
TEST(ValidationIToK, SpecialTreatmentsUpTo090) {
    run_table({
        {"transfusion", before_091, special_treatment({{"k1i_transfusion", "1"}}), accepted},
        {"ventilator without sites", old_forms, special_treatment({{"k1j_ventilator", "1"}}), accepted},
        {"hospital ventilator", layout_090,
         special_treatment({{"k1j_ventilator", "1"}, {"k1j2_ventilator_hospital", "1"}}), accepted},
        {"ventilator without a site", layout_090, special_treatment({{"k1j_ventilator", "1"}}),
         "오류-[K.특수처치 및 전문재활치료][1.인공호흡기]가 있을 경우 부위값중 적어도 하나는 1이어야 합니다."},
        {"central venous nutrition", before_091, special_treatment({{"k1k_central_parenteral_nutrition", "1"}}),
         accepted},
        {"transfusion answered 2", before_091, {{"k1i_transfusion", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.i.수혈] 0~1 사이 숫자를 입력하시오"},
        {"ventilator answered 2", before_091, {{"k1j_ventilator", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.j.인공호흡기] 0~1 사이 숫자를 입력하시오"},
        {"ventilator with personal site 2", layout_090, {{"k1j_ventilator", "1"}, {"k1j1_ventilator_personal", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.j.인공호흡기][1.개인용] 0~1 사이 숫자를 입력하시오"},
        {"ventilator with a blank hospital site", layout_090,
         {{"k1j_ventilator", "1"}, {"k1j1_ventilator_personal", "1"}, {"k1j2_ventilator_hospital", " "}},
         "오류-[K.특수처치 및 전문재활치료][1.j.인공호흡기][2.병원용] 0~1 사이 숫자를 입력하시오"},
        {"no ventilator but a hospital site", layout_090, {{"k1j2_ventilator_hospital", "1"}},
         "오류-[K.특수처치 및 전문재활치료][1.인공호흡기]가 없는 경우 부위값은 모두 0이어야 합니다."},
        {"central venous nutrition answered 2", before_091, {{"k1k_central_parenteral_nutrition", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.k.중심정맥영양] 0~1 사이 숫자를 입력하시오"},
        {"none item 1.l answered 2", before_091, {{"k1l_none", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.l.해당사항없음] 0~1 사이 숫자를 입력하시오"},
        {"transfusion with 1.l set", before_091, {{"k1i_transfusion", "1"}},
         "오류-[K.특수처치 및 전문재활치료][1.l.해당사항 없음] 해당사항 없음이 0이어야 합니다."},
        {"intravenous medication with 1.l set", before_091, {{"k1a_iv_medication", "1"}},
         "오류-[K.특수처치 및 전문재활치료][1.l.해당사항 없음] 해당사항 없음이 0이어야 합니다."},
        {"no special treatment and 1.l clear", before_091, {{"k1l_none", "0"}},
         "오류-[K.특수처치 및 전문재활치료][1.l.해당사항 없음] 해당사항 없음이 1이어야 합니다."},
    });
}

// From 091 the ventilator sits at i with its two sites, central venous nutrition at j and the none
// item at k. A site marked without the ventilator fails the all-zero rule, whichever site it is.
TEST(ValidationIToK, SpecialTreatmentsFrom091) {
    // The oxygen row gives valid measures, so only the none item, left at 1, is reported.
    run_table({
        {"personal ventilator", layout_091,
         special_treatment({{"k1i_ventilator", "1"}, {"k1i1_ventilator_personal", "1"}}), accepted},
        {"ventilator at both sites", layout_091,
         special_treatment(
             {{"k1i_ventilator", "1"}, {"k1i1_ventilator_personal", "1"}, {"k1i2_ventilator_hospital", "1"}}),
         accepted},
        {"ventilator without a site", layout_091, special_treatment({{"k1i_ventilator", "1"}}),
         "오류-[K.특수처치 및 전문재활치료][1.인공호흡기]가 있을 경우 부위값중 적어도 하나는 1이어야 합니다."},
        {"central venous nutrition", layout_091, special_treatment({{"k1j_central_parenteral_nutrition", "1"}}),
         accepted},
        {"ventilator answered 2", layout_091, {{"k1i_ventilator", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.i.인공호흡기] 0~1 사이 숫자를 입력하시오"},
        {"ventilator with personal site 2", layout_091, {{"k1i_ventilator", "1"}, {"k1i1_ventilator_personal", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.i.인공호흡기][1.개인용] 0~1 사이 숫자를 입력하시오"},
        {"ventilator with hospital site 2", layout_091,
         {{"k1i_ventilator", "1"}, {"k1i1_ventilator_personal", "1"}, {"k1i2_ventilator_hospital", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.i.인공호흡기][2.병원용] 0~1 사이 숫자를 입력하시오"},
        {"no ventilator but a hospital site", layout_091, {{"k1i2_ventilator_hospital", "1"}},
         "오류-[K.특수처치 및 전문재활치료][1.인공호흡기]가 없는 경우 부위값은 모두 0이어야 합니다."},
        {"no ventilator but a personal site", layout_091, {{"k1i1_ventilator_personal", "1"}},
         "오류-[K.특수처치 및 전문재활치료][1.인공호흡기]가 없는 경우 부위값은 모두 0이어야 합니다."},
        {"central venous nutrition answered 2", layout_091, {{"k1j_central_parenteral_nutrition", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.j.중심정맥영양] 0~1 사이 숫자를 입력하시오"},
        {"none item 1.k answered 2", layout_091, {{"k1k_none", "2"}},
         "오류-[K.특수처치 및 전문재활치료][1.k.해당사항없음] 0~1 사이 숫자를 입력하시오"},
        {"central venous nutrition with 1.k set", layout_091, {{"k1j_central_parenteral_nutrition", "1"}},
         "오류-[K.특수처치 및 전문재활치료][1.k.해당사항 없음] 해당사항 없음이 0이어야 합니다."},
        {"oxygen with 1.k set", layout_091,
         {{"k1e_oxygen_therapy", "1"}, {"k1e1_oxygen_saturation", "0920"}, {"k1e2_oxygen_days", "03"}},
         "오류-[K.특수처치 및 전문재활치료][1.k.해당사항 없음] 해당사항 없음이 0이어야 합니다."},
        {"no special treatment and 1.k clear", layout_091, {{"k1k_none", "0"}},
         "오류-[K.특수처치 및 전문재활치료][1.k.해당사항 없음] 해당사항 없음이 1이어야 합니다."},
    });
}

// Rehabilitation days are one digit, 0..7. A name of spaces alone counts as missing, the
// physician's name is judged before the nurse's, and spaces inside or around a name are accepted.
TEST(ValidationIToK, RehabilitationAndSignatures) {
    run_table({
        {"rehabilitation on 7 days", every_version, {{"k2_rehab_days", "7"}}, accepted},
        {"rehabilitation on 8 days", every_version, {{"k2_rehab_days", "8"}},
         "오류-[K.특수처치 및 전문재활치료][2.전문재활치료 실시일수] 0~7 사이 숫자를 입력하시오"},
        {"rehabilitation on 9 days", every_version, {{"k2_rehab_days", "9"}},
         "오류-[K.특수처치 및 전문재활치료][2.전문재활치료 실시일수] 0~7 사이 숫자를 입력하시오"},
        {"physician's name of spaces", signed_forms, {{"sign_physician_name", "            "}},
         "오류-[작성][서명] 의사 성명을 입력하시오"},
        {"both names of spaces", signed_forms,
         {{"sign_physician_name", "            "}, {"sign_nurse_name", "            "}},
         "오류-[작성][서명] 의사 성명을 입력하시오"},
        {"nurse's name of spaces", signed_forms, {{"sign_nurse_name", "            "}},
         "오류-[작성][서명] 간호사 성명을 입력하시오"},
        {"names with inner and outer spaces", signed_forms,
         {{"sign_physician_name", " P  ark  "}, {"sign_nurse_name", "  L e e"}}, accepted},
    });
    // Korean names with spaces between their syllables.
    for (const std::string &v : signed_forms) {
        // Each signed-form baseline gets names with spaces between syllables, one of them with a
        // leading space, and must still be accepted.
        test_line line = baseline(v);
        line.set_name("sign_physician_name", "박 민 수");
        line.set_name("sign_nurse_name", " 이수 진");
        const call_result r = group(line.str());
        EXPECT_EQ(r.result, 1) << v << ": " << utf8_from_cp949(r.message);
    }
    // A form cut before its signature block has no names.
    for (const std::string &v : signed_forms) {
        test_line line = baseline(v);
        // Cutting the line at the physician name's offset drops the whole signature block. The
        // call then fails on the physician name, the first signature check.
        line.truncate(static_cast<std::size_t>(line.position("sign_physician_name")));
        const call_result r = group(line.str());
        EXPECT_EQ(r.result, -1) << v;
        // The expected message is converted to CP949, because the call returns its message in that
        // encoding.
        EXPECT_EQ(r.message, cp949("오류-[작성][서명] 의사 성명을 입력하시오")) << v;
    }
}

namespace {

// Runs one call through the stages and keeps its buffers, for what the
// exported function does not show: the record after validation and the
// findings of the collecting mode.
struct inspected {
    // The grouping_call holds the record that validation filled in, which the tests below read
    // after the call.
    std::unique_ptr<ltc::grouping_call> call = std::make_unique<ltc::grouping_call>();
    // Room for up to 16 findings in the collecting mode.
    ltc::finding items[16]{};
    // The list points into items of the same object and starts with a count of 0. An inspected
    // must therefore stay where it was built: a copy's list would still aim at the old array.
    // Returning it through a unique_ptr keeps that pointer valid.
    ltc::finding_list all{items, 16, 0, false};
    // Holds what group_line returned; the tests compare it with 1 for accepted and -1 for
    // rejected.
    int result = 0;
};

std::unique_ptr<inspected> inspect(const test_line &line, bool collect) {
    auto out = std::make_unique<inspected>();
    // Only the collecting mode passes the finding list. With collect false, a null list is passed
    // and only result and record matter.
    out->result = ltc::group_line(line.c_str(), *out->call, collect ? &out->all : nullptr);
    return out;
}

// The bytes of one record field (a text up to its NUL).
std::string field_bytes(const ltc::assessment_record &record, ltc::field_id id) {
    // Looks up the field's offset and kind, then cuts from the record a byte string of the size
    // that kind occupies.
    const ltc::field_info &info = ltc::field_of(id);
    const char *at = reinterpret_cast<const char *>(&record) + info.offset;
    switch (info.kind) {
    // A text field is read up to its NUL, so bytes after it do not take part in the comparison.
    case ltc::field_kind::text: return std::string(at);
    case ltc::field_kind::code: return std::string(at, 1);
    // Integers and decimals are taken as raw bytes, so two decimals compare equal only when their
    // bit patterns match.
    case ltc::field_kind::integer: return std::string(at, sizeof(std::int32_t));
    case ltc::field_kind::decimal: return std::string(at, sizeof(float));
    // An entries field is count entries of width bytes plus one more byte each; for a count of 3
    // and a width of 8 that is 27 bytes.
    case ltc::field_kind::entries: return std::string(at, static_cast<std::size_t>(info.count) * (info.width + 1u));
    }
    // Reached only for a kind outside the switch; such a field then compares as empty.
    return {};
}

} // namespace

// Two baselines differ only in the spacing of the names. After validation the spaced one must hold
// the names without spaces, and every other field must match the plain one byte for byte.
TEST(ValidationIToK, SignatureNamesAreStoredWithoutSpacesAndNothingElseChanges) {
    for (const std::string &v : signed_forms) {
        test_line line = baseline(v);
        line.set_name("sign_physician_name", " 박 민수 ");
        line.set_name("sign_nurse_name", "이 수 진");

        // The same form written without the spaces gives the same record.
        test_line shortened = baseline(v);
        shortened.set_name("sign_physician_name", "박민수");
        shortened.set_name("sign_nurse_name", "이수진");

        // Both calls run without collecting. They must both be accepted before their records are
        // worth comparing, and an ASSERT failure ends the whole test, not just this version.
        const auto spaced = inspect(line, false);
        const auto plain = inspect(shortened, false);
        ASSERT_EQ(spaced->result, 1) << v;
        ASSERT_EQ(plain->result, 1) << v;
        // The record holds the names in CP949, so the expected text is converted before comparing.
        EXPECT_EQ(std::string(spaced->call->record.sign_physician_name), cp949("박민수")) << v;
        EXPECT_EQ(std::string(spaced->call->record.sign_nurse_name), cp949("이수진")) << v;
        // Walks every field id by index and skips only the two names, so any other field the space
        // removal touched is reported by its name.
        for (std::size_t i = 0; i < ltc::field_count; ++i) {
            const auto id = static_cast<ltc::field_id>(i);
            if (id == ltc::field_id::sign_physician_name || id == ltc::field_id::sign_nurse_name) continue;
            EXPECT_EQ(field_bytes(spaced->call->record, id), field_bytes(plain->call->record, id))
                << v << " " << ltc::field_of(id).name;
        }
    }
    // The nurse's name loses its spaces even when the physician's is missing.
    test_line line = baseline("091");
    // set writes twelve raw spaces, leaving the physician name missing so that the line is
    // rejected.
    line.set("sign_physician_name", "            ");
    line.set_name("sign_nurse_name", "이 수 진");
    const auto r = inspect(line, false);
    EXPECT_EQ(r->result, -1);
    // The nurse name in the record is still compacted, although the call returns -1 on the
    // physician name.
    EXPECT_EQ(std::string(r->call->record.sign_nurse_name), cp949("이수진"));
}

// In the collecting mode every independent fault is listed. A rule that rests on an answer which
// failed its own range is not judged, and only that answer is reported. Each case writes raw
// values, expects -1 and compares the field ids of the findings in order.
TEST(ValidationIToK, AFailedAnswerHidesTheRulesThatDependOnIt) {
    struct {
        const char *version;
        field_values values;
        // In the 089 case the site 9 and the none item 0 would each fault on their own, and so
        // would the hospital site and none 0 in the 013 case, yet only the failed answer is
        // listed. The 092 case lists both names, whereas the single-message rows report only the
        // physician's.
        std::vector<ltc::field_id> reported;
    } cases[] = {
        // The dressing answer is wrong: its sites and the none item of I.5
        // are not judged on it.
        {"090",
         {{"i5d_ulcer_dressing", "7"}, {"i5d1_ulcer_dressing_foot", "5"}},
         {ltc::field_id::i5d_ulcer_dressing}},
        {"091",
         {{"k1e_oxygen_therapy", "x"}, {"k1e1_oxygen_saturation", "0500"}, {"k1e2_oxygen_days", "04"}},
         {ltc::field_id::k1e_oxygen_therapy}},
        {"089",
         {{"i4b_open_lesion", " "}, {"i4b1_open_lesion_foot", "9"}, {"i4e_none", "0"}},
         {ltc::field_id::i4b_open_lesion}},
        {"013",
         {{"k1i_ventilator", "2"}, {"k1i2_ventilator_hospital", "1"}, {"k1k_none", "0"}},
         {ltc::field_id::k1i_ventilator}},
        // Independent faults are all reported, in the order of the form.
        {"092",
         {{"i3_ulcer_history", "5"}, {"j4_daily_medications", "9"}, {"k2_rehab_days", "8"},
          {"sign_physician_name", "            "}, {"sign_nurse_name", "            "}},
         {ltc::field_id::i3_ulcer_history, ltc::field_id::j4_daily_medications, ltc::field_id::k2_rehab_days,
          ltc::field_id::sign_physician_name, ltc::field_id::sign_nurse_name}},
    };
    for (const auto &c : cases) {
        test_line line = baseline(c.version);
        // Values are written with set, so codes such as "x" and the twelve spaces reach the line
        // as given.
        for (const auto &[field, value] : c.values) line.set(field, value);
        const auto r = inspect(line, true);
        EXPECT_EQ(r->result, -1) << c.version;
        std::vector<ltc::field_id> got;
        // Only the first count items were filled. The field id of each finding is gathered for
        // comparison with the expected list.
        for (int i = 0; i < r->all.count; ++i) got.push_back(r->items[i].field);
        // On failure the output names the version and the first field the case changed.
        EXPECT_EQ(got, c.reported) << c.version << " " << c.values.front().first;
    }
}
