// From the major category to the 3-character group code: tiered for 089, 010
// and the unversioned line, one code per category for the later forms.
#include "classification.h"

#include <initializer_list>

namespace ltc {

namespace {

struct tier {
    std::int32_t low, high;  // inclusive
    const char *code;
};

// The first tier, from the top, whose range holds the value.
int write_first_tier(char *group_code, std::int32_t value, std::initializer_list<tier> tiers) {
    for (const tier &t : tiers) {
        if (value < t.low || value > t.high) continue;
        group_code[0] = t.code[0];
        group_code[1] = t.code[1];
        group_code[2] = t.code[2];
        group_code[3] = '\0';
        return 1;
    }
    return 0;
}

} // namespace

std::int32_t count_category1_tier(const classification_run &x) {
    const assessment_record *r = x.record;
    const classification_state *s = x.state;
    if (r == nullptr || s == nullptr) return 0;
    std::int32_t count = 0;
    if (coma_total_dependence(x)) ++count;
    if (r->g1d_internal_bleeding == '1') ++count;
    if (r->k1k_central_parenteral_nutrition == '1') ++count;
    if (r->k1j_ventilator == '1') ++count;
    if (s->category2_met == 1) ++count;
    if (s->category3_met == 1) ++count;
    return count;
}

int map_group_code_tiered(const classification_run &x, char *group_code) {
    const classification_state *s = x.state;
    if (s == nullptr || group_code == nullptr) return 0;
    const std::int32_t adl = s->adl_score;
    switch (s->major_category[0]) {
    case 'A': return write_first_tier(group_code, s->category1_tier_count, {{3, 6, "A11"}, {1, 2, "A12"}});
    case 'B': return write_first_tier(group_code, adl, {{17, 20, "A21"}, {9, 16, "A22"}, {4, 8, "A23"}});
    case 'C': return write_first_tier(group_code, adl, {{16, 20, "A31"}, {9, 15, "A32"}, {4, 8, "A33"}});
    case 'D': return write_first_tier(group_code, 0, {{0, 0, "A41"}});
    case 'E': return write_first_tier(group_code, 0, {{0, 0, "A51"}});
    case 'F': return write_first_tier(group_code, adl, {{13, 20, "A61"}, {6, 12, "A62"}});
    case 'G': return write_first_tier(group_code, adl, {{13, 20, "A71"}, {6, 12, "A72"}, {4, 5, "A73"}});
    default: return 0;
    }
}

int map_group_code_flat(const classification_run &x, char *group_code) {
    const classification_state *s = x.state;
    if (s == nullptr || group_code == nullptr) return 0;
    switch (s->major_category[0]) {
    case 'A': return write_first_tier(group_code, 0, {{0, 0, "A11"}});
    case 'B': return write_first_tier(group_code, 0, {{0, 0, "A21"}});
    case 'C': return write_first_tier(group_code, 0, {{0, 0, "A31"}});
    case 'F': return write_first_tier(group_code, 0, {{0, 0, "A61"}});
    case 'G': return write_first_tier(group_code, 0, {{0, 0, "A71"}});
    default: return 0;  // behaviour and cognition are not categories of these forms
    }
}

} // namespace ltc
