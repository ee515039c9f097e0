/*
 * Converts text between UTF-8, UTF-16 and CP949 using two tables: cp949_of_bmp maps a BMP code
 * point to a two-byte CP949 pair (zero when there is none), and cp949_pairs maps a lead/trail pair
 * back to a code point (zero when there is none). Each converter reads its input once, copies
 * ASCII straight through and writes into the caller's buffer. It returns the number of bytes
 * written, or convert_no_room when the next character does not fit, or convert_bad_byte with the
 * failing input offset stored through bad_offset when that pointer is non-null. Bytes already
 * written stay in out when an error code is returned.
 */
#include "text_convert.h"

#include "cp949_table.h"
#include "input_text.h"
#include "ltcgrouper_batch.h"

namespace ltc {

std::int64_t utf8_to_cp949(std::string_view in, char *out, std::size_t out_size, std::size_t *bad_offset,
                           bool cut) {
    std::size_t i = 0, o = 0;
    const auto fail = [&](std::size_t at) {
        if (bad_offset != nullptr) *bad_offset = at;
        return convert_bad_byte;
    };
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            if (o == out_size) return convert_no_room;
            out[o++] = static_cast<char>(c);
            ++i;
            continue;
        }
        char32_t code = 0;
        const int n = ltcgroup::utf8_sequence(in, i, code);
        if (n < 0 && cut) break;  // a sequence cut where the kept bytes end
        if (n <= 0 || code >= 0x10000) return fail(i);
        const std::uint16_t pair = cp949_of_bmp[code];
        if (pair == 0) return fail(i);
        // Because o never exceeds out_size, this subtraction cannot wrap, and a pair is never
        // split across the end of out.
        if (out_size - o < 2) return convert_no_room;
        out[o++] = static_cast<char>(pair >> 8);
        out[o++] = static_cast<char>(pair & 0xFF);
        i += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(o);
}

std::int64_t utf16_to_cp949(std::string_view in, bool big_endian, char *out, std::size_t out_size,
                            std::size_t *bad_offset, bool cut) {
    std::size_t i = 0, o = 0;
    for (; i + 1 < in.size(); i += 2) {
        const auto a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
        const char32_t code = big_endian ? (a << 8 | b) : (b << 8 | a);
        if (code < 0x80) {
            if (o == out_size) return convert_no_room;
            out[o++] = static_cast<char>(code);
            continue;
        }
        if (code >= 0xD800 && code <= 0xDFFF) {
            // With cut set, a high surrogate that is the very last unit starts a character beyond
            // the kept bytes, so the output so far is returned. Any other surrogate breaks out of
            // the loop and is refused below at its first byte.
            if (cut && code <= 0xDBFF && i + 2 == in.size()) return static_cast<std::int64_t>(o);
            break;
        }
        const std::uint16_t pair = cp949_of_bmp[code];
        if (pair == 0) break;
        if (out_size - o < 2) return convert_no_room;
        out[o++] = static_cast<char>(pair >> 8);
        out[o++] = static_cast<char>(pair & 0xFF);
    }
    // The loop stops with i at the input size, or one short of it when the length is odd. For
    // example, 5 bytes stop at i = 4: that odd byte is dropped with cut, and otherwise it is
    // refused with bad_offset 4.
    if (i == in.size() || (cut && i + 1 == in.size())) return static_cast<std::int64_t>(o);
    if (bad_offset != nullptr) *bad_offset = i;
    return convert_bad_byte;
}

std::int64_t cp949_to_utf8(std::string_view in, char *out, std::size_t out_size, std::size_t *bad_offset) {
    std::size_t i = 0, o = 0;
    while (i < in.size()) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            if (o == out_size) return convert_no_room;
            out[o++] = static_cast<char>(c);
            ++i;
            continue;
        }
        // A lead byte at the end of the input gets trail 0, which fails the range test, so it is
        // refused at its own offset.
        const auto t = i + 1 < in.size() ? static_cast<unsigned char>(in[i + 1]) : 0;
        // Each lead row holds 190 trail values, 0x41 through 0xFE. For example, 0x82 0x43 looks up
        // index 1 * 190 + 2 = 192.
        const char32_t code =
            c >= 0x81 && c <= 0xFE && t >= 0x41 && t <= 0xFE ? cp949_pairs[(c - 0x81) * 190 + (t - 0x41)] : 0;
        if (code == 0) {
            if (bad_offset != nullptr) *bad_offset = i;
            return convert_bad_byte;
        }
        // For example, code 0xAC00 needs three bytes: 0xE0 | 0xA, 0x80 | 0x30 and 0x80 | 0x00,
        // giving EA B0 80.
        const std::size_t n = code < 0x800 ? 2 : 3;
        if (out_size - o < n) return convert_no_room;
        if (n == 2) {
            out[o++] = static_cast<char>(0xC0 | (code >> 6));
        } else {
            out[o++] = static_cast<char>(0xE0 | (code >> 12));
            out[o++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        }
        out[o++] = static_cast<char>(0x80 | (code & 0x3F));
        i += 2;
    }
    return static_cast<std::int64_t>(o);
}

} // namespace ltc

extern "C" LTC_API int64_t LTC_CALL ltc_utf8_to_cp949(const char *in, size_t in_size, char *out, size_t out_size,
                                                      size_t *bad_offset) {
    // A null pointer with a nonzero size is reported as convert_no_room. A null input of size 0
    // becomes an empty view, which converts to 0 bytes.
    if ((in == nullptr && in_size > 0) || (out == nullptr && out_size > 0)) return ltc::convert_no_room;
    return ltc::utf8_to_cp949(std::string_view(in == nullptr ? "" : in, in_size), out, out_size, bad_offset);
}

extern "C" LTC_API int64_t LTC_CALL ltc_cp949_to_utf8(const char *in, size_t in_size, char *out, size_t out_size,
                                                      size_t *bad_offset) {
    if ((in == nullptr && in_size > 0) || (out == nullptr && out_size > 0)) return ltc::convert_no_room;
    return ltc::cp949_to_utf8(std::string_view(in == nullptr ? "" : in, in_size), out, out_size, bad_offset);
}
