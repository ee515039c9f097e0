// The explaining entry points: the same result as kx_cf_getcode12, the
// failing item's place on the line, classification values, the field walk,
// the struct size contract and the collecting of every finding.
#include "cp949.h"
#include "fixture.h"

#include "ltcgrouper.h"

#include "assessment_record.h"
#include "messages.h"
#include "messages_intake.h"
#include "messages_sections_i_to_k.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using ltc_test::baseline;
using ltc_test::call_result;
using ltc_test::cp949;
using ltc_test::group;
using ltc_test::test_line;
using ltc_test::utf8_from_cp949;

namespace {

// The expected text for a length that matches no version's layout, trailing blank included. Tests
// compare it to message_utf8 as it stands and to message_cp949 after cp949() converts it.
const char *const version_message = "오류-[서식버전] 버전과 데이터길이가 일치하지 않습니다. ";
const char *const systolic_digits = "오류-[A.일반적사항][9.수축기혈압] 001~999 사이 숫자를 입력하시오";
const char *const diastolic_digits = "오류-[A.일반적사항][9.이완기혈압] 001~999 사이 숫자를 입력하시오";

// Fills the whole struct with one byte before the call, so any member the library leaves unwritten
// shows that byte instead of a zero that would pass. size is set after the fill, since ltc_explain
// refuses a struct whose size is too small. Every call made through here also checks that the
// return value and the result member agree.
std::unique_ptr<ltc_explanation> explain(const std::string &line, uint32_t options = 0) {
    auto e = std::make_unique<ltc_explanation>();
    std::memset(e.get(), 0x5a, sizeof *e);  // nothing may be left over from the caller's bytes
    e->size = sizeof *e;
    const int32_t r = ltc_explain(line.c_str(), options, e.get());
    EXPECT_EQ(r, e->result);
    return e;
}

// The layout a version code's line has: the two codes of a pair share one
// (the tests' account of the form, form_oracle.h).
std::string layout_label(const std::string &version) {
    // A version the fixture's form account does not know has a null fact, and then the version
    // code itself stands as the label.
    const ltc_test::form_fact *fact = ltc_test::form_fact_of(version);
    return fact == nullptr ? version : fact->layout;
}

// Takes all three bytes, NULs included: an accepted code "A1" compares as "A1" followed by one
// NUL, which is why the plain call's code is padded with NULs before the comparison.
std::string code_of(const ltc_explanation &e) { return std::string(e.group_code, 3); }

// Lines of every kind: accepted baselines, parsing failures, line ends.
std::vector<std::string> assorted_lines() {
    // Each version adds seven lines: its baseline, the same with CRLF, a systolic value with a
    // point, a diastolic value with a letter O, the baseline cut to 200 bytes, and education and
    // assessment type out of range. Four lines that belong to no version follow.
    std::vector<std::string> lines;
    for (const char *v : ltc_test::all_versions) {
        lines.push_back(baseline(v).str());
        lines.push_back(baseline(v).str() + "\r\n");
        lines.push_back(baseline(v).set("a9_systolic_bp", "1.2").str());
        lines.push_back(baseline(v).set("a9_diastolic_bp", "08O").str());
        lines.push_back(baseline(v).truncate(200).str());
        lines.push_back(baseline(v).set("a8_education_level", '9').str());
        lines.push_back(baseline(v).set("a5_assessment_type", '7').str());
    }
    lines.push_back("");
    lines.push_back("\r\n");
    lines.push_back(std::string(700, 'x'));
    // A 092 baseline with 100 blanks and text after it; the tests only ask that ltc_explain treat
    // it as the plain call does.
    lines.push_back(baseline("092").str() + std::string(100, ' ') + "tail beyond 600 bytes");
    return lines;
}

} // namespace

