// UTF-8 and CP949 text, converted with the tables generated from the CP949
// codec: strict both ways, nothing replaced, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ltc {

// The result of a conversion that failed on a byte (its offset is given
// back) or that did not fit the room given.
constexpr std::int64_t convert_bad_byte = -1;
constexpr std::int64_t convert_no_room = -2;

// UTF-8 into CP949 at out (2 * in.size() bytes always suffice).  Returns the
// bytes written, or one of the codes above.  `cut`: the text is the kept
// start of a longer one, so a well-formed sequence cut by its end is left
// out instead of refused.
std::int64_t utf8_to_cp949(std::string_view in, char *out, std::size_t out_size, std::size_t *bad_offset,
                           bool cut = false);

// UTF-16 (big_endian or little) into CP949 at out (in.size() bytes always
// suffice), with the same results; bad_offset is the offset of the first
// byte of the code unit that fails.  Surrogates are refused: the characters
// they make are beyond what CP949 holds.  An odd last byte is refused, or
// with `cut` left out, as is a high surrogate at the end.
std::int64_t utf16_to_cp949(std::string_view in, bool big_endian, char *out, std::size_t out_size,
                            std::size_t *bad_offset, bool cut = false);

// CP949 into UTF-8 at out (3 * in.size() / 2 + 1 bytes always suffice).
std::int64_t cp949_to_utf8(std::string_view in, char *out, std::size_t out_size, std::size_t *bad_offset);

} // namespace ltc
