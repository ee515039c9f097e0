// What every program that reads files of assessment lines decides alike
// before a line reaches the library: the encoding of a file, and the lines
// it rejects itself (stage "input").  Header-only and free of other
// libraries, so that ltcgroup, the Python package and the checker page's
// WebAssembly glue share it.
//
// The encoding of a file, from its start: UTF-8
// when it starts with a UTF-8 byte order mark, or when its start is valid
// UTF-8 text that holds Hangul; CP949 otherwise.  (CP949 Hangul is a lead
// byte 0x81..0xFE and a trail byte, which practically never makes valid
// UTF-8 for a line of them; text without Hangul reads the same either way.)
// The checker page's script decides the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ltcgroup {

enum class text_encoding { cp949, utf8 };

// The start of a file that decides its encoding.
constexpr std::size_t encoding_sample_bytes = 64 << 10;

// True when text starts with the UTF-8 byte order mark.
inline bool starts_with_utf8_bom(std::string_view text) {
    return text.size() >= 3 && text[0] == '\xef' && text[1] == '\xbb' && text[2] == '\xbf';
}

// The length of the UTF-8 sequence at text[i] and its code point; 0 when it
// is not a valid sequence, or -1 when text ends within a valid beginning.
inline int utf8_sequence(std::string_view text, std::size_t i, char32_t &code) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char c = b(0);
    int n = 0;
    char32_t min = 0;
    if (c < 0x80) {
        code = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2, code = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3, code = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4, code = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    for (int k = 1; k < n; ++k) {
        if (i + static_cast<std::size_t>(k) >= text.size()) return -1;
        if ((b(static_cast<std::size_t>(k)) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (b(static_cast<std::size_t>(k)) & 0x3F);
        // Overlong forms, surrogates and code points past U+10FFFF are refused
        // as soon as their second byte shows them.
        if (k == 1 && ((n == 3 && code < (min >> 6)) || (n == 3 && code >= 0x360 && code < 0x380) ||
                       (n == 4 && code < (min >> 12)) || (n == 4 && code > 0x10FFFF >> 12)))
            return 0;
    }
    return n;
}

// What the start of a text shows.  `valid`: every sequence is well-formed
// UTF-8 (a sequence cut by the end of the text counts as well-formed when
// `cut` says the text goes on); `hangul`: it holds a Hangul syllable or
// compatibility jamo (U+AC00..U+D7A3, U+3131..U+318E).
struct utf8_scan {
    bool valid = true;
    bool hangul = false;
};

inline utf8_scan scan_utf8(std::string_view text, bool cut) {
    utf8_scan r;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t code = 0;
        const int n = utf8_sequence(text, i, code);
        if (n <= 0) {
            r.valid = n < 0 && cut;
            return r;
        }
        if ((code >= 0xAC00 && code <= 0xD7A3) || (code >= 0x3131 && code <= 0x318E)) r.hangul = true;
        i += static_cast<std::size_t>(n);
    }
    return r;
}

// The encoding of a file from its first bytes: `start` is at most
// encoding_sample_bytes of it, `whole` says whether it is the whole file.
inline text_encoding detect_encoding(std::string_view start, bool whole) {
    if (starts_with_utf8_bom(start)) return text_encoding::utf8;
    const utf8_scan s = scan_utf8(start, !whole);
    return s.valid && s.hangul ? text_encoding::utf8 : text_encoding::cp949;
}

inline const char *encoding_name(text_encoding e) { return e == text_encoding::utf8 ? "utf-8" : "cp949"; }

// ---- Lines rejected before the library sees them ---------------------------
//
// Each with its rule id, as the library's checks have theirs.

constexpr const char *input_nul_rule = "input:nul";
constexpr const char *input_encoding_rule = "input:encoding";

// A line that holds a NUL byte: the library takes a C string and would see
// only the bytes before it, so the line is rejected whole.  `offset` is the
// NUL's 0-based byte offset in the line as read.
inline std::string nul_byte_message(std::uint64_t offset) {
    return "입력 줄에 NUL 바이트(0x00)가 있습니다 (" + std::to_string(offset + 1) + "번째 바이트)";
}

// A UTF-8 line whose text CP949 cannot hold, or that is not valid UTF-8;
// `offset` is the first byte that could not be converted.
inline std::string unconvertible_message(std::size_t offset) {
    return "input line is not UTF-8 text that CP949 can hold (byte " + std::to_string(offset + 1) + ")";
}

} // namespace ltcgroup