// For each assorted line with no options, the result must equal kx_cf_getcode12's through group().
// An accepted line has an empty failure; a rejected line has both encodings of the plain message
// and an all-zero group code.
TEST(Explain, SameResultCodeAndMessageAsThePlainCall) {
    for (const std::string &line : assorted_lines()) {
        const call_result plain = group(line);
        const auto e = explain(line);
        ASSERT_EQ(e->result, plain.result) << line;
        if (plain.result == 1) {
            EXPECT_EQ(e->stage, LTC_STAGE_CLASSIFIED);
            // The plain call writes its 3 bytes; the fixture keeps them whole.
            EXPECT_EQ(code_of(*e), std::string(plain.code).append(3 - plain.code.size(), '\0'));
            // group_code holds at least four bytes; the fourth must be a terminator even after the
            // fill in explain().
            EXPECT_EQ(e->group_code[3], '\0');
            EXPECT_STREQ(e->failure.message_cp949, "");
            EXPECT_STREQ(e->failure.field_name, "");
        } else {
            EXPECT_EQ(std::string(e->failure.message_cp949), plain.message) << line;
            EXPECT_EQ(std::string(e->failure.message_utf8), utf8_from_cp949(plain.message)) << line;
            EXPECT_STRNE(e->failure.field_name, "");
            // All four bytes must be zero, not left at the fill byte.
            EXPECT_EQ(std::string(e->group_code, 4), std::string(4, '\0'));
        }
        // Findings are collected only under LTC_EXPLAIN_ALL_FINDINGS, so without it the count
        // stays zero even on a rejected line.
        EXPECT_EQ(e->finding_count, 0);
    }
}

TEST(Explain, NamesTheFailingFieldAndItsPlaceOnTheLine) {
    struct failing_case {
        const char *field;
        const char *value;
        const char *message;
    };
    // Three bad three-byte values per version; " 12" shows that a leading blank fails the same way
    // as a point or a letter.
    const failing_case cases[] = {
        {"a9_systolic_bp", "1.2", systolic_digits},
        {"a9_systolic_bp", " 12", systolic_digits},
        {"a9_diastolic_bp", "08O", diastolic_digits},
    };
    for (const char *v : ltc_test::all_versions) {
        for (const failing_case &c : cases) {
            const test_line line = baseline(v).set(c.field, c.value);
            const auto e = explain(line.str());
            ASSERT_EQ(e->result, -1) << v << " " << c.field;
            EXPECT_EQ(e->stage, LTC_STAGE_PARSING);
            EXPECT_EQ(std::string(e->failure.message_cp949), cp949(c.message));
            EXPECT_STREQ(e->failure.message_utf8, c.message);
            EXPECT_STREQ(e->failure.field_name, c.field);
            // The fixture's offset for the field in this version, so the library's layouts and the
            // fixture's account must agree on where each item lies.
            EXPECT_EQ(e->failure.field_position, line.position(c.field)) << v;
            EXPECT_EQ(e->failure.field_width, 3);
            // Two version codes of a pair report the same layout name.
            EXPECT_EQ(std::string(e->layout), layout_label(v));
        }
    }
}

// Lines whose length fits no layout. A versioned line points at its version code, the first three
// bytes; an unversioned or empty line has no such code, so position is -1 and width 0. A code can
// report its pair's layout, as 010 gives 089 and 013 gives 092.
TEST(Explain, VersionMismatchPointsAtTheVersionCode) {
    struct length_case {
        std::string line;
        const char *layout;
        int position;
        int width;
    };
    const length_case cases[] = {
        {baseline("091").truncate(300).str(), "091", 0, 3},
        {baseline("010").truncate(261).str(), "089", 0, 3},
        {baseline("013").truncate(509).str(), "092", 0, 3},
        {baseline("U").truncate(257).str(), "U", -1, 0},
        {"", "U", -1, 0},
    };
    for (const length_case &c : cases) {
        const auto e = explain(c.line);
        ASSERT_EQ(e->result, -1) << c.layout;
        EXPECT_EQ(e->stage, LTC_STAGE_PARSING);
        EXPECT_EQ(std::string(e->failure.message_cp949), cp949(version_message));
        EXPECT_STREQ(e->failure.message_utf8, version_message);
        EXPECT_STREQ(e->failure.field_name, "form_version");
        EXPECT_STREQ(e->layout, c.layout);
        EXPECT_EQ(e->failure.field_position, c.position);
        EXPECT_EQ(e->failure.field_width, c.width);
    }
}

