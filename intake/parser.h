// Turns the work line into a record.
#pragma once

#include "finding.h"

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

// Cuts the line end as parsing does and returns the resulting line length.
int normalise_line_end(char *line);
// The same for a line whose strlen is known.
int normalise_line_end(char *line, int length);

} // namespace ltc
