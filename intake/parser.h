// Turns the work line into a record.
#pragma once

#include "finding.h"
#include "ltcgrouper.h"

#include <cstddef>

#include <span>

namespace ltc {

constexpr int work_line_size = 1024;
constexpr int error_text_size = 1024;
// The bytes of the work line that parsing reads: the line, at most 600
// characters, and the NULs after it as far as the longest read of a field,
// which starts before the 600th byte and takes at most 8 (an earlier
// grouping call may have left anything after them).
constexpr std::size_t work_line_read = 640;
static_assert(LTC_MAX_LINE + 8 <= work_line_read && work_line_read <= work_line_size);

// Parses line (modifiable, NUL-terminated, at most 600 characters in a
// 1024-byte buffer whose first work_line_read bytes after them are zero)
// into record.  line_length is the line's
// strlen on entry and its length after the line end was cut on return (also
// when parsing fails).  Returns 1, or -1 with the message at the start of
// error_text (and, when failure is given, what failed).
struct assessment_record;
int parse_line_into(char *line, int &line_length, assessment_record &record, char *error_text,
                    finding *failure = nullptr);

// The check of a line's length against its version code, and the digit
// check of each numeric field whose characters must all be digits, in the
// order the fields are met on the line: the checks of intake, with their
// ids.
inline constexpr const char *version_length_rule = "version:length";
struct digit_rule {
    field_id field;
    msg_id message;
    const char *id;
};
std::span<const digit_rule> intake_digit_rules();

// Cuts the line end as parsing does and returns the resulting line length.
int normalise_line_end(char *line);
// The same for a line whose strlen is known.
int normalise_line_end(char *line, int length);

} // namespace ltc
