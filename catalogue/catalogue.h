// The rule catalogue, as the library keeps it: one entry per check, made
// once, on first use, from the code that runs the checks (catalogue.cpp).
#pragma once

#include "assessment_record.h"
#include "framework.h"
#include "form_versions.h"
#include "messages.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ltc {

// A condition a rule of the form is checked under, as the section unit
// writes it: `v.is(F(item), '1')` is {is, item, count, "1"}.
struct condition_ref {
    condition_kind kind;
    field_id item;
    field_id second;  // is_either's other item; count otherwise
    std::string answers;
    bool operator==(const condition_ref &) const = default;
};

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
    msg_id message = msg::none;  // intake and validation rules of the library's messages
    // The rules of the form: each way to reach the rule, as the conditions
    // that all hold on it (none: always checked).
    std::vector<std::vector<condition_ref>> paths;
};

// Intake's checks, the rules of the form in the order they run, then the
// classification's rules.  Made on the first call (thread-safe), never
// changed after.
const std::vector<rule_entry> &rule_catalogue();
// The entry of an id, or nullptr.
const rule_entry *find_rule(std::string_view id);

} // namespace ltc
