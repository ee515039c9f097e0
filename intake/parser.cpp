#include "parser.h"

#include "line_layouts.h"
#include "text.h"

#include <array>
#include <cstring>

namespace ltc {

namespace {

// Numeric fields whose characters must all be digits, with their messages.
// The other numeric fields (the 2-character day counts and the catheter
// entry number) are converted as they stand.
struct digit_rule {
    field_id field;
    msg message;
};

constexpr digit_rule digit_rules[] = {
    {field_id::a9_systolic_bp, msg::a9_systolic_bp_digits},
    {field_id::a9_diastolic_bp, msg::a9_diastolic_bp_digits},
    {field_id::c6_kmmse_score, msg::c6_kmmse_score_digits},
    {field_id::c7b1_cdr_score, msg::c7b1_cdr_score_digits},
    {field_id::c7d1_gds_score, msg::c7d1_gds_score_digits},
    {field_id::f1a_fasting_glucose, msg::f1a_fasting_glucose_digits},
    {field_id::f1a_postprandial_glucose, msg::f1a_postprandial_glucose_digits},
    {field_id::f1_hba1c, msg::f1_hba1c_digits},
    {field_id::g1a1_body_temperature, msg::g1a1_body_temperature_digits},
    {field_id::g2b1_visual_pain_scale, msg::g2b1_visual_pain_scale_digits},
    {field_id::g2b2_numeric_pain_scale, msg::g2b2_numeric_pain_scale_digits},
    {field_id::g2b3_face_pain_scale, msg::g2b3_face_pain_scale_digits},
    {field_id::h2_weight, msg::h2_weight_digits},
    {field_id::h23b1_height, msg::h23b1_height_digits},
    {field_id::i1a_pressure_ulcer_stage1, msg::i1a_pressure_ulcer_stage1_digits},
    {field_id::i1b_pressure_ulcer_stage2, msg::i1b_pressure_ulcer_stage2_digits},
    {field_id::i1c_pressure_ulcer_stage3, msg::i1c_pressure_ulcer_stage3_digits},
    {field_id::i1d_pressure_ulcer_stage4, msg::i1d_pressure_ulcer_stage4_digits},
    {field_id::i1a_stasis_ulcer_stage1, msg::i1a_stasis_ulcer_stage1_digits},
    {field_id::i1b_stasis_ulcer_stage2, msg::i1b_stasis_ulcer_stage2_digits},
    {field_id::i1c_stasis_ulcer_stage3, msg::i1c_stasis_ulcer_stage3_digits},
    {field_id::i1d_stasis_ulcer_stage4, msg::i1d_stasis_ulcer_stage4_digits},
    {field_id::k1e1_oxygen_saturation, msg::k1e1_oxygen_saturation_digits},
    {field_id::k1e2_oxygen_days, msg::k1e2_oxygen_days_digits},
    {field_id::k2_rehab_days, msg::k2_rehab_days_digits},
};

// The digit message of each field, msg::none for fields not digit-tested.
constexpr auto digit_message_table = [] {
    std::array<msg, field_count> table{};
    for (auto &m : table) m = msg::none;
    for (const auto &rule : digit_rules) table[static_cast<std::size_t>(rule.field)] = rule.message;
    return table;
}();

inline bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// Copies n bytes (1 .. 255) with fixed-size moves the compiler inlines, in
// place of a call per field: 8-byte moves, the last one overlapping the one
// before, and 4-byte or single moves for short fields.  Reads and writes
// exactly the bytes [0, n).
inline void copy_field(char *target, const char *source, int n) {
    if (n >= 8) {
        for (int i = 0; i + 8 <= n; i += 8) std::memcpy(target + i, source + i, 8);
        std::memcpy(target + n - 8, source + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(target, source, 4);
        std::memcpy(target + n - 4, source + n - 4, 4);
    } else {
        target[0] = source[0];
        target[n - 1] = source[n - 1];
        target[n / 2] = source[n / 2];
    }
}

void report(char *error_text, finding *failure, msg message, field_id field) {
    const char *text = message_cp949(message);
    std::memcpy(error_text, text, std::strlen(text) + 1);
    if (failure != nullptr) *failure = finding{message, field};
}

} // namespace

int normalise_line_end(char *line) { return normalise_line_end(line, static_cast<int>(std::strlen(line))); }

int normalise_line_end(char *line, int length) {
    // The last character that is not CR, LF or a space (0 when there is none).
    int p = 0;
    for (int i = length - 1; i >= 0; --i) {
        if (!is_line_end(line[i]) && line[i] != ' ') {
            p = i;
            break;
        }
    }
    // Put CR LF right after it, unless two line-end characters already follow.
    int result = length;  // the length now: unchanged when nothing is written
    if (!(is_line_end(line[p + 1]) && is_line_end(line[p + 2]))) {
        line[p + 1] = '\r';
        line[p + 2] = '\n';
        for (int i = p + 3; i < length; ++i) line[i] = '\0';
        // The characters up to p (none of them NUL in a line that was not
        // empty) and the CR LF, then what follows up to the next NUL.
        result = length > 0 && p + 3 <= length ? p + 3 : static_cast<int>(std::strlen(line));
    }
    if (result >= 2 && is_line_end(line[result - 2])) {
        line[result - 2] = '\0';
        line[result - 1] = '\0';
        result -= 2;
    }
    return result;
}

int parse_input_line(char *line, char *error_text, finding *failure) {
    assessment_record *record = current_record();
    if (record == nullptr || line == nullptr) return -1;
    int length = static_cast<int>(std::strlen(line));
    return parse_line_into(line, length, *record, error_text, failure);
}

int parse_line_into(char *line, int &line_length, assessment_record &record_of_call, char *error_text,
                    finding *failure) {
    assessment_record *record = &record_of_call;
    if (line == nullptr || error_text == nullptr) return -1;
    std::memset(record, 0, sizeof *record);

    const int length = normalise_line_end(line, line_length);
    line_length = length;

    const family fam = family_of_version(line);
    const line_layout &layout = layout_of(fam);
    const bool length_fits = layout.exact_length ? length == layout.min_length : length >= layout.min_length;
    if (!length_fits) {
        report(error_text, failure, msg::version_length_mismatch, field_id::form_version);
        return -1;
    }

    std::memcpy(record->form_version, line, 3);  // the line has at least 258 characters

    // Every byte after the line's end is NUL (the work line is zero-filled and
    // the line end was cut with NULs), so a field that the line reaches only
    // in part, or not at all, copies as the characters present and NULs.
    char *const base = reinterpret_cast<char *>(record);
    const parse_step *const end = layout.steps + layout.step_count;
    for (const parse_step *step = layout.steps; step != end; ++step) {
        const char *source = line + step->start;
        char *target = base + step->offset;
        switch (step->kind) {
        case field_kind::code:  // one answer, or several neighbouring ones
        case field_kind::text:
            copy_field(target, source, step->width);
            break;
        case field_kind::entries: {
            // Twenty 8-character entries, each a string of its own in the record.
            auto &entries = record->e3g_catheter_entries;
            constexpr int entry_width = sizeof entries[0] - 1;
            for (std::size_t k = 0; k < std::size(entries); ++k)
                std::memcpy(entries[k], source + k * entry_width, entry_width);
            break;
        }
        case field_kind::integer:
        case field_kind::decimal: {
            // The usual field, all digits, converts as it stands: it passes the
            // digit test, and the decimal conversion of its digits is their number.
            std::int32_t number = 0;
            int k = 0;
            for (; k < step->width && source[k] >= '0' && source[k] <= '9'; ++k) number = number * 10 + (source[k] - '0');
            if (k != step->width) {
                char digits[8] = {};
                std::memcpy(digits, source, step->width);
                const msg digit_message = digit_message_table[static_cast<std::size_t>(step->field)];
                if (digit_message != msg::none && check_numeric(digits) < 0) {
                    report(error_text, failure, digit_message, step->field);
                    return -1;
                }
                number = decimal_value(digits);
            }
            if (step->kind == field_kind::integer)
                std::memcpy(target, &number, sizeof number);
            else {
                const float value = static_cast<float>(number) / 10.0f;
                std::memcpy(target, &value, sizeof value);
            }
            break;
        }
        }
    }
    return 1;
}

} // namespace ltc
