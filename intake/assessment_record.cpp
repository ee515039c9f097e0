#include "assessment_record.h"

#include <cstring>

namespace ltc {

extern const field_info field_table[field_count] = {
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

namespace {

thread_local assessment_record *the_current_record = nullptr;

} // namespace

field_id find_field(const char *name) {
    if (name == nullptr) return field_id::count;
    for (std::size_t i = 0; i < field_count; ++i)
        if (std::strcmp(field_table[i].name, name) == 0) return static_cast<field_id>(i);
    return field_id::count;
}

assessment_record *current_record() { return the_current_record; }

int set_current_record(assessment_record *record) {
    the_current_record = record;
    return 1;
}

} // namespace ltc
