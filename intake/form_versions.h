// The form versions: the rows of form_versions.def, and the lookup of a
// line's or a record's version code.  Parsing, validation and classification
// all decode a version here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ltc {

// The layout families (form_families.def).  The two version codes of a pair
// share a layout.
enum class family : std::uint8_t {
#define LTC_FORM_FAMILY(name, ...) name,
#include "form_families.def"
#undef LTC_FORM_FAMILY
};

struct form_family_row {
    family fam;
    const char *label;              // "089"; "U" for the unversioned line
    std::uint16_t fields_start;     // 3 after a version code, 0 for the unversioned line
    std::uint16_t required_length;  // shortest line accepted
    bool exact_length;              // only required_length is accepted
    std::uint16_t maximum_length;   // the layout length
    std::uint16_t signature_length; // the optional signature block at the layout's end
};

inline constexpr form_family_row form_families[] = {
#define LTC_FORM_FAMILY(name, label, fields_start, required, exact, maximum, signature) \
    {family::name, label, fields_start, required, exact, maximum, signature},
#include "form_families.def"
#undef LTC_FORM_FAMILY
};
inline constexpr std::size_t form_family_count = std::size(form_families);
inline constexpr const form_family_row &family_row(family f) { return form_families[static_cast<std::size_t>(f)]; }

// A set of form versions, one bit each.
using version_set = std::uint16_t;

// The checks a version makes apart from its family (the column "examines").
namespace examine {
enum : std::uint8_t { none = 0, catheter_date = 1u << 0, diary_days = 1u << 1 };
}

namespace detail {
enum form_version_place : unsigned {
#define LTC_FORM_VERSION(name, ...) place_##name,
#include "form_versions.def"
#undef LTC_FORM_VERSION
    place_count
};
static_assert(place_count <= 16, "version_set has a bit for each form version");
} // namespace detail

// v089, v010, ... v013 and v_unversioned: each version's bit, its row's place.
#define LTC_FORM_VERSION(name, ...) constexpr version_set name = static_cast<version_set>(1u << detail::place_##name);
#include "form_versions.def"
#undef LTC_FORM_VERSION

struct form_version_row {
    const char *code;       // "089"; "" for the unversioned line
    family layout;
    std::uint8_t rule_set;  // 1, 2 or 3
    std::uint8_t examines;  // examine::*
    version_set bit;
    const char *label;      // "089"; "U" for the unversioned line
    const char *label_ko;   // UTF-8: "089"; "구 서식"
    const char *label_en;   // "089"; "unversioned"
};

inline constexpr form_version_row form_versions[] = {
#define LTC_FORM_VERSION(name, code, layout, rule_set, examines, label, label_ko, label_en) \
    {code, family::layout, rule_set, [] { using namespace examine; return static_cast<std::uint8_t>(examines); }(), \
     name, label, label_ko, label_en},
#include "form_versions.def"
#undef LTC_FORM_VERSION
};
inline constexpr std::size_t form_version_count = std::size(form_versions);
inline constexpr const form_version_row &unversioned_form = form_versions[form_version_count - 1];

// The rule sets run from 1 to the highest in the table.
inline constexpr int rule_set_count = [] {
    int n = 0;
    for (const form_version_row &row : form_versions) n = row.rule_set > n ? row.rule_set : n;
    return n;
}();

// ---- Version sets by condition ----------------------------------------------
// The sets the rules name are conditions on the columns of form_versions.def.

template <class Wanted>
constexpr version_set versions_where(Wanted wanted) {
    version_set set = 0;
    for (const form_version_row &row : form_versions)
        if (wanted(row)) set = static_cast<version_set>(set | row.bit);
    return set;
}
// Every version, the unversioned line included.
constexpr version_set every_form_version() {
    return versions_where([](const form_version_row &) { return true; });
}
// The versions of one layout family.
constexpr version_set versions_of_family(family f) {
    return versions_where([f](const form_version_row &r) { return r.layout == f; });
}
// The versions whose family comes before f (the unversioned line first).
constexpr version_set versions_before_family(family f) {
    return versions_where([f](const form_version_row &r) { return r.layout < f; });
}
// The versions of family f and of the families after it.
constexpr version_set versions_from_family(family f) {
    return versions_where([f](const form_version_row &r) { return r.layout >= f; });
}
// The versions of a rule set.
constexpr version_set versions_of_rule_set(int rule_set) {
    return versions_where([rule_set](const form_version_row &r) { return r.rule_set == rule_set; });
}
// The versions that make a check apart from their family (examine::*).
constexpr version_set versions_examining(std::uint8_t check) {
    return versions_where([check](const form_version_row &r) { return (r.examines & check) != 0; });
}

namespace detail {

// The rows are as the lookup below expects: each bit is the row's place,
// every code is '0' and two digits, and the unversioned line comes last.
constexpr bool form_versions_are_well_formed() {
    for (std::size_t i = 0; i < form_version_count; ++i) {
        const form_version_row &row = form_versions[i];
        if (row.bit != (1u << i) || row.rule_set < 1) return false;
        const bool last = i + 1 == form_version_count;
        if (last != (row.code[0] == '\0') || last != (row.layout == family::unversioned)) return false;
        if (last) continue;
        for (int k = 1; k < 3; ++k)
            if (row.code[k] < '0' || row.code[k] > '9') return false;
        if (row.code[0] != '0' || row.code[3] != '\0') return false;
    }
    return true;
}
static_assert(form_versions_are_well_formed(), "form_versions.def: codes \"0dd\", U last, rule sets from 1");

constexpr bool families_are_well_formed() {
    for (std::size_t i = 0; i < form_family_count; ++i) {
        const form_family_row &f = form_families[i];
        if (f.fam != static_cast<family>(i) || f.required_length > f.maximum_length) return false;
        if (f.exact_length != (f.required_length == f.maximum_length)) return false;
        if (f.maximum_length - f.required_length != f.signature_length) return false;
    }
    return form_families[0].fam == family::unversioned;
}
static_assert(families_are_well_formed(), "form_families.def: in enum order, the unversioned line first, lengths agree");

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
