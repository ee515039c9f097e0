// Whole forms as hospitals send them: variations of the baseline that the
// form rules accept, grouped end to end.
#include "cp949.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <string>

using ltc_test::baseline;
using ltc_test::group;
using ltc_test::test_line;

namespace {

bool is_current(const std::string &v) { return v != "089" && v != "010" && v != "U"; }

// The baseline patient scores 10 ADL points and meets no category: "G",
// which is "A72" on the tiered forms and "A71" on the flat ones.
std::string baseline_group(const std::string &v) { return is_current(v) ? "A71" : "A72"; }

// A follow-up or discharge assessment: the first-assessment items are blank.
void follow_up(test_line &l, char type) {
    l.set("a5_assessment_type", type).set("a7_prior_residence", ' ').set("a8_education_level", ' ');
    if (!is_current(l.version())) return;
    for (const char *f : {"a10a_smoking", "a10b_drinking", "a10c_exercise", "a10d_regular_meals",
                          "a11_ltc_grade_application", "a12a_ltc_grade", "a12b1_day_night_care", "a12b2_home_care",
                          "a12b3_home_nursing", "a12b4_home_bathing", "a12b5_short_term_care",
                          "a12b6_welfare_equipment", "a12b7_facility_admission", "a12b8_other_service",
                          "a13_ltc_service_wish", "a14a_refused", "a14b_no_support_person", "a14c_utility_arrears",
                          "a14d_no_stable_housing", "a14e_cost_hardship", "a14f_transport_difficulty",
                          "a14g_urgent_need"})
        l.set(f, ' ');
}

} // namespace

TEST(RealisticForms, FollowUpAndDischargeAssessments) {
    for (const char *v : ltc_test::all_versions) {
        for (char type : {'2', '3'}) {
            test_line l = baseline(v);
            follow_up(l, type);
            const auto r = group(l.str());
            EXPECT_EQ(r.result, 1) << v << " type " << type << ": " << ltc_test::utf8_from_cp949(r.message);
            EXPECT_EQ(r.code, baseline_group(v)) << v << " type " << type;
        }
    }
}

TEST(RealisticForms, SignaturesWrittenWithSpaces) {
    for (const std::string &v : ltc_test::current_forms) {
        test_line l = baseline(v);
        l.set_name("sign_physician_name", "박 민 수").set_name("sign_nurse_name", " 이 수진");
        const auto r = group(l.str());
        EXPECT_EQ(r.result, 1) << v << ": " << ltc_test::utf8_from_cp949(r.message);
        EXPECT_EQ(r.code, "A71") << v;
    }
}

TEST(RealisticForms, LineEndingsAndTrailingBlanksDoNotChangeTheGroup) {
    for (const char *v : ltc_test::all_versions) {
        const std::string line = baseline(v).str();
        for (const char *end : {"\r\n", "\n", "   \r\n"}) {
            const auto r = group(line + end);
            EXPECT_EQ(r.result, 1) << v;
            EXPECT_EQ(r.code, baseline_group(v)) << v;
        }
    }
}