TEST(Explain, LineLengthIsMeasuredAfterTheLineEnd) {
    // The line end and the blanks before it are cut; the baseline ends in a
    // blank-padded signature name.
    const std::string line = baseline("091").str();
    // Index of the last non-blank byte plus one: a line ending "AB  " at index 0 gives 2.
    const int trimmed = static_cast<int>(line.find_last_not_of(' ') + 1);
    // The baseline must end in blanks, or the test would not show that they are cut.
    ASSERT_LT(trimmed, static_cast<int>(line.size()));
    EXPECT_EQ(explain(line)->line_length, trimmed);
    EXPECT_EQ(explain(line + "\r\n")->line_length, trimmed);
    EXPECT_EQ(explain(line + "    \n")->line_length, trimmed);
    // Blanks inside the line are kept once a non-blank follows them, so 200 bytes and an x measure
    // 201 whatever the 200 end in.
    EXPECT_EQ(explain(line.substr(0, 200) + "x")->line_length, 201);
    EXPECT_EQ(explain("")->line_length, 0);
}

// For each accepted baseline, the six category flags, their subgroup labels, the major letter, the
// rule set and the ADL score must agree with each other and with the group code.
TEST(Explain, ClassificationValuesAgreeWithTheGroupCode) {
    for (const char *v : ltc_test::all_versions) {
        const auto e = explain(baseline(v).str());
        ASSERT_EQ(e->result, 1) << v;
        for (int i = 0; i < 6; ++i) {
            // Only 0 or 1 is allowed, not just any nonzero value.
            EXPECT_TRUE(e->category_met[i] == 0 || e->category_met[i] == 1);
            // A label exactly when the category is met, and it names that category.
            EXPECT_EQ(e->subgroup_code[i][0] != '\0', e->category_met[i] == 1) << v << " category " << i + 1;
            if (e->category_met[i] == 1) {
                // Category index i has a label starting with the digit i + 1: the third category,
                // i = 2, starts with '3'.
                EXPECT_EQ(e->subgroup_code[i][0], '1' + i);
            }
        }
        if (e->group_code[0] != '\0') {
            // "A" then the category number of the major letter.
            ASSERT_EQ(e->major_category[0] - 'A' + '1', e->group_code[1]) << v;
            // Yields the index of the first met category, or 6 when none is met; with index 2
            // first, the expected major letter is 'C'.
            const int first_met = [&] {
                for (int i = 0; i < 6; ++i)
                    if (e->category_met[i] == 1) return i;
                return 6;
            }();
            EXPECT_EQ(e->major_category[0], 'A' + first_met) << v;
            // The rule set follows the version: U, 089 and 010 give 1, 090 and 011 give 2, every
            // other listed version 3.
            const int expected_rule_set = std::string(v) == "U" || std::string(v) == "089" || std::string(v) == "010" ? 1
                                          : std::string(v) == "090" || std::string(v) == "011"                 ? 2
                                                                                                               : 3;
            EXPECT_EQ(e->rule_set, expected_rule_set) << v;
            // The score range is checked only on lines that got a group code.
            EXPECT_GE(e->adl_score, 4);
            EXPECT_LE(e->adl_score, 20);
        }
    }
}

