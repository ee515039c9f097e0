// The formatting module: its JSON strings, and the summary's counts.
//
// ltcgroup's JSON Lines were written with nlohmann-json before the module
// wrote them itself, so the module's strings are held to that library's
// dump (UTF-8 kept, bytes that are no well-formed UTF-8 replaced by U+FFFD)
// byte for byte.
#include "ltcgrouper_format.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

std::string module_json(const std::string &text) {
    std::string out;
    ltcgroup::json_string(out, text);
    return out;
}

std::string library_json(const std::string &text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(FormatJson, StringsAsNlohmannDumpsThem) {
    const std::string cases[] = {
        "",
        "plain ASCII, with \"quotes\" and \\backslashes\\",
        std::string("\x00\x01\x07\x08\x09\x0a\x0b\x0c\x0d\x1b\x1f\x20\x7f", 13),  // controls, DEL
        "오류-[A.일반적사항][9.수축기혈압] 001~999 사이 숫자를 입력하시오",
        "\xc2\x80\xc2\x9f\xc2\xa0",                  // C1 controls are copied
        "\xef\xbb\xbf\xef\xbf\xbd\xf0\x9f\x98\x80",  // BOM, U+FFFD, a four-byte character
        "a\xff" "b\xfe" "c\x80" "d\xbf",             // bytes that start no character
        "\xc0\xaf\xc1\xbf\xe0\x80\xaf\xe0\x9f\xbf",  // overlong forms
        "\xed\xa0\x80\xed\xbf\xbf\xed\x9f\xbf",      // surrogates, and the last character before them
        "\xf4\x90\x80\x80\xf4\x8f\xbf\xbf\xf5\x80",  // past U+10FFFF, U+10FFFF
        "\xe2\x82x\xe2\x82\xac\xf0\x9f\x98x",        // beginnings broken by the next byte
        "\xe2\x82",                                  // ... and by the end of the text
        "\xf0\x9f\x98",
        "\xc3",
        "\xb0\xa1\xc7\xd1\x81\x41",                  // CP949 Hangul read as UTF-8
    };
    for (const std::string &text : cases) EXPECT_EQ(module_json(text), library_json(text)) << library_json(text);
}

// Random texts of the bytes that matter: ASCII and its controls, lead and
// continuation bytes of every kind, bytes no character starts with.
TEST(FormatJson, RandomBytesAsNlohmannDumpsThem) {
    const unsigned char bytes[] = {0x00, 0x01, 0x09, 0x0a, 0x1f, '"', '\\', 'a', 0x7f, 0x80, 0x8f, 0x90, 0x9f,
                                   0xa0, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf, 0xe0, 0xe1, 0xec, 0xed, 0xee, 0xef,
                                   0xf0, 0xf1, 0xf3, 0xf4, 0xf5, 0xfe, 0xff};
    std::mt19937 random(20240105);
    std::uniform_int_distribution<std::size_t> length(0, 12), pick(0, sizeof bytes - 1);
    for (int n = 0; n < 100000; ++n) {
        std::string text(length(random), '\0');
        for (char &c : text) c = static_cast<char>(bytes[pick(random)]);
        const std::string expected = library_json(text);
        ASSERT_EQ(module_json(text), expected) << "case " << n << ": " << expected;
    }
}

// The summary counts rules by their text and groups by their code, in
// whatever memory a row's texts lie: the same text at two addresses is one
// rule, one buffer that holds one rule's text and then another's counts
// each, and a copy of a tally counts on alone.
TEST(FormatTally, CountsByTextWhereverTheTextLies) {
    struct expected {
        std::uint64_t lines = 0, accepted = 0, rejected = 0;
        std::map<std::string, std::uint64_t> groups;
        std::map<std::string, std::pair<std::uint64_t, std::string>> rules;  // lines, first message

        void check(const ltcgroup::tally &t, const char *what) const {
            EXPECT_EQ(t.lines, lines) << what;
            EXPECT_EQ(t.accepted, accepted) << what;
            EXPECT_EQ(t.rejected, rejected) << what;
            const std::map<std::string, std::uint64_t> counted_groups(t.groups.begin(), t.groups.end());
            EXPECT_EQ(counted_groups, groups) << what;
            std::map<std::string, std::pair<std::uint64_t, std::string>> counted;
            for (const auto &[rule, c] : t.rejections) counted[rule] = {c.lines, c.message};
            EXPECT_EQ(counted, rules) << what;
        }
    };
    // Rule texts, each twice in memory, and one buffer written over.
    std::vector<std::string> texts;
    for (int i = 0; i < 700; ++i) texts.push_back("R." + std::to_string(i % 350) + ":range");
    char reused[32];
    const char *const codes[] = {"", "A11", "A12", "A21", "A73", "B", "A1"};
    std::mt19937 random(7);
    const auto count = [&](ltcgroup::tally &t, expected &e, int rows) {
        for (int n = 0; n < rows; ++n) {
            ltc_batch_row row{};
            ltc_batch_finding f{};
            const std::string message = "message " + std::to_string(n);
            f.message_utf8 = message.c_str();
            const unsigned pick = random() % 1000;
            ++e.lines;
            if (pick < 300) {
                row.result = 1;
                const char *code = codes[random() % std::size(codes)];
                std::memcpy(row.group_code, code, std::strlen(code) + 1);
                ++e.accepted;
                ++e.groups[code];
            } else {
                row.result = -1;
                if (pick < 400) {
                    std::snprintf(reused, sizeof reused, "R.%u:range", static_cast<unsigned>(random() % 350));
                    f.rule = reused;
                } else {
                    f.rule = texts[random() % texts.size()].c_str();
                }
                row.findings = &f;
                row.finding_count = 1;
                ++e.rejected;
                auto &[lines, first] = e.rules[f.rule];
                if (lines++ == 0) first = message;
            }
            t.count(row, true);
        }
    };
    ltcgroup::tally t;
    expected e;
    count(t, e, 50000);
    e.check(t, "counted");

    ltcgroup::tally copy = t;
    expected copy_expected = e;
    count(copy, copy_expected, 20000);
    count(t, e, 20000);
    copy_expected.check(copy, "the copy, counted on");
    e.check(t, "the original, counted on");

    t.clear();
    e = expected{};
    count(t, e, 5000);
    e.check(t, "cleared, counted again");
}

} // namespace
