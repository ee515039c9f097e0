// The formatting module's JSON strings: ltcgroup's JSON Lines were written
// with nlohmann-json before the module wrote them itself, so the module's
// strings are held to that library's dump (UTF-8 kept, bytes that are no
// well-formed UTF-8 replaced by U+FFFD) byte for byte.
#include "ltcgrouper_format.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <random>
#include <string>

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

} // namespace
