// A line's bytes shown to people: in a hint, in ltcgroup explain's and
// verify's reports, in a cell of the Korean table, on the checker page.
// Part of the formatting module (ltcgrouper_format.h includes it),
// header-only and free of other libraries like input_text.h, so that the
// library's hints and every program show the same bytes the same way.
//
// A character of the text's encoding is shown as itself (in UTF-8).  A byte
// that would act instead of show, and a byte that is no character of the
// encoding, is shown as \xNN with uppercase hex digits ("\x1B", "\xFF"):
//   - the C0 controls 0x00..0x1F, TAB (0x09) among them, and DEL (0x7F):
//     an ESC [2J would clear a terminal, a TAB would move a spreadsheet's
//     text to another column;
//   - in UTF-8 text, the C1 controls U+0080..U+009F too (each of their two
//     bytes), which some terminals obey as well.
// A backslash is shown as itself: the text is for reading, not to be read
// back.
#pragma once

#include "input_text.h"
#include "ltcgrouper_batch.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace ltcgroup {

// The ASCII bytes shown as themselves: 0x20..0x7E.
inline bool shown_as_itself(unsigned char c) { return c >= 0x20 && c < 0x7F; }

inline void append_escaped_byte(std::string &out, unsigned char c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '\\';
    out += 'x';
    out += hex[c >> 4];
    out += hex[c & 15];
}

// The bytes (CP949 or UTF-8 text) as UTF-8 text that holds no control
// character.
inline std::string shown_text(std::string_view bytes, text_encoding encoding) {
    std::string shown;
    shown.reserve(bytes.size() + bytes.size() / 2);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            if (shown_as_itself(c)) shown += static_cast<char>(c);
            else append_escaped_byte(shown, c);
            ++i;
            continue;
        }
        std::size_t n = 0;  // the bytes of the character at i, 0 when none
        if (encoding == text_encoding::utf8) {
            char32_t code = 0;
            const int length = utf8_sequence(bytes, i, code);
            if (length > 0 && code >= 0xA0) n = static_cast<std::size_t>(length);
            if (n > 0) shown.append(bytes.substr(i, n));
        } else if (i + 1 < bytes.size()) {
            // A CP949 character above ASCII is a lead byte and a trail byte.
            char utf8[8];
            const int64_t length = ltc_cp949_to_utf8(bytes.data() + i, 2, utf8, sizeof utf8, nullptr);
            if (length > 0) {
                n = 2;
                shown.append(utf8, static_cast<std::size_t>(length));
            }
        }
        if (n == 0) {
            append_escaped_byte(shown, c);
            n = 1;
        }
        i += n;
    }
    return shown;
}

} // namespace ltcgroup
