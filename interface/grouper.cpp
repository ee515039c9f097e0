// The exported grouping function.
#include "ltcgrouper.h"

#include "grouping_call.h"

#include <cstring>

namespace ltc {

int group_line(const char *input, grouping_call &call, finding_list *all) {
    // Copy at most 600 bytes, stopping at the caller's NUL (strnlen reads
    // nothing after the NUL nor after the 600th byte); the rest of the work
    // line is zero, as parsing expects.
    const std::size_t copied = input != nullptr ? strnlen(input, LTC_MAX_LINE) : 0;
    if (copied > 0) std::memcpy(call.work_line, input, copied);
    std::memset(call.work_line + copied, 0, work_line_read - copied);
    // A message is written with its NUL and read up to it.
    call.error_text[0] = '\0';
    // Parsing resets the record and classification its state; neither is
    // read when the line is rejected.
    call.failure = finding{};
    call.line_length = 0;

    // The stages are handed this call's record and state: nothing of the
    // call is reached through per-thread pointers.
    call.stage = call_stage::parsing;
    int length = static_cast<int>(copied);  // the work line holds no NUL before it
    const int parsed = parse_line_into(call.work_line, length, call.record, call.error_text, &call.failure);
    call.line_length = length;
    if (parsed < 0) return -1;

    call.stage = call_stage::validation;
    if (validate_record(call.record, call.error_text, &call.failure, all) < 0) return -1;

    call.stage = call_stage::classified;
    classify_record(call.record, call.classification, call.record.group_code);
    return 1;
}

} // namespace ltc

extern "C" LTC_API int32_t LTC_CALL kx_cf_getcode12(const char *input_line, char *out_code, char *out_error) {
    if (out_code == nullptr || out_error == nullptr) return -1;
    ltc::grouping_call call;
    if (ltc::group_line(input_line, call) < 0) {
        std::memcpy(out_error, call.error_text, std::strlen(call.error_text) + 1);
        return -1;
    }
    // Exactly three bytes: the code's characters, NUL for any that are missing.
    bool ended = false;
    for (int i = 0; i < LTC_CODE_SIZE; ++i) {
        ended = ended || call.record.group_code[i] == '\0';
        out_code[i] = ended ? '\0' : call.record.group_code[i];
    }
    return 1;
}
