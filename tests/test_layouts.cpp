// The line layouts: what the tables promise about positions and families.
#include "assessment_record.h"
#include "classification.h"
#include "form_versions.h"
#include "line_layouts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

using namespace ltc;

namespace {

const family all_families[] = {family::unversioned, family::f089, family::f090, family::f091, family::f092};

int row_span(const layout_row &row) { return row.width * field_of(row.field).count; }

// The families that record_fields.def marks for each field, read from the
// file itself: "all", or a list of U, 089, 090, 091, 092.
std::map<std::string, std::set<std::string>> marked_families() {
    std::ifstream in(LTC_SOURCE_DIR "/intake/record_fields.def");
    EXPECT_TRUE(in.good());
    const std::regex row(R"(^LTC_[A-Z]+\((\w+)[^)]*\)\s*/\* (.*) \*/)");
    std::map<std::string, std::set<std::string>> result;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        std::set<std::string> fams;
        const std::string marks = m[2];
        if (marks == "all") fams = {"U", "089", "090", "091", "092"};
        for (const char *f : {"U", "089", "090", "091", "092"})
            if (std::regex_search(marks, std::regex(std::string("\\b") + f + "\\b"))) fams.insert(f);
        result[m[1]] = fams;
    }
    return result;
}

} // namespace

TEST(Layouts, FieldsRunWithoutGapToTheLayoutLength) {
    for (family f : all_families) {
        const line_layout &layout = layout_of(f);
        SCOPED_TRACE(layout.label);
        int position = layout.fields_start;
        for (std::size_t i = 0; i < layout.row_count; ++i) {
            EXPECT_EQ(layout.rows[i].start, position) << field_of(layout.rows[i].field).name;
            position = layout.rows[i].start + row_span(layout.rows[i]);
            if (i > 0) {
                EXPECT_LT(layout.rows[i - 1].field, layout.rows[i].field) << "rows follow record order";
            }
        }
        EXPECT_EQ(position, layout.length);
    }
    EXPECT_EQ(layout_of(family::unversioned).fields_start, 0);
    EXPECT_EQ(layout_of(family::f092).length, 534);
}

TEST(Layouts, EachFamilyCarriesExactlyTheFieldsMarkedForIt) {
    const auto marks = marked_families();
    ASSERT_GT(marks.size(), 200u);
    for (family f : all_families) {
        const line_layout &layout = layout_of(f);
        SCOPED_TRACE(layout.label);
        for (std::size_t i = 0; i < field_count; ++i) {
            const auto id = static_cast<field_id>(i);
            const std::string name = field_of(id).name;
            if (name == "form_version" || name == "group_code") continue;  // not layout rows
            ASSERT_TRUE(marks.count(name)) << name;
            EXPECT_EQ(find_row(layout, id) != nullptr, marks.at(name).count(layout.label) == 1) << name;
        }
    }
}

TEST(Layouts, SpotPositions) {
    struct {
        family f;
        const char *field;
        int start, width;
    } cases[] = {
        {family::unversioned, "a8_education_level", 59, 1},
        {family::f089, "f1w_none", 165, 1},
        {family::f090, "k1j2_ventilator_hospital", 344, 1},
        {family::f091, "k1a_iv_medication_days", 335, 2},
        {family::f092, "e3g_catheter_entry_number", 323, 2},
        {family::f092, "sign_nurse_name", 522, 12},
        {family::f090, "h23b1_height", 265, 4},
    };
    for (const auto &c : cases) {
        const layout_row *row = find_row(layout_of(c.f), find_field(c.field));
        ASSERT_NE(row, nullptr) << c.field;
        EXPECT_EQ(row->start, c.start) << c.field;
        EXPECT_EQ(row->width, c.width) << c.field;
    }
}

// Each text a line or a record can start with: the version it names, its
// layout family, rule set and bit, and its label.  A record's form_version
// names a version only when nothing follows the code; a line's first three
// characters choose the layout whatever follows.
TEST(Layouts, VersionCodesChooseTheirFamilyRuleSetAndBit) {
    struct {
        const char *text;
        family line_family;
        std::int32_t rule_set;
        version_set bit;
        const char *label;
    } cases[] = {
        {"089", family::f089, 1, v089, "089"},
        {"010", family::f089, 1, v010, "010"},
        {"090", family::f090, 2, v090, "090"},
        {"011", family::f090, 2, v011, "011"},
        {"091", family::f091, 3, v091, "091"},
        {"012", family::f091, 3, v012, "012"},
        {"092", family::f092, 3, v092, "092"},
        {"013", family::f092, 3, v013, "013"},
        {"093", family::unversioned, 1, v_unversioned, "U"},
        {"009", family::unversioned, 1, v_unversioned, "U"},
        {"123", family::unversioned, 1, v_unversioned, "U"},
        {"190", family::unversioned, 1, v_unversioned, "U"},
        {"0:0", family::unversioned, 1, v_unversioned, "U"},
        {"0/1", family::unversioned, 1, v_unversioned, "U"},
        {"09\xb0", family::unversioned, 1, v_unversioned, "U"},
        {"08", family::unversioned, 1, v_unversioned, "U"},
        {"0", family::unversioned, 1, v_unversioned, "U"},
        {"", family::unversioned, 1, v_unversioned, "U"},
        {"   ", family::unversioned, 1, v_unversioned, "U"},
        {"0902", family::f090, 1, v_unversioned, "U"},
        {"013 ", family::f092, 1, v_unversioned, "U"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(family_of_version(c.text), c.line_family) << c.text;
        EXPECT_EQ(version_of(c.text), c.bit) << c.text;
        EXPECT_EQ(rule_set_of(c.text), c.rule_set) << c.text;
        EXPECT_STREQ(form_version_of_record(c.text).label, c.label) << c.text;
    }
    EXPECT_EQ(family_of_version(nullptr), family::unversioned);
    EXPECT_EQ(version_of(nullptr), v_unversioned);
}
