// Clinical indicators: the values the category rules read instead of the raw
// form items.
#include "classification.h"

#include <cstdint>

namespace ltc {

namespace {

std::int32_t adl_points(char code) {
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

bool totally_dependent(char code) { return code == '4' || code == '8'; }

// Enough calories, or a moderate calorie share with enough fluid.
bool intake_threshold_met(const assessment_record &r) {
    const char calories = r.h4a_calorie_intake;
    const char fluid = r.h4b_fluid_intake;
    if (calories == '3' || calories == '4') return true;
    return calories == '2' && (fluid == '2' || fluid == '3' || fluid == '4' || fluid == '5');
}

} // namespace

std::int32_t score_adl(const classification_run &x) {
    const assessment_record *r = x.record;
    if (r == nullptr) return 0;
    return adl_points(r->d5_eating) + adl_points(r->d6_repositioning) + adl_points(r->d8_transferring) +
           adl_points(r->d10_toilet_use);
}

std::int32_t count_ulcers(const classification_run &x) {
    const assessment_record *r = x.record;
    if (r == nullptr) return 0;
    const std::int32_t counts[] = {
        r->i1a_pressure_ulcer_stage1, r->i1b_pressure_ulcer_stage2, r->i1c_pressure_ulcer_stage3,
        r->i1d_pressure_ulcer_stage4, r->i1a_stasis_ulcer_stage1,   r->i1b_stasis_ulcer_stage2,
        r->i1c_stasis_ulcer_stage3,   r->i1d_stasis_ulcer_stage4,
    };
    // Intake reads two digits per count; the wide sum only guards a record
    // that did not come from the parser.
    std::int64_t total = 0;
    for (std::int32_t n : counts)
        if (n >= 1) total += n;
    return total > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(total);
}

std::int32_t count_skin_care(const classification_run &x) {
    const assessment_record *r = x.record;
    const classification_state *s = x.state;
    if (r == nullptr || s == nullptr) return 0;
    const bool wound = s->ulcer_total > 0 || r->i4a_burns == '1' || r->i4b_open_lesion == '1' ||
                       r->i4c_surgical_wound == '1' || r->i4d_foot_infection == '1';
    std::int32_t count = 0;
    if (r->i5a_pressure_relief == '1') ++count;
    if (r->i5b_repositioning == '1') ++count;
    if (r->i5c_skin_nutrition == '1' && wound) ++count;
    if (r->i5d_ulcer_dressing == '1') ++count;
    return count;
}

std::int32_t tube_feeding_meets_intake(const classification_run &x) {
    const assessment_record *r = x.record;
    if (r == nullptr) return 0;
    return r->h3b_tube_feeding == '1' && intake_threshold_met(*r) ? 1 : 0;
}

std::int32_t parenteral_nutrition_meets_intake(const classification_run &x) {
    const assessment_record *r = x.record;
    if (r == nullptr) return 0;
    return r->h3a_parenteral_nutrition == '1' && intake_threshold_met(*r) ? 1 : 0;
}

bool coma_total_dependence(const classification_run &x) {
    const assessment_record *r = x.record;
    if (r == nullptr) return false;
    return r->b1_coma == '1' && totally_dependent(r->d5_eating) && totally_dependent(r->d6_repositioning) &&
           totally_dependent(r->d8_transferring) && totally_dependent(r->d10_toilet_use);
}

} // namespace ltc
