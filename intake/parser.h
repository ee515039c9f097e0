// Turns the work line into a record.
#pragma once

#include "finding.h"

#include <span>

namespace ltc {

constexpr int work_line_size = 1024;
constexpr int error_text_size = 1024;

// Parses line (modifiable, NUL-terminated, at most 600 characters in a
// zero-filled 1024-byte buffer) into record.  line_length is the line's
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
