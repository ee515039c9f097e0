// The line layouts: what the tables promise about positions and families.
#include "assessment_record.h"
#include "classification.h"
#include "form_versions.h"
#include "line_layouts.h"
#include "framework.h"

#include "form_oracle.h"
#include "ltcgrouper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace ltc;

namespace {

// Lists each layout family once, so the tests below cover every layout.
const family all_families[] = {family::unversioned, family::f089, family::f090, family::f091, family::f092};

// The bytes a row occupies equal its width per element times the field's element count. For
// example, width 2 with a count of 3 spans 6 bytes.
int row_span(const layout_row &row) { return row.width * field_of(row.field).count; }

// The families that record_fields.def marks for each field, read from the
// file itself: "all", or a list of U, 089, 090, 091, 092.
std::map<std::string, std::set<std::string>> marked_families() {
    // LTC_SOURCE_DIR is a string literal that joins with the relative path.
    std::ifstream in(LTC_SOURCE_DIR "/intake/record_fields.def");
    // EXPECT rather than ASSERT, because this function returns a value. An unreadable file yields
    // an empty map, which the caller's size assertion then rejects.
    EXPECT_TRUE(in.good());
    // Group 1 is the first word inside LTC_<CAPITALS>( and group 2 is the text of the trailing
    // block comment. Lines without both are skipped.
    const std::regex row(R"(^LTC_[A-Z]+\((\w+)[^)]*\)\s*/\* (.*) \*/)");
    std::map<std::string, std::set<std::string>> result;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        std::set<std::string> fams;
        const std::string marks = m[2];
        // "all" gives every family. Any other text is searched for each code as a whole word, so
        // "090" is not found inside "0901".
        if (marks == "all") fams = {"U", "089", "090", "091", "092"};
        for (const char *f : {"U", "089", "090", "091", "092"})
            if (std::regex_search(marks, std::regex(std::string("\\b") + f + "\\b"))) fams.insert(f);
        // A name that appears again replaces the earlier entry.
        result[m[1]] = fams;
    }
    return result;
}

} // namespace

// Rows must tile the line: the first starts at fields_start, each next row starts where the
// previous one ended, and the last one ends exactly at the layout length.
TEST(Layouts, FieldsRunWithoutGapToTheLayoutLength) {
    for (family f : all_families) {
        const line_layout &layout = layout_of(f);
        SCOPED_TRACE(layout.label);
        int position = layout.fields_start;
        for (std::size_t i = 0; i < layout.row_count; ++i) {
            EXPECT_EQ(layout.rows[i].start, position) << field_of(layout.rows[i].field).name;
            position = layout.rows[i].start + row_span(layout.rows[i]);
            if (i > 0) {
                // Field ids must rise strictly from row to row, so no field appears twice in a
                // layout.
                EXPECT_LT(layout.rows[i - 1].field, layout.rows[i].field) << "rows follow record order";
            }
        }
        EXPECT_EQ(position, layout.length);
    }
    // The unversioned layout has no version prefix, so its fields start at byte 0.
    EXPECT_EQ(layout_of(family::unversioned).fields_start, 0);
    EXPECT_EQ(layout_of(family::f092).length, 534);
}

// A family has a row for a field exactly when record_fields.def lists the family's label for it.
TEST(Layouts, EachFamilyCarriesExactlyTheFieldsMarkedForIt) {
    const auto marks = marked_families();
    ASSERT_GT(marks.size(), 200u);
    for (family f : all_families) {
        const line_layout &layout = layout_of(f);
        SCOPED_TRACE(layout.label);
        for (std::size_t i = 0; i < field_count; ++i) {
            const auto id = static_cast<field_id>(i);
            const std::string name = field_of(id).name;
            // These two fields have no layout row, so they are left out of the comparison.
            if (name == "form_version" || name == "group_code") continue;  // not layout rows
            ASSERT_TRUE(marks.count(name)) << name;
            EXPECT_EQ(find_row(layout, id) != nullptr, marks.at(name).count(layout.label) == 1) << name;
        }
    }
}

