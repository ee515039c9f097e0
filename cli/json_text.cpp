#include "json_text.h"

namespace ltcgroup {

void append_json_string(std::string &out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    static constexpr std::string_view replacement = "\xef\xbf\xbd";
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xf];
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        // The bytes that follow the first, and the range of the second:
        // narrower after E0, ED, F0 and F4, so that no character is written
        // in more bytes than it needs, none is a surrogate and none lies
        // beyond U+10FFFF.
        std::size_t follow = 0;
        unsigned char low = 0x80, high = 0xbf;
        if (c >= 0xc2 && c <= 0xdf) follow = 1;
        else if (c >= 0xe0 && c <= 0xef) follow = 2;
        else if (c >= 0xf0 && c <= 0xf4) follow = 3;
        if (c == 0xe0) low = 0xa0;
        else if (c == 0xed) high = 0x9f;
        else if (c == 0xf0) low = 0x90;
        else if (c == 0xf4) high = 0x8f;
        if (follow == 0) {  // starts no character
            out += replacement;
            ++i;
            continue;
        }
        std::size_t k = 1;
        for (; k <= follow && i + k < text.size(); ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xbf)) break;
        }
        if (k > follow) {
            out.append(text.substr(i, k));
        } else {
            out += replacement;  // the byte that broke the character starts the next one
        }
        i += k;
    }
    out += '"';
}

} // namespace ltcgroup
