// Text primitives shared by intake and validation.
#pragma once

#include "text_words.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ltc {

// Removes every occurrence of c from text, in place.  Returns 1.
int remove_character(char c, char *text);

// Removes every space from the text of a field of `size` bytes (its NUL
// included), in place, as remove_character does; returns the text's length
// then.  A name padded with spaces at its end, the usual one, takes a few
// word operations.
int remove_every_space(char *text);  // remove_character(' ', text), then the length
inline int remove_spaces(char *text, std::size_t size) {
    const int length = cut_trailing_spaces(text, size);
    return length >= 0 ? length : remove_every_space(text);
}
template <std::size_t N>
int remove_spaces(char (&field)[N]) {
    return remove_spaces(field, N);
}

// 1 when text is not empty and every character is a digit '0'..'9', else -1.
int check_numeric(const char *text);

// The standard decimal conversion: leading white space skipped, an optional
// sign, then digits up to the first other character; no digits give 0.
std::int32_t decimal_value(const char *text);

// The tenths that intake read for a decimal field (36.5 -> 365).
inline std::int32_t tenths(float value) {
    // Rounded half away from zero, as lround does.
    // Parsed values have at most four digits; anything else (a record not
    // made by parsing) is held to the 32-bit range, NaN to its low end.
    const double x = static_cast<double>(value) * 10.0;
    if (!(x > -2147483648.0)) return INT32_MIN;
    if (!(x < 2147483647.0)) return INT32_MAX;
    return static_cast<std::int32_t>(x < 0 ? x - 0.5 : x + 0.5);
}

} // namespace ltc
