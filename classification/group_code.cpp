// From the major category to the 3-character group code: tiered for 089, 010
// and the unversioned line, one code per category for the later forms.
#include "classification.h"
#include "group_code_table.h"
#include "rule_tables.h"

namespace ltc {

using namespace build;
using enum field_id;

// The criteria of category 1 that are counted for its tier: the rules of
// rule set 1's category 1 and the two categories below it.
const counted_condition category1_tier_criteria =
    counted<any(ref(coma_total_dependence_condition), yes(g1d_internal_bleeding), yes(k1k_central_parenteral_nutrition),
             yes(k1j_ventilator), category_met(2), category_met(3))>;

namespace {

using enum tier_measure;

// ORDER major category: rows of one major category together, the highest
// tier first.
constexpr group_tier tiered[] = {
    {"rs1:A11", 'A', category1_criteria, 3, 6, "A11"},
    {"rs1:A12", 'A', category1_criteria, 1, 2, "A12"},
    {"rs1:A21", 'B', adl_score, 17, 20, "A21"},
    {"rs1:A22", 'B', adl_score, 9, 16, "A22"},
    {"rs1:A23", 'B', adl_score, 4, 8, "A23"},
    {"rs1:A31", 'C', adl_score, 16, 20, "A31"},
    {"rs1:A32", 'C', adl_score, 9, 15, "A32"},
    {"rs1:A33", 'C', adl_score, 4, 8, "A33"},
    {"rs1:A41", 'D', nothing, 0, 0, "A41"},
    {"rs1:A51", 'E', nothing, 0, 0, "A51"},
    {"rs1:A61", 'F', adl_score, 13, 20, "A61"},
    {"rs1:A62", 'F', adl_score, 6, 12, "A62"},
    {"rs1:A71", 'G', adl_score, 13, 20, "A71"},
    {"rs1:A72", 'G', adl_score, 6, 12, "A72"},
    {"rs1:A73", 'G', adl_score, 4, 5, "A73"},
};

// Behaviour and cognition are not categories of these forms.
constexpr group_tier flat[] = {
    {"rs2-3:A11", 'A', nothing, 0, 0, "A11"},
    {"rs2-3:A21", 'B', nothing, 0, 0, "A21"},
    {"rs2-3:A31", 'C', nothing, 0, 0, "A31"},
    {"rs2-3:A61", 'F', nothing, 0, 0, "A61"},
    {"rs2-3:A71", 'G', nothing, 0, 0, "A71"},
};

// The first row of the major category, from the top, whose range holds the
// measure.
int write_first_tier(const classification_state &s, std::span<const group_tier> rows, char *group_code) {
    for (const group_tier &t : rows) {
        if (t.major != s.major_category[0]) continue;
        const std::int32_t value = t.measure == adl_score            ? s.adl_score
                                   : t.measure == category1_criteria ? s.category1_tier_count
                                                                     : 0;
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

std::span<const group_tier> group_tiers(bool tiered_codes) {
    if (tiered_codes) return tiered;
    return flat;
}

std::int32_t count_category1_tier(const classification_run &x) {
    if (!x.ok()) return 0;
    return category1_tier_criteria.count(*x.record, *x.state);
}

int map_group_code_tiered(const classification_run &x, char *group_code) {
    if (x.state == nullptr || group_code == nullptr) return 0;
    return write_first_tier(*x.state, tiered, group_code);
}

int map_group_code_flat(const classification_run &x, char *group_code) {
    if (x.state == nullptr || group_code == nullptr) return 0;
    return write_first_tier(*x.state, flat, group_code);
}

} // namespace ltc