// Pins a start and width per family. sign_nurse_name at 522 with width 12 ends at 534, which is
// the f092 length asserted above.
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
    // Every version of the tests' account of the form, by its code.
    std::size_t place = 0;
    // The i-th form fact owns bit 1<<i, so the order of form_facts fixes the bit numbering.
    for (const ltc_test::form_fact &f : ltc_test::form_facts) {
        // "U" is a label, not line text. The unversioned case is looked up with three spaces
        // instead.
        const char *text = std::string_view(f.version) == "U" ? "   " : f.version;
        SCOPED_TRACE(f.version);
        EXPECT_STREQ(layout_of(family_of_version(text)).label, f.layout);
        EXPECT_EQ(version_of(text), 1u << place++);
        EXPECT_EQ(rule_set_of(text), f.rule_set);
        // A bare version code read as a record's form_version must give back that version's label.
        EXPECT_STREQ(form_version_of_record(text).label, f.version);
    }
    // Any other "0" and two digits is the unversioned line.
    for (int n = 0; n < 100; ++n) {
        // Builds "000" through "099". Every code that is not a known version must fall to the
        // unversioned family, bit and rule set 1.
        const char text[] = {'0', static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), '\0'};
        if (ltc_test::form_fact_of(text) != nullptr) continue;
        EXPECT_EQ(family_of_version(text), family::unversioned) << text;
        EXPECT_EQ(version_of(text), v_unversioned) << text;
        EXPECT_EQ(rule_set_of(text), 1) << text;
    }
    // These are texts that are not a bare known code. "0902" and "013 " take their layout from the
    // first three characters, yet as record text they name no version and read as "U".
    struct {
        const char *text;
        family line_family;
        std::int32_t rule_set;
        version_set bit;
        const char *label;
    } cases[] = {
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
    // A null text is treated like an unversioned line.
    EXPECT_EQ(family_of_version(nullptr), family::unversioned);
    EXPECT_EQ(version_of(nullptr), v_unversioned);
}

// The library's table of form versions, as every program reads it, against
// the tests' own account of the form.
TEST(FormVersions, TheExportedTableIsTheForm) {
    // Exported index i must describe form_facts[i], which is why the count has to match first.
    ASSERT_EQ(ltc_form_version_count(), static_cast<int32_t>(std::size(ltc_test::form_facts)));
    for (int32_t i = 0; i < ltc_form_version_count(); ++i) {
        const ltc_test::form_fact &f = ltc_test::form_facts[i];
        SCOPED_TRACE(f.version);
        ltc_form_version_info v{};
        v.size = sizeof v;
        ASSERT_EQ(ltc_form_version_get(i, &v), 1);
        const bool unversioned = std::string_view(f.version) == "U";
        // The unversioned version has an empty code but keeps "U" as its label.
        EXPECT_STREQ(v.code, unversioned ? "" : f.version);
        EXPECT_STREQ(v.label, f.version);
        EXPECT_STREQ(v.layout, f.layout);
        EXPECT_EQ(v.rule_set, f.rule_set);
        EXPECT_EQ(v.bit, 1u << i);
        // Versioned lines give their first three bytes to the version code.
        EXPECT_EQ(v.fields_start, unversioned ? 0 : 3);
        EXPECT_EQ(v.required_length, f.required_length);
        EXPECT_EQ(v.maximum_length, f.maximum_length);
        // A version is exact when the required and maximum lengths are equal. Otherwise the gap is
        // the signature: required 500 and maximum 512 would give 12 and exact_length 0.
        EXPECT_EQ(v.exact_length, f.required_length == f.maximum_length ? 1 : 0);
        EXPECT_EQ(v.signature_length, f.maximum_length - f.required_length);
        EXPECT_STREQ(v.label_utf8, unversioned ? "구 서식" : f.version);
        EXPECT_STREQ(v.label_en, unversioned ? "unversioned" : f.version);
        // The layout's own length agrees.
        EXPECT_EQ(layout_of(family_of_version(v.code)).length, f.maximum_length);
    }
    ltc_form_version_info v{};
    v.size = sizeof v;
    // An index out of range gives 0, while a null pointer or a wrong size gives -1.
    EXPECT_EQ(ltc_form_version_get(ltc_form_version_count(), &v), 0);
    EXPECT_EQ(ltc_form_version_get(-1, &v), 0);
    EXPECT_EQ(ltc_form_version_get(0, nullptr), -1);
    v.size = sizeof v - 1;
    EXPECT_EQ(ltc_form_version_get(0, &v), -1);
    // The struct was zeroed, so an empty label shows the rejected call wrote nothing.
    EXPECT_EQ(v.label[0], '\0');  // nothing written
}

