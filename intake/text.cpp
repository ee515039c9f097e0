/*
 * Edits and reads NUL-terminated text in place: removing one character throughout, checking for
 * all digits, and converting decimal text to a 32-bit value that saturates instead of overflowing.
 */
#include "text.h"

#include <cstring>

namespace ltc {

int remove_character(char c, char *text) {
    if (text == nullptr) return 1;
    // Up to the first c nothing moves.
    char *out = text;
    while (*out != '\0' && *out != c) ++out;
    if (*out == '\0') return 1;
    // The write pointer starts at the first c, so each kept character shifts left over removed
    // ones: "a b" becomes "ab".
    for (const char *in = out; *in != '\0'; ++in)
        if (*in != c) *out++ = *in;
    *out = '\0';
    return 1;
}

int remove_every_space(char *text) {
    remove_character(' ', text);
    return static_cast<int>(std::strlen(text));
}

int check_numeric(const char *text) {
    if (text == nullptr || *text == '\0') return -1;
    for (; *text != '\0'; ++text)
        if (*text < '0' || *text > '9') return -1;
    return 1;
}

std::int32_t decimal_value(const char *text) {
    if (text == nullptr) return 0;
    const char *p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = (*p++ == '-');
    std::int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Capping at INT32_MAX+1 stops long digit runs overflowing, and negating that cap still
        // gives exactly INT32_MIN.
        if (value > INT32_MAX) value = static_cast<std::int64_t>(INT32_MAX) + 1;  // saturate
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<std::int32_t>(value);
}

} // namespace ltc
