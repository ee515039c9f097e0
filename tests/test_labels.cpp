// Korean field labels: every field of every layout has one, they name the
// item the form's messages name, and the structs that carry them grew at
// their end without disturbing a caller that knows only the first version.
#include "cp949.h"
#include "fixture.h"

#include "ltcgrouper.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

using ltc_test::baseline;
using ltc_test::cp949;
using ltc_test::test_line;
using ltc_test::utf8_from_cp949;

namespace {

// Asks ltc_layout_field for field i of the line's layout, counting up from 0, and stops at the
// first call that does not return 1. Each struct is zeroed and sized to the full current struct,
// so the labelled members are filled. The result is in field order and is empty if index 0 already
// fails.
std::vector<ltc_field> walk(const std::string &line) {
    std::vector<ltc_field> fields;
    for (int32_t i = 0;; ++i) {
        ltc_field f{};
        f.size = sizeof f;
        if (ltc_layout_field(line.c_str(), i, &f) != 1) break;
        fields.push_back(f);
    }
    return fields;
}

// The item's name in a label "A.9 수축기혈압": the text after the number.
std::string item_name(const std::string &label) { return label.substr(label.find(' ') + 1); }

std::unique_ptr<ltc_explanation> explain_all(const std::string &line) {
    auto e = std::make_unique<ltc_explanation>();
    // Filling with 0x5a before the call means a string the library never writes shows up as a run
    // of 0x5a bytes rather than as an empty string that would pass an empty-label check.
    std::memset(e.get(), 0x5a, sizeof *e);
    // The size is set after the fill because memset would otherwise overwrite it. The return value
    // of ltc_explain is dropped here, so callers read the outcome from e->result.
    e->size = sizeof *e;
    ltc_explain(line.c_str(), LTC_EXPLAIN_ALL_FINDINGS, e.get());
    return e;
}

} // namespace

// Walks the baseline line of every version and collects the distinct field names across all
// layouts.
TEST(Labels, EveryFieldOfEveryLayoutHasOneInBothEncodings) {
    std::set<std::string> seen;
    for (const char *v : ltc_test::all_versions) {
        for (const ltc_field &f : walk(baseline(v).str())) {
            // A label must be longer than two bytes.
            ASSERT_GT(std::strlen(f.label_utf8), 2u) << v << " " << f.name;
            // A length below the array size means the label's terminator falls inside the array.
            ASSERT_LT(std::strlen(f.label_utf8), sizeof f.label_utf8) << f.name;
            // The CP949 label must equal the CP949 encoding of the UTF-8 label byte for byte.
            EXPECT_EQ(cp949(f.label_utf8), f.label_cp949) << f.name;
            seen.insert(f.name);
        }
    }
    // Names shared by several layouts count once, so this bounds the distinct fields, not the
    // rows.
    EXPECT_GT(seen.size(), 200u);
}

TEST(Labels, NameTheItemAsTheFormDoes) {
    struct row {
        const char *version, *field, *label;
    };
    // Each row gives a version ("U" is the unversioned baseline), a field name and the exact UTF-8
    // label expected. The CP949 label is derived from it.
    const row rows[] = {
        {"091", "form_version", "평가표 버전"},
        {"091", "a9_systolic_bp", "A.9 수축기혈압"},
        {"U", "a9_diastolic_bp", "A.9 이완기혈압"},
        {"090", "a10a_smoking", "A.10.a 담배를 피우십니까?"},
        {"089", "c5a_delusions", "C.5.a 망상"},
        {"092", "c7b1_cdr_score", "C.7.b-1 CDR 점수"},
        {"092", "k1e1_oxygen_saturation", "K.1.e.1 산소포화도"},
        {"091", "k1i1_ventilator_personal", "K.1.i.1 인공호흡기 개인용"},
        {"092", "sign_nurse_name", "작성 서명 간호사 성명"},
    };
    for (const row &r : rows) {
        bool found = false;
        for (const ltc_field &f : walk(baseline(r.version).str())) {
            // Only the matching field is checked. The found flag makes a field missing from that
            // version's layout fail instead of passing with no check run.
            if (std::string(f.name) != r.field) continue;
            found = true;
            EXPECT_STREQ(f.label_utf8, r.label) << r.field;
            EXPECT_EQ(std::string(f.label_cp949), cp949(r.label)) << r.field;
        }
        EXPECT_TRUE(found) << r.version << " " << r.field;
    }
}

