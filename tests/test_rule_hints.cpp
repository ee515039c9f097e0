// The hint beside a failed rule's message: what the rule wants and what the
// line holds, in plain Korean.
#include "cp949.h"
#include "fixture.h"
#include "ltcgrouper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using ltc_test::baseline;
using ltc_test::edits;
using ltc_test::test_line;

// The hint for the rule the line fails first, checked to be that rule.
std::string hint_of(const std::string &line, const std::string &rule) {
    // The explanation struct carries its own size, set before the call, and comes from the heap
    // because it holds full rule and message texts.
    auto e = std::make_unique<ltc_explanation>();
    e->size = sizeof *e;
    // A return of -1 means the line failed a rule, which every case here is built to do; the first
    // failing rule is what gets checked next.
    EXPECT_EQ(ltc_explain(line.c_str(), 0, e.get()), -1);
    // The explanation's message is printed when the rule differs, so a line failing an earlier
    // rule than planned shows why.
    EXPECT_EQ(std::string(e->failure_rule), rule) << e->failure.message_utf8;
    char out[1024];
    // The 1024-byte buffer is large enough that none of these hints is cut, so the full text can
    // be compared.
    const int32_t n = ltc_rule_hint(e->failure_rule, line.c_str(), out, sizeof out);
    // The return value is the count of bytes written before the terminating NUL, so it must equal
    // the string's length.
    EXPECT_EQ(n, static_cast<int32_t>(std::string(out).size()));
    return out;
}

// One case: a baseline line of the given version, with the named items replaced by these values,
// must fail this rule and get exactly this hint.
struct hint_case {
    const char *what;
    const char *version;
    edits changes;
    const char *rule;
    const char *hint;  // UTF-8
};

// Each rule kind gets one case: impossible day, impossible month, malformed date, date outside the
// accepted years, coded value, numeric range, required blank, a rule across items, and digits.
// Conditional rules also name the A.5 value that turns them on.
TEST(RuleHints, SayWhatTheRuleWantsAndWhatTheLineHolds) {
    const std::vector<hint_case> cases = {
        {"a day past the month's end", "091", {{"a3_admission_date", "19740532"}}, "A.3:date",
         "존재하지 않는 날짜입니다 (5월 32일, 이 줄: '19740532')"},
        {"a month that does not exist", "089", {{"a4_care_start_date", "20241305"}}, "A.4:date",
         "존재하지 않는 달입니다 (13월, 이 줄: '20241305')"},
        {"a date that is not eight digits", "092", {{"a6_written_date", "2024010x"}}, "A.6:date",
         "YYYYMMDD 형식(숫자 8자리)의 날짜여야 합니다 (이 줄: '2024010x')"},
        {"a date before 1970", "U", {{"a3_admission_date", "19600101"}}, "A.3:date",
         "받을 수 있는 기간(1970년~2038년 1월)을 벗어난 날짜입니다 (1960년, 이 줄: '19600101')"},
        {"a one-character code out of range, under its condition", "091",
         {{"a5_assessment_type", "1"}, {"a7_prior_residence", "8"}}, "A.7:range",
         "1~7 중 하나여야 합니다 (이 줄: '8'). A.5 평가구분이 1일 때 보는 규칙입니다"},
        {"a number out of range", "011", {{"a9_systolic_bp", "000"}}, "A.9.sys:range",
         "1~999 사이의 값이어야 합니다 (이 줄: '000')"},
        {"an answer that must be left blank", "091", {{"a5_assessment_type", "2"}, {"a7_prior_residence", "3"}},
         "A.7:blank", "공란(space)이어야 합니다 (이 줄: '3'). A.5 평가구분이 1이 아닐 때 보는 규칙입니다"},
        {"a rule over several items", "090",
         {{"a3_admission_date", "20240106"}, {"a4_care_start_date", "20240105"}, {"a6_written_date", "20240107"}},
         "A.3:order",
         "다른 항목과 맞지 않습니다: A.3 입원일이 A.4 요양개시일, A.6 작성일보다 늦지 않은 날짜 "
         "(이 줄: A.3 입원일 '20240106', A.4 요양개시일 '20240105', A.6 작성일 '20240107')"},
        {"intake digits", "091", {{"a9_systolic_bp", "1x0"}}, "A.9.sys:digits",
         "숫자 3자리여야 합니다 (이 줄: '1x0')"},
    };
    // The trace names the case in a failure message, since all cases share one loop.
    for (const hint_case &c : cases) {
        SCOPED_TRACE(c.what);
        const test_line line = ltc_test::mutated(c.version, c.changes);
        EXPECT_EQ(hint_of(line.str(), c.rule), c.hint);
    }
}

