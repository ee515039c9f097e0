/*
 * Finds a record field's identifier by its exact, case-sensitive name, scanning field_table in
 * field order.
 */
#include "assessment_record.h"

#include <cstring>

namespace ltc {

field_id find_field(const char *name) {
    if (name == nullptr) return field_id::count;
    for (std::size_t i = 0; i < field_count; ++i)
        if (std::strcmp(field_table[i].name, name) == 0) return static_cast<field_id>(i);
    // An unknown name yields field_id::count, the same result as a null name.
    return field_id::count;
}

} // namespace ltc
