// Text eight characters at a time: a field's characters loaded into one
// 64-bit word and tested or converted with a few word operations instead of
// a loop over its characters.  Every load here is of bytes the caller owns:
// a record field of known size, or the work line, which is longer than any
// layout.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ltc {

// The words below hold the first character in their lowest byte.
inline constexpr bool words_hold_text_in_order = std::endian::native == std::endian::little;

// A byte repeated in every byte of a word.
constexpr std::uint64_t every_byte(std::uint8_t b) { return 0x0101010101010101ull * b; }

// The 8 bytes at p as a word.
inline std::uint64_t load_word(const char *p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// 0x80 in each byte of w that is 0, and 0 in every other byte.  (No carry
// leaves a byte: its low seven bits plus 0x7F are at most 0xFE.)
constexpr std::uint64_t zero_bytes(std::uint64_t w) {
    constexpr std::uint64_t low7 = every_byte(0x7F);
    return ~(((w & low7) + low7) | w | low7);
}

// Every byte of w is a digit '0'..'9'.  (A byte 0x30..0x39 keeps its high
// half at 3 when 6 is added; any other byte has another high half before or
// after.  A carry out of a byte needs a high half of F, which the first test
// already refuses.)
constexpr bool all_digits(std::uint64_t w) {
    constexpr std::uint64_t high = every_byte(0xF0), three = every_byte(0x30);
    return (w & high) == three && ((w + every_byte(0x06)) & high) == three;
}

// The pairs of digits of a word of 8 digits (the text in order): the number
// of characters 0-1 in byte 0, of 2-3 in byte 2, of 4-5 in byte 4 and of 6-7
// in byte 6.  Only for words that words_hold_text_in_order.
constexpr std::uint64_t digit_pairs(std::uint64_t w) {
    const std::uint64_t d = w - every_byte('0');
    return ((d * 10) + (d >> 8)) & 0x00FF00FF00FF00FFull;
}

// The bytes flagged 0x80 in `flags` (zero_bytes) as the low 8 bits of a
// number, bit i for byte i.  Only for words that words_hold_text_in_order.
constexpr unsigned flagged_bits(std::uint64_t flags) {
    return static_cast<unsigned>(((flags >> 7) * 0x0102040810204080ull) >> 56);
}

// Removes the spaces of the text of a field of `size` bytes (9 to 16, its
// last byte NUL) when they all come after its other characters, as the
// padding of a fixed-width name does: its NUL is put in place of the first
// of them and nothing else is written, which is what removing every space
// does to such a text.  Returns the text's length then, or -1 without
// writing when a space or NUL comes before another character, the last byte
// is not NUL or the size is not one of these.  Reads the field's bytes
// only, as two words (the first 8 and the last 8).
inline int cut_trailing_spaces(char *text, std::size_t size) {
    if constexpr (words_hold_text_in_order) {
        if (size >= 9 && size <= 16 && text[size - 1] == '\0') {
            const std::size_t second = size - 8;  // where the second word starts
            // A space and a NUL both become 0 without bit 0x20.
            constexpr std::uint64_t without_0x20 = every_byte(0xDF);
            const unsigned blank = flagged_bits(zero_bytes(load_word(text) & without_0x20)) |
                                   flagged_bits(zero_bytes(load_word(text + second) & without_0x20)) << second;
            // Spaces and NULs from the first of them to the last byte: adding
            // the lowest bit carries through them all.
            if (blank + (blank & (0u - blank)) != 1u << size) return -1;
            const unsigned first = static_cast<unsigned>(std::countr_zero(blank));
            text[first] = '\0';
            return static_cast<int>(first);
        }
    }
    return -1;
}

} // namespace ltc
