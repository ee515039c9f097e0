// Where every field lies on the line, one table per layout family.
#pragma once

#include "assessment_record.h"
#include "form_versions.h"

#include <cstddef>
#include <cstdint>

namespace ltc {

struct layout_row {
    field_id field;
    std::uint16_t start;  // 0-based byte position on the line
    std::uint16_t width;  // bytes on the line (for entries: one entry)
};

// A layout row as parsing applies it: where the field's bytes lie on the
// line and where they go in the record.
struct parse_step {
    std::uint16_t start;   // position on the line
    std::uint16_t width;   // bytes on the line (all entries together for entries;
                           // for code, the number of neighbouring answers)
    std::uint16_t offset;  // byte offset in assessment_record
    field_kind kind;
    field_id field;
};

struct line_layout {
    family fam;
    const char *label;            // "U", "089", ...
    const layout_row *rows;
    std::size_t row_count;
    std::uint16_t fields_start;   // 3 after a version code, 0 for the unversioned line
    std::uint16_t min_length;     // shortest accepted line
    bool exact_length;            // only min_length is accepted; otherwise any
                                  // longer line, read up to the layout length
    std::uint16_t length;         // layout length
    // Moves the layout's fields from the line into the record (its rows as
    // parse steps: neighbouring answers are copied in one step): returns
    // field_id::count, or the numeric field that failed its digit rule.
    field_id (*move_fields)(const char *line, assessment_record &record);
};

// The layout of a family.
const line_layout &layout_of(family f);

// The family of the version code at the start of a line (a code of
// form_versions.def); any other text, including a shorter one, belongs to
// the unversioned line.
inline family family_of_version(const char *code) { return form_version_of_code(code).layout; }

// The row of a field in a layout, or nullptr if the family does not carry it.
const layout_row *find_row(const line_layout &layout, field_id id);

} // namespace ltc