// The wording of each rule set names its versions as the page and ltcgroup
// have always shown them ("forms 091, 012, 092 and 013"; "서식 090·011의
// 기준"), from the tests' account of the form.
TEST(FormVersions, RuleSetsAreWordedFromTheirVersions) {
    // Groups the version codes by rule set in table order, and records which rule sets also
    // include the unversioned line.
    std::map<int, std::vector<std::string>> codes;
    std::map<int, bool> unversioned;
    for (const ltc_test::form_fact &f : ltc_test::form_facts) {
        if (std::string_view(f.version) == "U")
            unversioned[f.rule_set] = true;
        else
            codes[f.rule_set].emplace_back(f.version);
    }
    // Joins the codes as "forms A", "forms A and B" or "forms A, B and C", then adds ",
    // unversioned line" if that rule set includes it.
    auto english = [&](int r) {
        std::string out = "forms";
        for (std::size_t i = 0; i < codes[r].size(); ++i)
            out += (i == 0 ? " " : i + 1 == codes[r].size() ? " and " : ", ") + codes[r][i];
        return out + (unversioned[r] ? ", unversioned line" : "");
    };
    // Joins the codes with "·", adds "과 구 서식" when the unversioned line belongs to the rule set,
    // and ends with "의 기준".
    auto korean = [&](int r) {
        std::string out = "서식";
        for (std::size_t i = 0; i < codes[r].size(); ++i) out += (i == 0 ? " " : "·") + codes[r][i];
        return out + (unversioned[r] ? "과 구 서식" : "") + "의 기준";
    };
    // As ltcgroup explain and the page wrote them before the table did.
    EXPECT_EQ(english(1), "forms 089 and 010, unversioned line");
    EXPECT_EQ(korean(2), "서식 090·011의 기준");
    for (int32_t i = 0; i < ltc_form_version_count(); ++i) {
        ltc_form_version_info v{};
        v.size = sizeof v;
        ASSERT_EQ(ltc_form_version_get(i, &v), 1);
        SCOPED_TRACE(v.label);
        // Each version's wording must be that of its whole rule set, not of its own code alone.
        EXPECT_EQ(v.rule_set_utf8, korean(v.rule_set));
        EXPECT_EQ(v.rule_set_en, english(v.rule_set));
    }
}

// Each version set the rules name, against the condition it stands for, as
// the tests' account of the form gives it.
TEST(FormVersions, NamedVersionSetsMeetTheirConditions) {
    // Sets bit i for each i-th fact that meets the condition, the same numbering that version_of
    // uses.
    auto set_of = [](auto wanted) {
        version_set set = 0;
        std::size_t place = 0;
        for (const ltc_test::form_fact &f : ltc_test::form_facts) {
            if (wanted(f)) set = static_cast<version_set>(set | (1u << place));
            ++place;
        }
        return set;
    };
    using ltc_test::form_fact;
    using ltc_test::layout_order;
    // layout_order ranks a layout family, so "from 090 on" and "before 091" become integer
    // comparisons.
    const int from_090 = layout_order("090"), from_091 = layout_order("091");
    struct {
        const char *name;
        version_set set;
        version_set expected;
    } sets[] = {
        {"v_all", v_all, set_of([](const form_fact &) { return true; })},
        {"v_old (family 089)", v_old, set_of([](const form_fact &f) { return std::string_view(f.layout) == "089"; })},
        {"v_current (from family 090 on)", v_current, set_of([&](const form_fact &f) { return layout_order(f) >= from_090; })},
        {"v_before_090", v_before_090, set_of([&](const form_fact &f) { return layout_order(f) < from_090; })},
        {"v_family_090", v_family_090, set_of([](const form_fact &f) { return std::string_view(f.layout) == "090"; })},
        {"v_before_091", v_before_091, set_of([&](const form_fact &f) { return layout_order(f) < from_091; })},
        {"v_from_091", v_from_091, set_of([&](const form_fact &f) { return layout_order(f) >= from_091; })},
        {"v_catheter_date", v_catheter_date, set_of([](const form_fact &f) { return f.catheter_date; })},
        {"v_diary_days", v_diary_days, set_of([](const form_fact &f) { return f.diary_days; })},
        {"v_unversioned", v_unversioned, set_of([](const form_fact &f) { return std::string_view(f.version) == "U"; })},
        {"rule set 1", versions_of_rule_set(1), set_of([](const form_fact &f) { return f.rule_set == 1; })},
        {"rule set 2", versions_of_rule_set(2), set_of([](const form_fact &f) { return f.rule_set == 2; })},
        {"rule set 3", versions_of_rule_set(3), set_of([](const form_fact &f) { return f.rule_set == 3; })},
    };
    // Each named constant must equal the set built from its condition.
    for (const auto &s : sets) EXPECT_EQ(s.set, s.expected) << s.name;
}
