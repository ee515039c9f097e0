// Text primitives shared by intake and validation.
#pragma once

#include <cstdint>

namespace ltc {

// Removes every occurrence of c from text, in place.  Returns 1.
int remove_character(char c, char *text);

// 1 when text is not empty and every character is a digit '0'..'9', else -1.
int check_numeric(const char *text);

// The standard decimal conversion: leading white space skipped, an optional
// sign, then digits up to the first other character; no digits give 0.
std::int32_t decimal_value(const char *text);

// The tenths that intake read for a decimal field (36.5 -> 365).
std::int32_t tenths(float value);

} // namespace ltc
