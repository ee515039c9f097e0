// The library's UTF-8 <-> CP949 converter against the C library's iconv:
// every character of the Basic Multilingual Plane one way, every pair of
// bytes the other.
#include "ltcgrouper_batch.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>
#include <string>

namespace {

// iconv's conversion of a whole text, or nothing when it refuses any of it.
class iconv_converter {
public:
    // iconv_open gives (iconv_t)-1 when the system lacks the conversion, which usable() tests for.
    iconv_converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~iconv_converter() {
        // Only a descriptor that iconv_open really opened is closed.
        if (usable()) iconv_close(cd_);
    }
    bool usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    std::optional<std::string> operator()(const std::string &text) {
        // With every buffer argument null, iconv returns the descriptor to its initial state, so
        // nothing from the text before carries over.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Room for four output bytes per input byte plus eight more.
        std::string out(text.size() * 4 + 8, '\0');
        char *in = const_cast<char *>(text.data()), *o = out.data();
        std::size_t in_left = text.size(), out_left = out.size();
        // One byte iconv refuses makes the whole text count as refused, never a partial result.
        if (iconv(cd_, &in, &in_left, &o, &out_left) == static_cast<std::size_t>(-1)) return std::nullopt;
        // The flush call writes whatever the conversion still holds at the end of the input.
        if (iconv(cd_, nullptr, nullptr, &o, &out_left) == static_cast<std::size_t>(-1)) return std::nullopt;
        // out_left is the unused tail, so the string keeps only the bytes written.
        out.resize(out.size() - out_left);
        return out;
    }

private:
    iconv_t cd_;
};

// Encodes a code point below U+10000 as one to three UTF-8 bytes; there is no four-byte form, and
// callers leave out the surrogates.
std::string utf8_of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

std::optional<std::string> library_utf8_to_cp949(const std::string &text, std::size_t *bad = nullptr) {
    // Two output bytes per input byte; any negative return, whether a refusal or too little room,
    // becomes nullopt.
    std::string out(text.size() * 2, '\0');
    const int64_t n = ltc_utf8_to_cp949(text.data(), text.size(), out.data(), out.size(), bad);
    if (n < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<std::string> library_cp949_to_utf8(const std::string &text, std::size_t *bad = nullptr) {
    // A CP949 pair becomes at most three UTF-8 bytes, so two input bytes get 2*3/2+1 = 4 bytes of
    // room.
    std::string out(text.size() * 3 / 2 + 1, '\0');
    const int64_t n = ltc_cp949_to_utf8(text.data(), text.size(), out.data(), out.size(), bad);
    if (n < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

TEST(Convert, EveryBmpCharacterToCp949AsIconv) {
    iconv_converter reference("CP949", "UTF-8");
    if (!reference.usable()) GTEST_SKIP() << "this system's iconv has no CP949";
    int differences = 0, converted = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;  // no UTF-8 form
        const std::string text = utf8_of(c);
        const auto ours = library_utf8_to_cp949(text);
        const auto theirs = reference(text);
        // Counts only the characters the library converts, whatever iconv did.
        converted += ours.has_value();
        // Two nullopts compare equal and two strings must match byte for byte; only the first ten
        // differences are reported, but all are counted.
        if (ours != theirs && ++differences <= 10)
            ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << ": library "
                          << (ours ? "converts" : "refuses") << ", iconv " << (theirs ? "converts" : "refuses");
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(converted, 17000);  // ASCII, 11,172 syllables, hanja, symbols
}

TEST(Convert, EveryCp949PairToUtf8AsIconv) {
    iconv_converter reference("UTF-8", "CP949");
    if (!reference.usable()) GTEST_SKIP() << "this system's iconv has no CP949";
    int differences = 0;
    // Trail bytes cover all 256 values, so a lead byte followed by ASCII or by another lead byte
    // is compared as well.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const std::string text{static_cast<char>(lead), static_cast<char>(trail)};
            const auto ours = library_cp949_to_utf8(text);
            const auto theirs = reference(text);
            if (ours != theirs && ++differences <= 10)
                ADD_FAILURE() << std::hex << lead << " " << trail << ": library "
                              << (ours ? "converts" : "refuses") << ", iconv " << (theirs ? "converts" : "refuses");
        }
    }
    EXPECT_EQ(differences, 0);
}

TEST(Convert, RefusalsNameTheFirstBadByte) {
    struct case_ {
        const char *name;
        std::string text;
        bool utf8_in;
        std::size_t bad;
    };
    const case_ cases[] = {
        {"overlong slash", "ab\xc0\xaf", true, 2},
        {"surrogate", "a\xed\xa0\x80", true, 1},
        {"past the plane", "\xf0\x9f\x98\x80", true, 0},
        {"lone continuation", "abc\x80", true, 3},
        {"cut at the end", "\xea\xb0", true, 0},
        {"lead byte at the end", "ab\xb0", false, 2},
        {"unmapped pair", "a\xc9\x41", false, 1},
        {"byte 0xFF", "\xff", false, 0},
    };
    for (const case_ &c : cases) {
        // 99 is no position in any case text, so a call that leaves bad unset fails the check.
        std::size_t bad = 99;
        const auto out = c.utf8_in ? library_utf8_to_cp949(c.text, &bad) : library_cp949_to_utf8(c.text, &bad);
        EXPECT_FALSE(out.has_value()) << c.name;
        EXPECT_EQ(bad, c.bad) << c.name;
    }
}

TEST(Convert, TooLittleRoomIsToldApart) {
    char out[3];
    // Two syllables need four bytes but only three fit, and the result is -2 rather than a
    // refusal.
    EXPECT_EQ(ltc_utf8_to_cp949("\xea\xb0\x80\xea\xb0\x80", 6, out, sizeof out, nullptr), -2);
    // One syllable needs two bytes and fits, and the count of bytes written is returned.
    EXPECT_EQ(ltc_utf8_to_cp949("\xea\xb0\x80", 3, out, sizeof out, nullptr), 2);
    EXPECT_EQ(std::string(out, 2), "\xb0\xa1");
    // The pair's three UTF-8 bytes need exactly three bytes of room; two gives -2.
    EXPECT_EQ(ltc_cp949_to_utf8("\xb0\xa1", 2, out, 2, nullptr), -2);
    EXPECT_EQ(ltc_cp949_to_utf8("\xb0\xa1", 2, out, 3, nullptr), 3);
    EXPECT_EQ(std::string(out, 3), "\xea\xb0\x80");
}

} // namespace
