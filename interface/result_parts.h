// What the explaining calls and the batches both report of a grouping
// call: where a finding's field lies on the line, and the classification.
#pragma once

#include "assessment_record.h"
#include "classification_state.h"
#include "line_layouts.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ltc {

struct line_place {
    std::int32_t position;  // 0-based byte position, -1 when none
    std::int32_t width;     // bytes, 0 when none
};

// Where a record field lies on a line of the family: the version code at
// the start of a versioned line, a row of the layout otherwise.
inline line_place place_of(family fam, field_id id) {
    if (id == field_id::count) return {-1, 0};
    const line_layout &layout = layout_of(fam);
    if (id == field_id::form_version) return layout.fields_start == 3 ? line_place{0, 3} : line_place{-1, 0};
    const layout_row *row = find_row(layout, id);
    if (row == nullptr) return {-1, 0};
    return {row->start, static_cast<std::int32_t>(row->width * field_of(id).count)};
}

// Copies a NUL-terminated text into room bytes, always terminating it; a
// null source is an empty text.
inline void copy_text(char *destination, std::size_t room, const char *source) {
    std::size_t n = 0;
    if (source != nullptr) {
        while (n + 1 < room && source[n] != '\0') ++n;
        std::memcpy(destination, source, n);
    }
    destination[n] = '\0';
}

// The id of the rule that met category `index` (0 for category 1), "" when
// it was not met.
inline const char *category_rule_id(const classification_state &c, int index) {
    const char *id = c.category_rule[index];
    return id != nullptr ? id : "";
}

// The classification of an accepted line into a result that has the
// members of ltc_explanation's classification (ltc_explanation itself, a
// batch row).
template <typename Result> void copy_classification(const classification_state &c, Result &out) {
    out.rule_set = c.rule_set;
    out.adl_score = c.adl_score;
    out.ulcer_total = c.ulcer_total;
    out.skin_care_count = c.skin_care_count;
    out.tube_feeding_indicator = c.tube_feeding_indicator;
    out.parenteral_nutrition_indicator = c.parenteral_nutrition_indicator;
    const std::int32_t met[6] = {c.category1_met, c.category2_met, c.category3_met,
                                 c.category4_met, c.category5_met, c.category6_met};
    for (int i = 0; i < 6; ++i) {
        out.category_met[i] = met[i];
        copy_text(out.subgroup_code[i], sizeof out.subgroup_code[i], c.subgroup_code[i]);
    }
    copy_text(out.major_category, sizeof out.major_category, c.major_category);
    out.category1_tier_count = c.category1_tier_count;
}

} // namespace ltc
