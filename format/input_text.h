// What is decided alike about files of assessment lines before a line
// reaches the grouping: the encoding of a file, and the lines rejected
// before the library's checks (stage "input").  Part of the formatting
// module (ltcgrouper_format.h includes it), header-only and free of other
// libraries: the library's batches decide with it, and ltcgroup, the Python
// package and the checker page name encodings and word these messages with
// the same code.
//
// The encoding of a file, from its start: UTF-16 (little or big endian)
// when it starts with a UTF-16 byte order mark; UTF-8 when it starts with a
// UTF-8 byte order mark, or when its start is valid UTF-8 text that holds
// Hangul; CP949 otherwise.  (CP949 Hangul is a lead byte 0x81..0xFE and a
// trail byte, which practically never makes valid UTF-8 for a line of them;
// text without Hangul reads the same either way.)  A start that reads as
// UTF-16 without a byte order mark (NUL bytes at every other place) is not
// guessed at: it is refused with one message (utf16_without_bom_message).
// The checker page's script decides the same way.
#pragma once

#include "ltcgrouper_batch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ltcgroup {

enum class text_encoding { cp949, utf8, utf16le, utf16be, utf16_without_bom };

// The start of a file that decides its encoding.
constexpr std::size_t encoding_sample_bytes = 64 << 10;

// True when text starts with the UTF-8 byte order mark.
inline bool starts_with_utf8_bom(std::string_view text) {
    return text.size() >= 3 && text[0] == '\xef' && text[1] == '\xbb' && text[2] == '\xbf';
}

// The UTF-16 byte order mark at the start of text: utf16le (FF FE),
// utf16be (FE FF), or cp949 when there is none.
inline text_encoding utf16_bom_of(std::string_view text) {
    if (text.size() >= 2 && text[0] == '\xff' && text[1] == '\xfe') return text_encoding::utf16le;
    if (text.size() >= 2 && text[0] == '\xfe' && text[1] == '\xff') return text_encoding::utf16be;
    return text_encoding::cp949;
}

// True when the start of a file reads as UTF-16 text without a byte order
// mark: of its two-byte units, at least a quarter hold a NUL byte, and
// almost all of those on the same side (the high byte of a Latin letter or
// digit), which neither CP949 nor UTF-8 text with the odd NUL shows.
inline bool looks_like_utf16(std::string_view text) {
    std::size_t units = text.size() / 2, nul_first = 0, nul_second = 0;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        nul_first += text[i] == '\0';
        nul_second += text[i + 1] == '\0';
    }
    const std::size_t most = std::max(nul_first, nul_second), least = std::min(nul_first, nul_second);
    return units >= 2 && most * 4 >= units && least * 8 <= most;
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

// UTF-16 bytes as UTF-8, for a program that reads a line again at the
// offsets a batch gave (the batch converts the lines it groups itself).  A
// character that is not well-formed (a lone surrogate, an odd last byte)
// ends the text; a surrogate pair becomes its four-byte character.
inline std::string utf16_to_utf8(std::string_view text, bool big_endian) {
    std::string out;
    const auto unit_at = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
        return big_endian ? char32_t(a << 8 | b) : char32_t(b << 8 | a);
    };
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        char32_t c = unit_at(i);
        if (c >= 0xDC00 && c <= 0xDFFF) break;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= text.size()) break;
            const char32_t low = unit_at(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) break;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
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
    if (const text_encoding bom = utf16_bom_of(start); bom != text_encoding::cp949) return bom;
    if (starts_with_utf8_bom(start)) return text_encoding::utf8;
    if (looks_like_utf16(start)) return text_encoding::utf16_without_bom;
    const utf8_scan s = scan_utf8(start, !whole);
    return s.valid && s.hangul ? text_encoding::utf8 : text_encoding::cp949;
}

inline const char *encoding_name(text_encoding e) {
    switch (e) {
    case text_encoding::utf8: return "utf-8";
    case text_encoding::utf16le: return "utf-16le";
    case text_encoding::utf16be: return "utf-16be";
    case text_encoding::utf16_without_bom: return "utf-16";
    default: return "cp949";
    }
}

// The text_encoding of a batch's LTC_BATCH_ENCODING_* value (AUTO: cp949).
constexpr text_encoding text_encoding_of_batch(std::int32_t encoding) {
    return encoding == LTC_BATCH_ENCODING_UTF8      ? text_encoding::utf8
           : encoding == LTC_BATCH_ENCODING_UTF16LE ? text_encoding::utf16le
           : encoding == LTC_BATCH_ENCODING_UTF16BE ? text_encoding::utf16be
                                                    : text_encoding::cp949;
}

// A file that reads as UTF-16 without a byte order mark: not read, and
// said once for the whole file (after its name).
constexpr const char utf16_without_bom_message[] =
    "BOM(바이트 순서 표시)이 없는 UTF-16 파일로 보여 읽지 않았습니다. 메모장 등에서 인코딩을 ANSI(CP949)나 "
    "UTF-8로 골라 다시 저장하거나, BOM이 붙은 UTF-16(메모장의 '유니코드')으로 저장하십시오";
constexpr const char utf16_without_bom_message_en[] =
    "it reads as UTF-16 without a byte order mark (BOM), so it was not read; save it as ANSI (CP949) or "
    "UTF-8, or as UTF-16 with its BOM (Notepad's \"Unicode\")";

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
inline std::string unconvertible_message(std::size_t offset, const char *encoding = "UTF-8") {
    return std::string("input line is not ") + encoding + " text that CP949 can hold (byte " +
           std::to_string(offset + 1) + ")";
}

} // namespace ltcgroup
