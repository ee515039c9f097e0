// The rows from a major category to a group code.
#pragma once

#include <cstdint>
#include <span>

namespace ltc {

// What a row's range is over.
enum class tier_measure : std::uint8_t {
    nothing,             // one code for the major category
    adl_score,           // the ADL score
    category1_criteria,  // the number of category 1's criteria that hold
};

struct group_tier {
    const char *id;      // "rs1:A31"; stable, see rule_catalogue.cpp
    char major;          // the major category, 'A' .. 'G'
    tier_measure measure;
    std::int32_t low, high;  // inclusive
    const char *code;
};

// The rows of rule set 1 (tiered_codes) or of rule sets 2 and 3.
std::span<const group_tier> group_tiers(bool tiered_codes);

} // namespace ltc