// After the fill in explain(), these zeros and empty strings show that a rejection clears the
// classification rather than leaving it unwritten.
TEST(Explain, RejectedLineLeavesClassificationEmpty) {
    const auto e = explain(baseline("091").set("a9_systolic_bp", "1.2").str());
    EXPECT_EQ(e->rule_set, 0);
    EXPECT_EQ(e->adl_score, 0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(e->category_met[i], 0);
        EXPECT_STREQ(e->subgroup_code[i], "");
    }
    EXPECT_STREQ(e->major_category, "");
}

TEST(Explain, RefusesAStructThatIsTooSmall) {
    // A null struct gives 0, distinct from the -1 of a rejected line and the 1 of an accepted one.
    EXPECT_EQ(ltc_explain(baseline("091").c_str(), 0, nullptr), 0);
    auto e = std::make_unique<ltc_explanation>();
    std::memset(e.get(), 0x77, sizeof *e);
    // Even one byte short of the library's own size is refused.
    e->size = sizeof *e - 1;
    EXPECT_EQ(ltc_explain(baseline("091").c_str(), 0, e.get()), 0);
    const auto *bytes = reinterpret_cast<const unsigned char *>(e.get());
    // The scan skips as many leading bytes as size takes, where the test expects size to lie.
    // Every later byte must still hold the fill: nothing beyond size is written for a refused
    // struct.
    for (std::size_t i = sizeof e->size; i < sizeof *e; ++i) ASSERT_EQ(bytes[i], 0x77) << i;
}

// A caller's struct followed by 64 more bytes, standing for members a later struct would add.
TEST(Explain, AcceptsANewerCallersLargerStructAndWritesOnlyItsOwnPart) {
    struct larger {
        ltc_explanation e;
        unsigned char later_members[64];
    };
    auto l = std::make_unique<larger>();
    std::memset(l.get(), 0x33, sizeof *l);
    l->e.size = sizeof *l;
    EXPECT_EQ(ltc_explain(baseline("091").set("a9_systolic_bp", "1.2").c_str(), 0, &l->e), -1);
    // The size stays the caller's and is not cut down to the library's.
    EXPECT_EQ(l->e.size, sizeof *l);
    // The trailing bytes keep the fill while the call still returns -1 for the bad systolic value.
    for (unsigned char b : l->later_members) ASSERT_EQ(b, 0x33);
}

// A null line gets the same version-length message as the empty string does.
TEST(Explain, NullLineIsAnEmptyText) {
    auto e = std::make_unique<ltc_explanation>();
    e->size = sizeof *e;
    EXPECT_EQ(ltc_explain(nullptr, 0, e.get()), -1);
    EXPECT_EQ(std::string(e->failure.message_cp949), cp949(version_message));
}

// A message is known in the code by its catalogue and place, in batch rows by
// its number: the numbers run from 1 through every catalogue without gap, and
// each named message has its own text.
TEST(Messages, NumbersRunThroughEveryCatalogue) {
    const int count = ltc::message_count();
    // More than 300 numbered messages are expected.
    ASSERT_GT(count, 300);
    std::set<std::string> names;
    // Each number from 1 through count gives an id whose number comes back the same and which has
    // UTF-8 text.
    for (int n = 1; n <= count; ++n) {
        const ltc::msg_id id = ltc::message_at(n);
        ASSERT_NE(id, ltc::msg::none) << n;
        EXPECT_EQ(ltc::message_number(id), n);
        EXPECT_STRNE(ltc::message_utf8(id), "") << n;
        names.insert(ltc::message_name(id));
    }
    // There must be as many distinct names as numbers, so no two numbers share a message.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(count));
    // Numbers outside 1 through count name nothing.
    for (int n : {0, -1, count + 1}) EXPECT_EQ(ltc::message_at(n), ltc::msg::none) << n;
    // Keys that name no message: none, a place past a catalogue's end, a catalogue past the last.
    for (ltc::msg_id id : {ltc::msg::none, ltc::in_catalogue(1, 1000), ltc::in_catalogue(60, 0)}) {
        // A key with no message has number 0 and empty text in both encodings.
        EXPECT_EQ(ltc::message_number(id), 0);
        EXPECT_STREQ(ltc::message_cp949(id), "");
        EXPECT_STREQ(ltc::message_utf8(id), "");
    }
    // The first catalogue's first message and the last catalogue's last.
    EXPECT_EQ(ltc::message_number(ltc::msg::version_length_mismatch), 1);
    // The first message is the one the explain tests expect for a length mismatch.
    EXPECT_STREQ(ltc::message_utf8(ltc::msg::version_length_mismatch), version_message);
    // The last catalogue's last message carries the highest number.
    EXPECT_EQ(ltc::message_number(ltc::msg::sign_nurse_name_missing), count);
    EXPECT_EQ(std::string(ltc::message_cp949(ltc::msg::sign_nurse_name_missing)),
              cp949("오류-[작성][서명] 간호사 성명을 입력하시오"));
}

