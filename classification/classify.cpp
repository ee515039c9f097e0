#include "classification_state.h"

#include "assessment_record.h"

#include <cstring>

namespace ltc {

namespace {
thread_local classification_state *the_current_state = nullptr;
}

classification_state *current_classification() { return the_current_state; }

int set_current_classification(classification_state *state) {
    the_current_state = state;
    return 1;
}

// Placeholder until the category rules are written: no group applies and the
// group code stays empty.
int classify_assessment(char *destination) {
    assessment_record *record = current_record();
    classification_state *state = current_classification();
    if (record == nullptr || state == nullptr) return 0;
    std::memset(state, 0, sizeof *state);
    if (destination != nullptr && destination != record->group_code)
        std::memcpy(destination, record->group_code, sizeof record->group_code);
    return 0;
}

} // namespace ltc
