// What a rejected line was rejected for: the message, the record field that
// the failing check looked at, and the check's id.
#pragma once

#include "assessment_record.h"
#include "messages.h"

namespace ltc {

struct finding {
    msg_id message = msg::none;
    field_id field = field_id::count;  // count: no particular field
    const char *rule = "";             // the check's id: a string literal, never null
};

} // namespace ltc
