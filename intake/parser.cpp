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

void report(char *error_text, finding *failure, msg message, field_id field) {
    const char *text = message_cp949(message);
    std::memcpy(error_text, text, std::strlen(text) + 1);
    if (failure != nullptr) *failure = finding{message, field};
}

template <typename T>
T &field_at(assessment_record &record, field_id id) {
    return *reinterpret_cast<T *>(reinterpret_cast<char *>(&record) + field_of(id).offset);
}

} // namespace

int normalise_line_end(char *line) {
    const int length = static_cast<int>(std::strlen(line));
    // The last character that is not CR, LF or a space (0 when there is none).
    int p = 0;
    for (int i = length - 1; i >= 0; --i) {
        if (!is_line_end(line[i]) && line[i] != ' ') {
            p = i;
            break;
        }
    }
    // Put CR LF right after it, unless two line-end characters already follow.
    if (!(is_line_end(line[p + 1]) && is_line_end(line[p + 2]))) {
        line[p + 1] = '\r';
        line[p + 2] = '\n';
        for (int i = p + 3; i < length; ++i) line[i] = '\0';
    }
    int result = static_cast<int>(std::strlen(line));
    if (result >= 2 && is_line_end(line[result - 2])) {
        line[result - 2] = '\0';
        line[result - 1] = '\0';
        result -= 2;
    }
    return result;
}

int parse_input_line(char *line, char *error_text, finding *failure) {
    assessment_record *record = current_record();
    if (record == nullptr || line == nullptr || error_text == nullptr) return -1;
    std::memset(record, 0, sizeof *record);

    const int length = normalise_line_end(line);

    const family fam = family_of_version(line);
    const line_layout &layout = layout_of(fam);
    const bool length_fits = layout.exact_length ? length == layout.min_length : length >= layout.min_length;
    if (!length_fits) {
        report(error_text, failure, msg::version_length_mismatch, field_id::form_version);
        return -1;
    }

    std::memcpy(record->form_version, line, 3);  // the line has at least 258 characters

    for (std::size_t i = 0; i < layout.row_count; ++i) {
        const layout_row &row = layout.rows[i];
        const field_info &info = field_of(row.field);
        // Characters of the field that the line holds: fields of the optional
        // signature block may be cut short or missing.
        const int present = row.start >= length ? 0
                            : (length - row.start < row.width ? length - row.start : row.width);
        const char *source = line + row.start;
        // Most fields are one-character codes: they take the short way.
        if (info.kind == field_kind::code) [[likely]] {
            field_at<char>(*record, row.field) = present > 0 ? source[0] : '\0';
            continue;
        }
        switch (info.kind) {
        case field_kind::text:
            std::memcpy(&field_at<char>(*record, row.field), source, static_cast<std::size_t>(present));
            break;
        case field_kind::entries: {
            char(*entries)[9] = record->e3g_catheter_entries;
            for (int k = 0; k < info.count; ++k) std::memcpy(entries[k], source + k * row.width, row.width);
            break;
        }
        case field_kind::code:
            field_at<char>(*record, row.field) = present > 0 ? source[0] : '\0';
            break;
        case field_kind::integer:
        case field_kind::decimal: {
            // The usual field, all digits, converts as it stands: it passes
            // the digit test, and the decimal conversion of its digits is
            // their number.
            if (present > 0 && present <= 9) {
                std::int32_t number = 0;
                int k = 0;
                for (; k < present && source[k] >= '0' && source[k] <= '9'; ++k) number = number * 10 + (source[k] - '0');
                if (k == present) {
                    if (info.kind == field_kind::integer)
                        field_at<std::int32_t>(*record, row.field) = number;
                    else
                        field_at<float>(*record, row.field) = static_cast<float>(number) / 10.0f;
                    break;
                }
            }
            char digits[8] = {};
            std::memcpy(digits, source, static_cast<std::size_t>(present));
            const msg digit_message = digit_message_table[static_cast<std::size_t>(row.field)];
            if (digit_message != msg::none && check_numeric(digits) < 0) {
                report(error_text, failure, digit_message, row.field);
                return -1;
            }
            const std::int32_t value = decimal_value(digits);
            if (info.kind == field_kind::integer)
                field_at<std::int32_t>(*record, row.field) = value;
            else
                field_at<float>(*record, row.field) = static_cast<float>(value) / 10.0f;
            break;
        }
        }
    }
    return 1;
}

} // namespace ltc