// Each rejected line's label names the item its message names: the labels
// and the messages are two sources that must agree.
TEST(Labels, FindingsCarryTheLabelOfTheItemTheirMessageNames) {
    // Each line is a valid baseline with one or more fields set to a value that must be rejected.
    // The last line breaks three fields.
    const std::vector<test_line> lines = {
        baseline("091").set("a9_systolic_bp", "1.2"),
        baseline("089").set("a8_education_level", '9'),
        baseline("092").set("c5a_delusions", '7'),
        baseline("090").set("d1_dressing", '6'),
        baseline("013").set("h1_swallowing", '5'),
        baseline("U").set("e1_bowel_continence", '9'),
        baseline("091").set("a0_institution_code", "1234567X").set("a8_education_level", '9').set("a10a_smoking", '5'),
    };
    for (const test_line &line : lines) {
        const auto e = explain_all(line.str());
        // A result of -1 marks a rejected line. Every line here must be one, or the label checks
        // below would test nothing.
        ASSERT_EQ(e->result, -1) << line.str();
        ASSERT_GT(e->finding_count, 0);
        // The single failure's label must be the first finding's label.
        EXPECT_STREQ(e->failure_label_utf8, e->finding_labels_utf8[0]);
        for (int i = 0; i < e->finding_count; ++i) {
            const std::string label = e->finding_labels_utf8[i];
            ASSERT_FALSE(label.empty()) << e->findings[i].field_name;
            // item_name drops the number before the first space, so "A.9 수축기혈압" gives "수축기혈압", and
            // that text must occur inside the finding's UTF-8 message.
            EXPECT_NE(std::string(e->findings[i].message_utf8).find(item_name(label)), std::string::npos)
                << label << " / " << e->findings[i].message_utf8;
            // The same check runs on the CP949 message, converted to UTF-8 first so the search
            // text matches.
            EXPECT_NE(utf8_from_cp949(e->findings[i].message_cp949).find(item_name(label)), std::string::npos);
        }
    }
    // Several mistakes on one line: one label each, in the order of the form.
    const auto e = explain_all(lines.back().str());
    // The three bad fields must be reported one per finding, in the order A.0, A.8, A.10.a.
    ASSERT_GE(e->finding_count, 3);
    EXPECT_STREQ(e->finding_labels_utf8[0], "A.0 요양기관기호");
    EXPECT_STREQ(e->finding_labels_utf8[1], "A.8 교육수준");
    EXPECT_STREQ(e->finding_labels_utf8[2], "A.10.a 담배를 피우십니까?");
}

TEST(Labels, AnAcceptedLineOrAnUnnamedFailureHasNoLabel) {
    // An accepted line has result 1 and an empty failure label.
    const auto accepted = explain_all(baseline("091").str());
    ASSERT_EQ(accepted->result, 1);
    EXPECT_STREQ(accepted->failure_label_utf8, "");
    const auto empty = explain_all("");
    ASSERT_EQ(empty->result, -1);
    // The empty line must fail. Its label is empty exactly when the failure names no field.
    EXPECT_EQ(std::string(empty->failure_label_utf8).empty(), empty->failure.field_name[0] == '\0');
}

// A caller built with the first version of the structs passes their old
// size: the same results, and not one byte written past that size.
TEST(Labels, ACallerWithTheFirstStructSizesStillWorks) {
    // The old struct sizes are the offsets where the first added member begins.
    constexpr std::size_t old_explanation = offsetof(ltc_explanation, failure_label_utf8);
    constexpr std::size_t old_field = offsetof(ltc_field, label_utf8);
    // These prove the old structs ended right after the findings array and the raw buffer. The
    // labels were therefore appended with no padding, and every old member keeps its offset.
    static_assert(offsetof(ltc_explanation, findings) + LTC_MAX_FINDINGS * sizeof(ltc_finding) == old_explanation);
    static_assert(offsetof(ltc_field, raw) + LTC_FIELD_RAW_SIZE == old_field);

    const std::string lines[] = {baseline("091").str(), baseline("092").set("a9_systolic_bp", "1.2").str(),
                                 baseline("090").set("a8_education_level", '9').set("a10a_smoking", '5').str()};
    for (const std::string &line : lines) {
        const auto current = explain_all(line);
        auto old = std::make_unique<ltc_explanation>();
        // The 0x77 fill marks every byte, so any write past the old size is visible afterwards.
        std::memset(old.get(), 0x77, sizeof *old);
        old->size = old_explanation;
        // The old-size call must return the same result as the full-size call on the same line.
        ASSERT_EQ(ltc_explain(line.c_str(), LTC_EXPLAIN_ALL_FINDINGS, old.get()), current->result);
        EXPECT_EQ(old->size, old_explanation);
        EXPECT_EQ(old->stage, current->stage);
        EXPECT_STREQ(old->group_code, current->group_code);
        EXPECT_STREQ(old->failure.message_utf8, current->failure.message_utf8);
        EXPECT_STREQ(old->failure.field_name, current->failure.field_name);
        EXPECT_EQ(old->finding_count, current->finding_count);
        const auto *bytes = reinterpret_cast<const unsigned char *>(old.get());
        // Every byte from the old size to the end of the struct must still hold 0x77, meaning the
        // library wrote nothing beyond the size it was given.
        for (std::size_t i = old_explanation; i < sizeof *old; ++i) ASSERT_EQ(bytes[i], 0x77) << i;

        const std::vector<ltc_field> fields = walk(line);
        // Each field index is fetched again with the old size and compared by name and raw text
        // against the full-size walk.
        for (int32_t i = 0; i < static_cast<int32_t>(fields.size()); ++i) {
            ltc_field f;
            std::memset(&f, 0x77, sizeof f);
            f.size = old_field;
            ASSERT_EQ(ltc_layout_field(line.c_str(), i, &f), 1);
            EXPECT_STREQ(f.name, fields[static_cast<std::size_t>(i)].name);
            EXPECT_STREQ(f.raw, fields[static_cast<std::size_t>(i)].raw);
            const auto *fb = reinterpret_cast<const unsigned char *>(&f);
            // Nothing may be written at or past the old ltc_field size.
            for (std::size_t k = old_field; k < sizeof f; ++k) ASSERT_EQ(fb[k], 0x77) << k;
        }
    }
    // A size between the two versions is no version's.
    auto between = std::make_unique<ltc_explanation>();
    // One byte past the old size matches neither version. ltc_explain reports this as 0, while
    // ltc_layout_field reports it as -1.
    between->size = static_cast<uint32_t>(old_explanation + 1);
    EXPECT_EQ(ltc_explain(lines[0].c_str(), 0, between.get()), 0);
    ltc_field f{};
    f.size = static_cast<uint32_t>(old_field + 1);
    EXPECT_EQ(ltc_layout_field(lines[0].c_str(), 0, &f), -1);
}
