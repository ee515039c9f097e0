// Where a record field lies on a line: what the explaining calls and the
// batches report for a finding.
#pragma once

#include "assessment_record.h"
#include "line_layouts.h"

#include <cstdint>

namespace ltc {

struct line_place {
    std::int32_t position;  // 0-based byte position, -1 when none
    std::int32_t width;     // bytes, 0 when none
};

// Where a record field lies on a line of the family: the version code at
// the start of a versioned line, a row of the layout otherwise.
inline line_place place_of(family fam, field_id id) {
    if (id == field_id::count) return {-1, 0};
    const line_layout &layout = layout_of(fam);
    if (id == field_id::form_version) return layout.fields_start == 3 ? line_place{0, 3} : line_place{-1, 0};
    const layout_row *row = find_row(layout, id);
    if (row == nullptr) return {-1, 0};
    return {row->start, static_cast<std::int32_t>(row->width * field_of(id).count)};
}

} // namespace ltc
