// Moving a layout's fields from the line into the record, with every step of
// the layout known when the library is built: each field becomes a few
// fixed-size moves or a fixed number of digits, one after another, with no
// loop over the steps and no test of a step's kind or width at run time.
//
// The work line is zero-filled after its end, so a field that the line
// reaches only in part, or not at all, moves as the characters present and
// NULs.
#pragma once

#include "assessment_record.h"
#include "line_layouts.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace ltc {

// A layout's rows as parsing applies them (see parse_steps in line_layouts.cpp).
struct compiled_steps {
    std::array<parse_step, 300> steps{};
    std::size_t count = 0;
};

// The value of a numeric field that is not all digits: false when the field
// has a digit rule and fails it, otherwise true with the number its text
// reads as.  (Defined with the digit rules, in parser.cpp.)
bool number_of_text(field_id field, const char *source, int width, std::int32_t &number);

// The width characters are all digits; their number in `number`.
template <int width>
inline bool digits_value(const char *source, std::int32_t &number) {
    std::uint32_t not_digit = 0;
    std::int32_t value = 0;
    for (int i = 0; i < width; ++i) {
        const std::uint32_t d = static_cast<unsigned char>(source[i]) - static_cast<std::uint32_t>('0');
        not_digit |= d > 9 ? 1u : 0u;
        value = value * 10 + static_cast<std::int32_t>(d);
    }
    number = value;
    return not_digit == 0;
}

// Stores a number field's number as the record holds it: an integer, or a
// decimal in tenths.
template <parse_step step>
inline void store_number(char *target, std::int32_t number) {
    if constexpr (step.kind == field_kind::integer) {
        std::memcpy(target, &number, sizeof number);
    } else {
        const float value = static_cast<float>(number) / 10.0f;
        std::memcpy(target, &value, sizeof value);
    }
}

// A number field that is not all digits (kept out of the way of the usual
// one): its number as number_of_text reads it, stored as move_field stores
// it; false when it fails its digit rule.
template <parse_step step>
[[gnu::noinline, gnu::cold]] bool move_other_number(const char *source, char *target) {
    std::int32_t number = 0;
    if (!number_of_text(step.field, source, step.width, number)) return false;
    store_number<step>(target, number);
    return true;
}

template <parse_step step>
inline bool move_field(const char *line, assessment_record &record, field_id &failed) {
    const char *source = line + step.start;
    char *target = reinterpret_cast<char *>(&record) + step.offset;
    if constexpr (step.kind == field_kind::code || step.kind == field_kind::text) {
        std::memcpy(target, source, step.width);  // one answer, several neighbouring ones, or a text
    } else if constexpr (step.kind == field_kind::entries) {
        // Twenty 8-character entries, each a string of its own in the record.
        auto &entries = record.e3g_catheter_entries;
        constexpr int entry_width = sizeof entries[0] - 1;
        for (std::size_t k = 0; k < std::size(entries); ++k)
            std::memcpy(entries[k], source + k * entry_width, entry_width);
    } else {
        static_assert(step.width >= 1 && step.width <= 7, "a number field fits number_of_text's copy");
        // The usual field, all digits, converts as it stands: it passes the
        // digit rule, and the decimal conversion of its digits is their number.
        std::int32_t number = 0;
        if (!digits_value<step.width>(source, number)) {
            if (move_other_number<step>(source, target)) return true;
            failed = step.field;
            return false;
        }
        store_number<step>(target, number);
    }
    return true;
}

template <const compiled_steps &steps, std::size_t... i>
inline field_id move_steps(const char *line, assessment_record &record, std::index_sequence<i...>) {
    field_id failed = field_id::count;
    (move_field<steps.steps[i]>(line, record, failed) && ...);  // stops at the first failure
    return failed;
}

// Moves every field of the layout whose steps are `steps`.  Returns
// field_id::count, or the numeric field that failed its digit rule (the
// fields after it are not moved).
template <const compiled_steps &steps>
field_id move_fields(const char *line, assessment_record &record) {
    return move_steps<steps>(line, record, std::make_index_sequence<steps.count>{});
}

} // namespace ltc
