// The rule catalogue, as the library keeps it: one entry per check, made
// once, on first use, from the code that runs the checks (catalogue.cpp).
#pragma once

#include "assessment_record.h"
#include "form_versions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ltc {

struct rule_entry {
    std::string id;
    std::int32_t kind = 0;  // LTC_RULE_*
    std::string section_utf8;
    version_set versions = 0;
    std::vector<field_id> items;  // the reported item first
    std::string condition_utf8;
    std::string accepts_utf8;
    std::string message_utf8;
    std::string message_cp949;
    std::string leads_to_utf8;
    std::string note_utf8;
};

// Intake's checks, the rules of the form in the order they run, then the
// classification's rules.  Made on the first call (thread-safe), never
// changed after.
const std::vector<rule_entry> &rule_catalogue();

} // namespace ltc
