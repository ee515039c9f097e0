#include "assessment_record.h"

#include <cstring>

namespace ltc {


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
