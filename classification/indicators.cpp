// Clinical indicators: the values the category rules read instead of the raw
// form items.
#include "classification.h"
#include "rule_tables.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace ltc {

using namespace build;
using enum field_id;

// ---- The indicators' conditions ------------------------------------------------

// In coma and totally dependent (4, or 8: the activity did not occur) in all
// four scored ADL items.
const named_condition coma_total_dependence_condition = {
    "ind:coma-dependent", "혼수 상태이고 ADL 네 항목 모두 완전 의존",
    when<all(yes(b1_coma), all_are("48", d5_eating, d6_repositioning, d8_transferring, d10_toilet_use))>};

// Enough calories, or a moderate calorie share with enough fluid.
const named_condition intake_threshold_condition = {
    "ind:intake-enough", "섭취 열량·수분이 기준을 채움",
    when<any(is(h4a_calorie_intake, "34"), all(is(h4a_calorie_intake, "2"), is(h4b_fluid_intake, "2345")))>};

const named_condition tube_feeding_condition = {
    "ind:tube-feeding", "경관영양으로 섭취 기준을 채움",
    when<all(yes(h3b_tube_feeding), ref(intake_threshold_condition))>};

const named_condition parenteral_nutrition_condition = {
    "ind:parenteral", "정맥영양으로 섭취 기준을 채움",
    when<all(yes(h3a_parenteral_nutrition), ref(intake_threshold_condition))>};

// An ulcer, a burn, an open lesion, a surgical wound or a foot infection.
const named_condition wound_condition = {
    "ind:wound", "욕창·궤양이나 상처가 있음",
    when<any(indicator_at_least(number_source::ulcer_total, 1),
             any_yes(i4a_burns, i4b_open_lesion, i4c_surgical_wound, i4d_foot_infection))>};

// Skin nutrition counts only where there is a wound to heal.
const counted_condition skin_care_measures =
    counted<any(yes(i5a_pressure_relief), yes(i5b_repositioning), all(yes(i5c_skin_nutrition), ref(wound_condition)),
             yes(i5d_ulcer_dressing))>;

namespace {

constexpr std::int32_t points_of(char code) {
    switch (code) {
    case '0': return 1;
    case '1': return 2;
    case '2': return 3;
    case '3': return 4;
    case '4': return 5;
    case '8': return 5;  // the activity did not occur: scored as total dependence
    default: return 0;
    }
}

// The points of every byte, looked up instead of switched on.
constexpr auto adl_point_table = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(points_of(static_cast<char>(c)));
    return table;
}();

inline std::int32_t points_in_table(char code) { return adl_point_table[static_cast<unsigned char>(code)]; }

} // namespace

std::int32_t adl_points(char code) { return points_in_table(code); }

namespace {

// The tables are constexpr: the loops below read fixed offsets.
inline char code_field(const assessment_record &r, field_id f) {
    return reinterpret_cast<const char *>(&r)[field_table[static_cast<std::size_t>(f)].offset];
}

inline std::int32_t int_field(const assessment_record &r, field_id f) {
    std::int32_t v;
    std::memcpy(&v, reinterpret_cast<const char *>(&r) + field_table[static_cast<std::size_t>(f)].offset, sizeof v);
    return v;
}

} // namespace

std::int32_t score_adl(const classification_run &x) {
    const assessment_record *r = x.record;
    if (r == nullptr) return 0;
    std::int32_t score = 0;
    for (field_id f : adl_items) score += points_in_table(code_field(*r, f));
    return score;
}

std::int32_t count_ulcers(const classification_run &x) {
    const assessment_record *r = x.record;
    if (r == nullptr) return 0;
    // Intake reads two digits per count; the wide sum only guards a record
    // that did not come from the parser.
    std::int64_t total = 0;
    for (field_id f : ulcer_count_items) {
        const std::int32_t n = int_field(*r, f);
        if (n >= 1) total += n;
    }
    return total > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(total);
}

std::int32_t count_skin_care(const classification_run &x) {
    if (!x.ok()) return 0;
    return skin_care_measures.count(*x.record, *x.state);
}

std::int32_t tube_feeding_meets_intake(const classification_run &x) {
    if (!x.ok()) return 0;
    return tube_feeding_condition.when.test(*x.record, *x.state) ? 1 : 0;
}

std::int32_t parenteral_nutrition_meets_intake(const classification_run &x) {
    if (!x.ok()) return 0;
    return parenteral_nutrition_condition.when.test(*x.record, *x.state) ? 1 : 0;
}

bool coma_total_dependence(const classification_run &x) {
    if (!x.ok()) return false;
    return coma_total_dependence_condition.when.test(*x.record, *x.state);
}

} // namespace ltc