TEST(RuleHints, TheLengthCheckNamesTheLengthItWanted) {
    const struct {
        const char *version;
        std::size_t length;
        const char *hint;
    } cases[] = {
        {"091", 301, "서식 091은(는) 356바이트 이상이어야 하는데 이 줄은 301바이트입니다"},
        {"089", 300, "서식 089은(는) 262바이트여야 하는데 이 줄은 300바이트입니다"},
        {"U", 200, "구 서식(서식 버전 없이 시작하는 줄)은 258바이트여야 하는데 이 줄은 200바이트입니다"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        std::string line = baseline(c.version).str();
        // A shorter length cuts the baseline. A longer one pads it with spaces, so the line keeps
        // its version code but has the wrong size.
        line.resize(c.length, ' ');
        line.back() = 'x';  // trailing blanks would be cut with the line end
        EXPECT_EQ(hint_of(line, "version:length"), c.hint);
        // The line end a file gives does not count.
        EXPECT_EQ(hint_of(line + "\r\n", "version:length"), c.hint);
    }
}

TEST(RuleHints, BytesThatAreNoTextAreShownAndLongHintsAreCutWhole) {
    // The literal is split after \xff because a hex escape keeps consuming hex digits, and
    // "\xff010" would be read as one escape.
    const test_line line = ltc_test::mutated("091", {{"a3_admission_date", "2024\xff"
                                                                           "010"}});
    // The byte 0xFF is not text, so the hint writes it as the four characters \xFF, in upper-case
    // hex, instead of the raw byte.
    EXPECT_EQ(hint_of(line.str(), "A.3:date"), "YYYYMMDD 형식(숫자 8자리)의 날짜여야 합니다 (이 줄: '2024\\xFF010')");

    // Korean text cut short stays whole characters.
    const test_line bad = ltc_test::mutated("091", {{"a3_admission_date", "19740532"}});
    // Thirteen bytes leave twelve for text and one for the terminating NUL.
    char small[13];
    const int32_t n = ltc_rule_hint("A.3:date", bad.c_str(), small, sizeof small);
    EXPECT_EQ(std::string(small), "존재하지");  // four characters of 3 bytes; the space would not fit
    EXPECT_EQ(n, 12);
    // Twelve bytes leave room for eleven bytes of text. Three whole 3-byte characters take nine,
    // and the fourth would be split, so it is dropped and the count is 9.
    char smaller[12];
    EXPECT_EQ(ltc_rule_hint("A.3:date", bad.c_str(), smaller, sizeof smaller), 9);
    EXPECT_EQ(std::string(smaller), "존재하");
}

// A line's control bytes would act where the hint is shown (ESC [2J clears
// a terminal, a TAB moves a spreadsheet's text to the next column): they are
// shown as \xNN, as bytes that are no text are.
TEST(RuleHints, ControlBytesOfTheLineAreShownNotSent) {
    // In these literals a byte after an escape that looks like a hex digit, such as the "0" after
    // \x0b, starts a new string piece for the same reason as the \xff case.
    const std::vector<hint_case> cases = {
        {"ESC [2J in a date", "091", {{"a3_admission_date", "\x1b[2J0101"}}, "A.3:date",
         "YYYYMMDD 형식(숫자 8자리)의 날짜여야 합니다 (이 줄: '\\x1B[2J0101')"},
        {"BEL as a one-character code", "091", {{"a5_assessment_type", "1"}, {"a7_prior_residence", "\x07"}},
         "A.7:range", "1~7 중 하나여야 합니다 (이 줄: '\\x07'). A.5 평가구분이 1일 때 보는 규칙입니다"},
        {"VT among digits", "011", {{"a9_systolic_bp", "1\x0b" "0"}}, "A.9.sys:digits",
         "숫자 3자리여야 합니다 (이 줄: '1\\x0B0')"},
        {"FF as a one-character code", "090", {{"a8_education_level", "\x0c"}}, "A.8:range",
         "1~6 중 하나여야 합니다 (이 줄: '\\x0C'). A.5 평가구분이 1일 때 보는 규칙입니다"},
        {"DEL at an item's end", "092", {{"a0_institution_code", "1234567\x7f"}}, "A.0:digits",
         "숫자 8자리여야 합니다 (이 줄: '1234567\\x7F')"},
        {"TAB, as explain's field table shows it", "091", {{"a9_systolic_bp", "\t12"}}, "A.9.sys:digits",
         "숫자 3자리여야 합니다 (이 줄: '\\x0912')"},
        {"controls beside Hangul and a byte that is no text", "091",
         {{"a3_admission_date", "\x1b" + ltc_test::cp949("가") + "\xff\x01" "999"}}, "A.3:date",
         "YYYYMMDD 형식(숫자 8자리)의 날짜여야 합니다 (이 줄: '\\x1B가\\xFF\\x01999')"},
    };
    for (const hint_case &c : cases) {
        SCOPED_TRACE(c.what);
        const test_line line = ltc_test::mutated(c.version, c.changes);
        EXPECT_EQ(hint_of(line.str(), c.rule), c.hint);
    }
}

// Every rule's hint on a line of nothing but control bytes (each shown in
// four bytes) is whole in LTC_RULE_TEXT_SIZE bytes and holds no control
// byte.
TEST(RuleHints, AnyRulesHintOfALineOfControlBytesFitsWhole) {
    for (const char *version : ltc_test::all_versions) {
        SCOPED_TRACE(version);
        std::string line = baseline(version).str();
        // Lines of version U start with no version code. For other versions the first three bytes
        // stay, so the line is still read as that version.
        const std::size_t code = std::string_view(version) == "U" ? 0 : 3;
        // The values 1 + i % 31 run from 1 to 31. The line has no NUL to end c_str() early, and
        // every byte left is a control byte.
        for (std::size_t i = code; i < line.size(); ++i) line[i] = static_cast<char>(1 + i % 31);
        // The last byte becomes DEL, so 0x7F is covered too.
        line.back() = '\x7f';
        ltc_rule rule{};
        // Rules are walked by index until ltc_rule_get stops returning 1.
        for (int32_t index = 0;; ++index) {
            // The struct's size is set again before each call, because the same struct is reused
            // for every rule.
            rule.size = sizeof rule;
            if (ltc_rule_get(index, &rule) != 1) break;
            char out[LTC_RULE_TEXT_SIZE];
            const int32_t n = ltc_rule_hint(rule.id, line.c_str(), out, sizeof out);
            ASSERT_GE(n, 0) << rule.id;
            // A hint that fills the buffer to its last text byte may have been cut, so the hint
            // must stay strictly shorter.
            EXPECT_LT(n, LTC_RULE_TEXT_SIZE - 1) << rule.id << " may have been cut";
            for (int32_t k = 0; k < n; ++k) {
                const auto c = static_cast<unsigned char>(out[k]);
                // Bytes of 0x80 and up pass, since the hint's Korean text is UTF-8. Only C0
                // controls and DEL would mean a line byte was copied raw.
                ASSERT_TRUE(c >= 0x20 && c != 0x7f) << rule.id << ": " << out;
            }
        }
    }
}

TEST(RuleHints, RulesWithoutAHintAndBadCalls) {
    // The buffer starts non-empty, so the next check shows a call that returns 0 still writes an
    // empty string.
    char out[64] = "x";
    const std::string line = baseline("091").str();
    EXPECT_EQ(ltc_rule_hint("rs3:2A", line.c_str(), out, sizeof out), 0) << "classification rules have none";
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ltc_rule_hint("A.99:nothing", line.c_str(), out, sizeof out), 0);
    EXPECT_EQ(ltc_rule_hint(nullptr, line.c_str(), out, sizeof out), 0);
    // A null buffer or a zero size returns -1, not 0. Callers can tell a bad call from a rule that
    // has no hint.
    EXPECT_EQ(ltc_rule_hint("A.3:date", line.c_str(), nullptr, 10), -1);
    EXPECT_EQ(ltc_rule_hint("A.3:date", line.c_str(), out, 0), -1);
    // No line at all: the date is not there to read.
    EXPECT_GE(ltc_rule_hint("A.7:range", nullptr, out, sizeof out), 0);
    // With no line, the input:nul hint still has its own text, and that text names NUL.
    char nul[1024];
    const int32_t n = ltc_rule_hint("input:nul", nullptr, nul, sizeof nul);
    EXPECT_EQ(n, static_cast<int32_t>(std::string(nul).size()));
    EXPECT_NE(std::string(nul).find("NUL"), std::string::npos);
}

} // namespace
