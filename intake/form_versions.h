// The form versions: the rows of form_versions.def, and the lookup of a
// line's or a record's version code.  Parsing, validation and classification
// all decode a version here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ltc {

// The layout families.  The two version codes of a pair share a layout.
// ORDER family: the layouts of line_layouts.cpp follow it.
enum class family : std::uint8_t { unversioned, f089, f090, f091, f092 };

// A set of form versions, one bit each.
using version_set = std::uint16_t;

// v089, v010, ... v013 and v_unversioned: each version's bit.
#define LTC_FORM_VERSION(name, code, layout, rule_set, bit, label) constexpr version_set name = bit;
#include "form_versions.def"
#undef LTC_FORM_VERSION

struct form_version_row {
    const char *code;       // "089"; "" for the unversioned line
    family layout;
    std::uint8_t rule_set;  // 1, 2 or 3
    version_set bit;
    const char *label;      // "089"; "U" for the unversioned line
};

inline constexpr form_version_row form_versions[] = {
#define LTC_FORM_VERSION(name, code, layout, rule_set, bit, label) {code, family::layout, rule_set, bit, label},
#include "form_versions.def"
#undef LTC_FORM_VERSION
};
inline constexpr std::size_t form_version_count = std::size(form_versions);
inline constexpr const form_version_row &unversioned_form = form_versions[form_version_count - 1];

namespace detail {

// The rows are as the lookup below expects: each bit is the row's place,
// every code is '0' and two digits, and the unversioned line comes last.
constexpr bool form_versions_are_well_formed() {
    for (std::size_t i = 0; i < form_version_count; ++i) {
        const form_version_row &row = form_versions[i];
        if (row.bit != (1u << i)) return false;
        const bool last = i + 1 == form_version_count;
        if (last != (row.code[0] == '\0') || last != (row.layout == family::unversioned)) return false;
        if (last) continue;
        for (int k = 1; k < 3; ++k)
            if (row.code[k] < '0' || row.code[k] > '9') return false;
        if (row.code[0] != '0' || row.code[3] != '\0') return false;
    }
    return true;
}
static_assert(form_versions_are_well_formed(), "form_versions.def: bits in row order, codes \"0dd\", U last");

// The row of each version code "0ab", indexed by the number ab; the
// unversioned line's row for numbers that are no version's.
inline constexpr auto row_of_code_number = [] {
    std::array<std::uint8_t, 100> rows{};
    for (auto &row : rows) row = static_cast<std::uint8_t>(form_version_count - 1);
    for (std::size_t i = 0; i + 1 < form_version_count; ++i) {
        const char *code = form_versions[i].code;
        rows[static_cast<std::size_t>((code[1] - '0') * 10 + (code[2] - '0'))] = static_cast<std::uint8_t>(i);
    }
    return rows;
}();

} // namespace detail

// The row of the version code at the start of a line: its first three
// characters, when they are a version's code; the unversioned line's row for
// any other text (a NUL among the three ends the test) and for nullptr.
inline const form_version_row &form_version_of_code(const char *code) {
    if (code == nullptr || code[0] != '0') return unversioned_form;
    const unsigned tens = static_cast<unsigned>(static_cast<unsigned char>(code[1])) - '0';
    if (tens > 9) return unversioned_form;
    const unsigned ones = static_cast<unsigned>(static_cast<unsigned char>(code[2])) - '0';
    if (ones > 9) return unversioned_form;
    return form_versions[detail::row_of_code_number[tens * 10 + ones]];
}

// The row of a record's form_version text: a version's code and nothing
// after it, or else the unversioned line's row.
inline const form_version_row &form_version_of_record(const char *form_version) {
    const form_version_row &row = form_version_of_code(form_version);
    if (&row != &unversioned_form && form_version[3] != '\0') return unversioned_form;
    return row;
}

// The version bit of a record's form_version text (v_unversioned when it is
// none of the versions' codes).
inline version_set version_of(const char *form_version) { return form_version_of_record(form_version).bit; }

} // namespace ltc