TEST(Explain, EveryMessageAndFieldNameFitsItsBuffer) {
    // Starts at 0 so msg::none, whose texts are empty, is checked too. Each length must leave room
    // for a terminator.
    for (int i = 0; i <= ltc::message_count(); ++i) {
        const auto m = ltc::message_at(i);  // msg::none for 0
        EXPECT_LT(std::strlen(ltc::message_cp949(m)), static_cast<std::size_t>(LTC_MESSAGE_SIZE)) << ltc::message_name(m);
        EXPECT_LT(std::strlen(ltc::message_utf8(m)), static_cast<std::size_t>(LTC_MESSAGE_UTF8_SIZE)) << ltc::message_name(m);
    }
    for (std::size_t i = 0; i < ltc::field_count; ++i) {
        const ltc::field_info &f = ltc::field_of(static_cast<ltc::field_id>(i));
        EXPECT_LT(std::strlen(f.name), static_cast<std::size_t>(LTC_FIELD_NAME_SIZE)) << f.name;
        // The raw buffer must hold count repeats of width bytes plus a terminator.
        EXPECT_LT(f.width * f.count, LTC_FIELD_RAW_SIZE) << f.name;
    }
}

// Eight threads explain the same lines at once, each with its own struct, and must get what a
// single thread got first.
TEST(Explain, ThreadsGetTheSameExplanations) {
    const std::vector<std::string> lines = assorted_lines();
    std::vector<std::string> expected;
    for (const std::string &line : lines) {
        // Each line's expected fingerprint comes from one thread before any other starts.
        const auto e = explain(line, LTC_EXPLAIN_ALL_FINDINGS);
        expected.push_back(std::to_string(e->result) + code_of(*e) + e->failure.message_utf8 + e->failure.field_name +
                           std::to_string(e->finding_count) + std::to_string(e->adl_score) + e->major_category);
    }
    // One counter per thread, so no two threads write the same element.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            auto e = std::make_unique<ltc_explanation>();
            for (int round = 0; round < 200; ++round) {
                const std::size_t k = static_cast<std::size_t>(round * 7 + t) % lines.size();
                // size is set before every call, as explain() does.
                e->size = sizeof *e;
                ltc_explain(lines[k].c_str(), LTC_EXPLAIN_ALL_FINDINGS, e.get());
                const std::string got = std::to_string(e->result) + code_of(*e) + e->failure.message_utf8 +
                                        e->failure.field_name + std::to_string(e->finding_count) +
                                        std::to_string(e->adl_score) + e->major_category;
                if (got != expected[k]) ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto &th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

// ---- The field walk ----------------------------------------------------------

namespace {

// Asks for fields 0, 1, 2 and so on. A return of 1 is a field and 0 is the end; a negative return
// fails the check and also ends the walk.
std::vector<ltc_field> walk(const std::string &line) {
    std::vector<ltc_field> fields;
    for (int32_t i = 0;; ++i) {
        // Each call gets a fresh zeroed field with its size set.
        ltc_field f{};
        f.size = sizeof f;
        const int32_t r = ltc_layout_field(line.c_str(), i, &f);
        EXPECT_GE(r, 0);
        if (r != 1) break;
        fields.push_back(f);
    }
    return fields;
}

} // namespace

// For each version the walked fields must tile the untrimmed line from byte 0. Each must match the
// fixture's position and width and give only the bytes left after trimming.
TEST(FieldWalk, CoversTheWholeLineWithTheFixturesFields) {
    for (const char *v : ltc_test::all_versions) {
        const test_line line = baseline(v);
        // Parsing cuts the blanks at the end of the line: the walk shows the bytes that remain.
        const int length = static_cast<int>(line.str().find_last_not_of(' ') + 1);
        const std::vector<ltc_field> fields = walk(line.str());
        ASSERT_FALSE(fields.empty());
        const bool versioned = std::string(v) != "U";
        // An unversioned line starts with the institution code, a versioned one with its version
        // code.
        EXPECT_EQ(std::string(fields[0].name), versioned ? "form_version" : "a0_institution_code");
        int next = 0;
        for (const ltc_field &f : fields) {
            EXPECT_EQ(f.position, next) << v << " " << f.name;  // no gap, no overlap
            next = f.position + f.width;
            if (std::string(f.name) == "form_version") {
                // The version field is checked against the code itself, since the fixture gives it
                // no position.
                EXPECT_EQ(std::string(f.raw), v);
                continue;
            }
            EXPECT_EQ(f.position, line.position(f.name)) << v << " " << f.name;
            EXPECT_EQ(f.width, line.width(f.name)) << v << " " << f.name;
            // A field 10 wide at 595 on a line trimmed to 600 has 5 bytes present; one at 610 has
            // 0.
            const int present = std::max(0, std::min(f.width, length - f.position));
            EXPECT_EQ(f.present, present) << v << " " << f.name;
            EXPECT_EQ(std::string(f.raw), line.get(f.name).substr(0, static_cast<std::size_t>(present)))
                << v << " " << f.name;
        }
        // The fields end where the untrimmed baseline ends, trailing blanks included.
        EXPECT_EQ(next, static_cast<int>(line.str().size())) << v;
    }
}

TEST(FieldWalk, RawBytesAreCutWhereTheLineEnds) {
    // Cut at 515 bytes and then given CRLF, which the walk must not count.
    const test_line line = baseline("092").truncate(515);
    bool saw_cut = false, saw_missing = false;
    for (const ltc_field &f : walk(line.str() + "\r\n")) {
        const int expected = std::max(0, std::min(f.width, 515 - f.position));
        EXPECT_EQ(f.present, expected) << f.name;
        // Past the cut, substr from 515 with length 0 gives an empty raw.
        EXPECT_EQ(std::string(f.raw), line.str().substr(static_cast<std::size_t>(std::min(f.position, 515)),
                                                        static_cast<std::size_t>(expected)));
        saw_cut = saw_cut || (expected > 0 && expected < f.width);
        saw_missing = saw_missing || expected == 0;
    }
    // At least one field must straddle the cut and one must lie wholly past it, so both cases are
    // exercised.
    EXPECT_TRUE(saw_cut);
    EXPECT_TRUE(saw_missing);
}

TEST(FieldWalk, HangulNameBytesComeBackAsTheyStand) {
    const test_line line = baseline("091").set_name("a1_patient_name", "홍길동");
    for (const ltc_field &f : walk(line.str()))
        if (std::string(f.name) == "a1_patient_name") {
            // Three Hangul syllables are six CP949 bytes, and the field's six padding blanks come
            // back with them, unconverted and uncut.
            EXPECT_EQ(std::string(f.raw), cp949("홍길동") + "      ");
        }
}

TEST(FieldWalk, EndAndBadArguments) {
    const std::string line = baseline("U").str();
    const std::size_t count = walk(line).size();
    ltc_field f{};
    f.size = sizeof f;
    // The index one past the last field is the end and returns 0; so does -1.
    EXPECT_EQ(ltc_layout_field(line.c_str(), static_cast<int32_t>(count), &f), 0);
    EXPECT_EQ(ltc_layout_field(line.c_str(), -1, &f), 0);
    // A null struct, or a size of 4, is an error (-1), unlike the end.
    EXPECT_EQ(ltc_layout_field(line.c_str(), 0, nullptr), -1);
    f.size = 4;
    EXPECT_EQ(ltc_layout_field(line.c_str(), 0, &f), -1);
    f.size = sizeof f;
    // The first field of that layout is returned with nothing present.
    EXPECT_EQ(ltc_layout_field(nullptr, 0, &f), 1);  // an empty text has the unversioned layout
    EXPECT_EQ(f.present, 0);
}

// ---- Every finding -------------------------------------------------------------

namespace {

// Mistakes on independent items, in the order of the form.
struct mistake {
    const char *field;
    const char *value;
    const char *message;  // what the form says about this item
};

// Each mistake sits on a different item, listed in form order; the combinations below pick them by
// index.
const mistake independent_mistakes[] = {
    {"a0_institution_code", "1234567X", "오류-[A.일반적사항][0.요양기관기호] 8자리 숫자를 입력하시오"},
    {"a2_resident_number", "45031521234X5", "오류-[A.일반적사항][2.주민등록번호] 13자리 숫자를 입력하시오"},
    {"a8_education_level", "9", "오류-[A.일반적사항][8.교육수준] 1~6 사이값을 입력하시오"},
    {"a10a_smoking", "5", "오류-[A.일반적사항][10.건강생활습관][a.담배를 피우십니까?] 0~1 사이값을 입력하시오"},
    {"a10b_drinking", "7", "오류-[A.일반적사항][10.건강생활습관][b.술을 자주 마십니까?] 0~1 사이값을 입력하시오"},
};

// What the plain call says about each mistake on its own: the expected
// findings of a line that has them all.
std::vector<std::string> single_results(const char *version, const std::vector<const mistake *> &ms) {
    // Each mistake is tried alone on a fresh baseline. Only a rejection adds the plain call's
    // message, which is checked against the expected text, and the order follows ms.
    std::vector<std::string> messages;
    for (const mistake *m : ms) {
        const call_result r = group(baseline(version).set(m->field, m->value).str());
        if (r.result == -1) {
            EXPECT_EQ(r.message, cp949(m->message)) << m->field;
            messages.push_back(r.message);
        }
    }
    return messages;
}

} // namespace

// Three versions, three combinations each. The collected findings must match, one by one, what the
// plain call says about each mistake alone.
TEST(AllFindings, EveryIndependentMistakeOnceInFormOrder) {
    const std::vector<std::vector<int>> combinations = {{0, 2}, {1, 2, 3}, {0, 1, 2, 3, 4}};
    for (const char *v : {"091", "013", "090"}) {
        for (const auto &combination : combinations) {
            test_line line = baseline(v);
            std::vector<const mistake *> ms;
            for (int k : combination) {
                ms.push_back(&independent_mistakes[k]);
                line.set(independent_mistakes[k].field, independent_mistakes[k].value);
            }
            const std::vector<std::string> expected = single_results(v, ms);
            const auto e = explain(line.str(), LTC_EXPLAIN_ALL_FINDINGS);
            const call_result plain = group(line.str());
            // Each rejected mistake appears once, and more_findings stays 0.
            ASSERT_EQ(e->finding_count, static_cast<int>(expected.size())) << v;
            EXPECT_EQ(e->more_findings, 0);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(std::string(e->findings[i].message_cp949), expected[i]) << v << " finding " << i;
                EXPECT_EQ(std::string(e->findings[i].message_utf8), utf8_from_cp949(expected[i]));
                EXPECT_STREQ(e->findings[i].field_name, ms[i]->field);
                EXPECT_EQ(e->findings[i].field_position, line.position(ms[i]->field));
                EXPECT_EQ(e->findings[i].field_width, line.width(ms[i]->field));
            }
            if (expected.empty()) {
                EXPECT_EQ(plain.result, 1);
            } else {
                EXPECT_EQ(plain.result, -1);
                // The first finding is what the plain call reports, and it is also the failure's
                // message.
                EXPECT_EQ(std::string(e->findings[0].message_cp949), plain.message);
                EXPECT_STREQ(e->findings[0].message_cp949, e->failure.message_cp949);
            }
        }
    }
}

// Over every assorted line the option changes no result. An accepted line has no findings; a
// rejected one lists first the plain call's message and the failure's field and place.
TEST(AllFindings, FirstFindingIsThePlainCallsMessageAndNoneMeansAccepted) {
    for (const std::string &line : assorted_lines()) {
        const call_result plain = group(line);
        const auto e = explain(line, LTC_EXPLAIN_ALL_FINDINGS);
        ASSERT_EQ(e->result, plain.result);
        if (plain.result == 1) {
            EXPECT_EQ(e->finding_count, 0);
        } else {
            ASSERT_GE(e->finding_count, 1);
            EXPECT_EQ(std::string(e->findings[0].message_cp949), plain.message);
            EXPECT_STREQ(e->findings[0].field_name, e->failure.field_name);
            EXPECT_EQ(e->findings[0].field_position, e->failure.field_position);
        }
    }
}

TEST(AllFindings, ParsingFailureEndsTheRun) {
    // The digit mistake is found while reading; the later rule mistakes are never looked at.
    const test_line line = baseline("091")
                               .set("a0_institution_code", "1234567X")
                               .set("a9_systolic_bp", "1.2")
                               .set("a10a_smoking", '5');
    // The institution code comes earlier in the form but is not reported: once reading fails, only
    // that one finding is given.
    const auto e = explain(line.str(), LTC_EXPLAIN_ALL_FINDINGS);
    ASSERT_EQ(e->result, -1);
    ASSERT_EQ(e->finding_count, 1);
    EXPECT_EQ(std::string(e->findings[0].message_cp949), cp949(systolic_digits));
    EXPECT_STREQ(e->findings[0].field_name, "a9_systolic_bp");
}

TEST(AllFindings, RulesThatDependOnAFailedItemAreSkipped) {
    // An assessment type out of range decides nothing: the rules it steers
    // (prior residence, education) are not judged on it.
    const test_line type_only = baseline("091").set("a5_assessment_type", '7');
    const call_result plain = group(type_only.str());
    const test_line line = test_line(type_only).set("a8_education_level", '9').set("a7_prior_residence", '9');
    const auto e = explain(line.str(), LTC_EXPLAIN_ALL_FINDINGS);
    // Whether type 7 is rejected depends on the version. If it is, the two other bad values are
    // not reported; if not, the test asks for no findings on the whole line.
    if (plain.result == -1) {
        EXPECT_EQ(plain.message, cp949("오류-[A.일반적사항][5.평가구분]1~3 사이값을 입력하시오"));
        ASSERT_EQ(e->finding_count, 1);
        EXPECT_STREQ(e->findings[0].field_name, "a5_assessment_type");
    } else {
        EXPECT_EQ(e->finding_count, 0);
    }
}

// Even with two mistakes, both counts stay zero without the option; they were overwritten from the
// fill, not left.
TEST(AllFindings, WithoutTheOptionNothingIsCollected) {
    const test_line line = baseline("091").set("a0_institution_code", "1234567X").set("a8_education_level", '9');
    const auto e = explain(line.str());
    EXPECT_EQ(e->finding_count, 0);
    EXPECT_EQ(e->more_findings, 0);
}
