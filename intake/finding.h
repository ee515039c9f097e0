// What a rejected line was rejected for: the message and the record field
// that the failing check looked at.
#pragma once

#include "assessment_record.h"
#include "messages.h"

namespace ltc {

struct finding {
    msg message = msg::none;
    field_id field = field_id::count;  // count: no particular field
};

} // namespace ltc
