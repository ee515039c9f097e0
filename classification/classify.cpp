// The classification stage: one run over a call's record.
#include "classification.h"

#include <cstring>

namespace ltc {

int classify_record(assessment_record &record_of_call, classification_state &state_of_call, char *destination) {
    assessment_record *record = &record_of_call;
    classification_state *state = &state_of_call;
    const classification_run x{record, state};

    std::memset(state, 0, sizeof *state);

    state->adl_score = score_adl(x);
    state->ulcer_total = count_ulcers(x);
    state->skin_care_count = count_skin_care(x);
    state->tube_feeding_indicator = tube_feeding_meets_intake(x);
    state->parenteral_nutrition_indicator = parenteral_nutrition_meets_intake(x);

    state->rule_set = rule_set_of(record->form_version);

    state->category1_met = evaluate_category1(x);
    state->category2_met = evaluate_category2(x);
    state->category3_met = evaluate_category3(x);
    if (state->rule_set == 1) {
        state->category5_met = evaluate_category5(x);
        state->category4_met = evaluate_category4(x);
    }
    state->category6_met = evaluate_category6(x);

    choose_major_category(x);
    state->category1_tier_count = count_category1_tier(x);

    // Parsing cleared the code; a mapping without a code leaves it empty.
    std::memset(record->group_code, 0, sizeof record->group_code);
    if (state->rule_set == 1)
        map_group_code_tiered(x, record->group_code);
    else
        map_group_code_flat(x, record->group_code);

    // The entry point passes the record's own field: nothing to copy then.
    if (destination != nullptr && destination != record->group_code)
        std::memcpy(destination, record->group_code, std::strlen(record->group_code) + 1);
    return 0;
}

} // namespace ltc
