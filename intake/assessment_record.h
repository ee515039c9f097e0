// The assessment record: one field per form item for every form version at
// once.  Parsing fills it from the line, validation reads it (and removes the
// spaces from the three names), classification reads it and writes
// group_code.  The field list lives in record_fields.def.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ltc {

struct assessment_record {
#define LTC_TEXT(name, n) char name[(n) + 1];
#define LTC_CODE(name) char name;
#define LTC_INT(name, w) std::int32_t name;
#define LTC_DEC(name, w) float name;
#define LTC_ENTRIES(name, n, k) char name[k][(n) + 1];
#include "record_fields.def"
#undef LTC_TEXT
#undef LTC_CODE
#undef LTC_INT
#undef LTC_DEC
#undef LTC_ENTRIES
};

// One identifier per record field, in record order.
enum class field_id : std::uint16_t {
#define LTC_TEXT(name, n) name,
#define LTC_CODE(name) name,
#define LTC_INT(name, w) name,
#define LTC_DEC(name, w) name,
#define LTC_ENTRIES(name, n, k) name,
#include "record_fields.def"
#undef LTC_TEXT
#undef LTC_CODE
#undef LTC_INT
#undef LTC_DEC
#undef LTC_ENTRIES
    count
};

constexpr std::size_t field_count = static_cast<std::size_t>(field_id::count);

enum class field_kind : std::uint8_t { text, code, integer, decimal, entries };

struct field_info {
    const char *name;     // the record field's name, e.g. "a8_education_level"
    field_kind kind;
    std::uint8_t width;   // characters on the line (per entry for entries)
    std::uint8_t count;   // entries: number of texts; otherwise 1
    std::uint16_t offset; // byte offset in assessment_record
};

// Describes every field; indexed by field_id.
inline constexpr field_info field_table[] = {
#define LTC_TEXT(name, n) {#name, field_kind::text, n, 1, offsetof(assessment_record, name)},
#define LTC_CODE(name) {#name, field_kind::code, 1, 1, offsetof(assessment_record, name)},
#define LTC_INT(name, w) {#name, field_kind::integer, w, 1, offsetof(assessment_record, name)},
#define LTC_DEC(name, w) {#name, field_kind::decimal, w, 1, offsetof(assessment_record, name)},
#define LTC_ENTRIES(name, n, k) {#name, field_kind::entries, n, k, offsetof(assessment_record, name)},
#include "record_fields.def"
#undef LTC_TEXT
#undef LTC_CODE
#undef LTC_INT
#undef LTC_DEC
#undef LTC_ENTRIES
};
static_assert(sizeof field_table / sizeof field_table[0] == field_count, "ORDER record_fields.def");
inline const field_info &field_of(field_id id) { return field_table[static_cast<std::size_t>(id)]; }

// Looks a field up by its record name; field_id::count when there is none.
field_id find_field(const char *name);

} // namespace ltc
