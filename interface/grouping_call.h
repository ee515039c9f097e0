// One grouping call: its buffers and the order of its stages.  The exported
// functions run a call through group_line and copy out what the caller asked
// for.
#pragma once

#include "assessment_record.h"
#include "classification_state.h"
#include "finding.h"
#include "framework.h"
#include "parser.h"

namespace ltc {

// Where a call ended.
enum class call_stage : std::uint8_t { parsing, validation, classified };

struct grouping_call {
    char work_line[work_line_size];
    char error_text[error_text_size];
    assessment_record record;
    classification_state classification;
    finding failure;      // what rejected the line, when it was rejected
    call_stage stage;
    int line_length;      // after the line end was cut
};

// Runs one call on input (NULL counts as an empty text; at most 600 bytes
// are read and none after its NUL).  Returns 1 when accepted (group code in
// call.record.group_code) and -1 when rejected (message in call.error_text).
// With `all`, validation records every failing rule there.
int group_line(const char *input, grouping_call &call, finding_list *all = nullptr);

} // namespace ltc
