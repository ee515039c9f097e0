#include "text.h"

namespace ltc {

int remove_character(char c, char *text) {
    if (text == nullptr) return 1;
    char *out = text;
    for (const char *in = text; *in != '\0'; ++in)
        if (*in != c) *out++ = *in;
    *out = '\0';
    return 1;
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
        if (value > INT32_MAX) value = static_cast<std::int64_t>(INT32_MAX) + 1;  // saturate
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<std::int32_t>(value);
}

std::int32_t tenths(float value) {
    // Rounded half away from zero, as lround does.
    // Parsed values have at most four digits; anything else (a record not
    // made by parsing) is held to the 32-bit range, NaN to its low end.
    const double x = static_cast<double>(value) * 10.0;
    if (!(x > -2147483648.0)) return INT32_MIN;
    if (!(x < 2147483647.0)) return INT32_MAX;
    return static_cast<std::int32_t>(x < 0 ? x - 0.5 : x + 0.5);
}

} // namespace ltc
