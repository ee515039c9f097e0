#include "parser.h"

#include "field_moves.h"
#include "line_layouts.h"
#include "messages_intake.h"
#include "text.h"
#include "text_words.h"

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <cstring>

namespace ltc {

// Numeric fields whose characters must all be digits, with their messages
// and rule ids.  The other numeric fields (the 2-character day counts and
// the catheter entry number) are converted as they stand.
constexpr digit_rule digit_rules[] = {
    {field_id::a9_systolic_bp, msg::a9_systolic_bp_digits, "A.9.sys:digits"},
    {field_id::a9_diastolic_bp, msg::a9_diastolic_bp_digits, "A.9.dia:digits"},
    {field_id::c6_kmmse_score, msg::c6_kmmse_score_digits, "C.6.score:digits"},
    {field_id::c7b1_cdr_score, msg::c7b1_cdr_score_digits, "C.7.b-1:digits"},
    {field_id::c7d1_gds_score, msg::c7d1_gds_score_digits, "C.7.d-1:digits"},
    {field_id::f1a_fasting_glucose, msg::f1a_fasting_glucose_digits, "F.1.a.fbs:digits"},
    {field_id::f1a_postprandial_glucose, msg::f1a_postprandial_glucose_digits, "F.1.a.pp2:digits"},
    {field_id::f1_hba1c, msg::f1_hba1c_digits, "F.1.a1c:digits"},
    {field_id::g1a1_body_temperature, msg::g1a1_body_temperature_digits, "G.1.a.1:digits"},
    {field_id::g2b1_visual_pain_scale, msg::g2b1_visual_pain_scale_digits, "G.2.b.1:digits"},
    {field_id::g2b2_numeric_pain_scale, msg::g2b2_numeric_pain_scale_digits, "G.2.b.2:digits"},
    {field_id::g2b3_face_pain_scale, msg::g2b3_face_pain_scale_digits, "G.2.b.3:digits"},
    {field_id::h2_weight, msg::h2_weight_digits, "H.2.weight:digits"},
    {field_id::h23b1_height, msg::h23b1_height_digits, "H.2.3.b-1:digits"},
    {field_id::i1a_pressure_ulcer_stage1, msg::i1a_pressure_ulcer_stage1_digits, "I.1.a.pressure:digits"},
    {field_id::i1b_pressure_ulcer_stage2, msg::i1b_pressure_ulcer_stage2_digits, "I.1.b.pressure:digits"},
    {field_id::i1c_pressure_ulcer_stage3, msg::i1c_pressure_ulcer_stage3_digits, "I.1.c.pressure:digits"},
    {field_id::i1d_pressure_ulcer_stage4, msg::i1d_pressure_ulcer_stage4_digits, "I.1.d.pressure:digits"},
    {field_id::i1a_stasis_ulcer_stage1, msg::i1a_stasis_ulcer_stage1_digits, "I.1.a.stasis:digits"},
    {field_id::i1b_stasis_ulcer_stage2, msg::i1b_stasis_ulcer_stage2_digits, "I.1.b.stasis:digits"},
    {field_id::i1c_stasis_ulcer_stage3, msg::i1c_stasis_ulcer_stage3_digits, "I.1.c.stasis:digits"},
    {field_id::i1d_stasis_ulcer_stage4, msg::i1d_stasis_ulcer_stage4_digits, "I.1.d.stasis:digits"},
    {field_id::k1e1_oxygen_saturation, msg::k1e1_oxygen_saturation_digits, "K.1.e.1:digits"},
    {field_id::k1e2_oxygen_days, msg::k1e2_oxygen_days_digits, "K.1.e.2:digits"},
    {field_id::k2_rehab_days, msg::k2_rehab_days_digits, "K.2:digits"},
};

std::span<const digit_rule> intake_digit_rules() { return digit_rules; }

namespace {

// The row of each field in digit_rules, -1 for fields not digit-tested
// (one byte a field: the table is read for every numeric field of a line).
constexpr auto digit_rule_row = [] {
    std::array<std::int8_t, field_count> table{};
    for (auto &row : table) row = -1;
    for (std::size_t i = 0; i < std::size(digit_rules); ++i)
        table[static_cast<std::size_t>(digit_rules[i].field)] = static_cast<std::int8_t>(i);
    return table;
}();
static_assert(std::size(digit_rules) < 128);

inline bool is_line_end(char c) { return c == '\r' || c == '\n'; }

void report(char *error_text, finding *failure, msg_id message, field_id field, const char *rule) {
    const char *text = message_cp949(message);
    std::memcpy(error_text, text, std::strlen(text) + 1);
    if (failure != nullptr) *failure = finding{message, field, rule};
}

} // namespace

bool number_of_text(field_id field, const char *source, int width, std::int32_t &number) {
    char digits[8] = {};
    std::memcpy(digits, source, static_cast<std::size_t>(width));
    if (digit_rule_row[static_cast<std::size_t>(field)] >= 0 && check_numeric(digits) < 0) return false;
    number = decimal_value(digits);
    return true;
}

int normalise_line_end(char *line) { return normalise_line_end(line, static_cast<int>(std::strlen(line))); }

namespace {

// The place of the last character of line[0, length) that is not CR, LF or
// a space; 0 when there is none.
int last_character(const char *line, int length) {
    int i = length - 1;
    if constexpr (words_hold_text_in_order) {
        // Eight characters at a time while they are all blanks (the padding
        // of the fields at the end of a line).
        for (; i >= 7; i -= 8) {
            const std::uint64_t w = load_word(line + i - 7);
            const std::uint64_t blank =
                zero_bytes(w ^ every_byte(' ')) | zero_bytes(w ^ every_byte('\r')) | zero_bytes(w ^ every_byte('\n'));
            if (blank != every_byte(0x80)) {
                const std::uint64_t other = ~blank & every_byte(0x80);
                return i - 7 + (63 - std::countl_zero(other)) / 8;
            }
        }
    }
    for (; i >= 0; --i)
        if (!is_line_end(line[i]) && line[i] != ' ') return i;
    return 0;
}

} // namespace

int normalise_line_end(char *line, int length) {
    // The last character that is not CR, LF or a space (0 when there is none).
    const int p = last_character(line, length);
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
        report(error_text, failure, msg::version_length_mismatch, field_id::form_version, version_length_rule);
        return -1;
    }

    std::memcpy(record->form_version, line, 3);  // the line has at least 258 characters

    const field_id failed = layout.move_fields(line, *record);
    if (failed != field_id::count) {
        const digit_rule &rule = digit_rules[static_cast<std::size_t>(digit_rule_row[static_cast<std::size_t>(failed)])];
        report(error_text, failure, rule.message, failed, rule.id);
        return -1;
    }
    return 1;
}

} // namespace ltc
