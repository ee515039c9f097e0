// The classification rules as a catalogue: one entry per rule, described
// from the very tables the rules run from (rule_tables.h).
#pragma once

#include "assessment_record.h"
#include "form_versions.h"

#include <span>

namespace ltc {

struct classification_rule_info {
    const char *id;              // stable, e.g. "rs1:2G"; see rule_catalogue.cpp
    const char *condition_utf8;  // when the rule holds, plain Korean
    const char *leads_to_utf8;   // "범주 2 충족 (2G)", "범주 2 판정 끝(미충족)", "주 범주 B", "분류군 A31" ...
    const field_id *items;       // the record fields it reads, those of the
    int item_count;              // conditions it names included
    version_set versions;        // the form versions (rule sets) it applies to
};

// Every classification rule, in the order a run evaluates them: the
// indicators, the category lists of rule set 1, 2 and 3, the major category,
// the count of category 1's criteria and the group codes.  Built on first use
// (thread-safe) and kept for the program's life.
std::span<const classification_rule_info> classification_rules();

// The entry of an id; nullptr when there is none.
const classification_rule_info *find_classification_rule(const char *id);

} // namespace ltc
