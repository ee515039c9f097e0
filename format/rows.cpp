// The rows' texts that are not inline in ltcgrouper_format.h: the CSV row
// that says findings were left out, JSON strings and JSON Lines rows.
#include "ltcgrouper_format.h"

#include <cstring>

namespace ltcgroup {

void append_csv_more_row(std::string &out, const csv_origin &origin, const ltc_batch_row &r) {
    static const std::string more_text = "more findings than the " + std::to_string(LTC_MAX_FINDINGS) + " shown";
    ltc_batch_finding more{};
    more.message_cp949 = "";
    more.message_utf8 = more_text.c_str();
    more.field_id = -1;
    more.field_name = "";
    more.field_label_utf8 = "";
    more.position = -1;
    more.rule = "";
    append_csv_row(out, origin, r, &more, true, 0);
}

namespace {

constexpr char replacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The bytes a UTF-8 character that starts with `lead` has after it (0 for
// a byte that starts none), and the range its second byte must lie in (the
// ranges that leave out overlong forms, surrogates and code points past
// U+10FFFF).
struct utf8_lead {
    int more;
    unsigned char low, high;
};

constexpr utf8_lead lead_of(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return {1, 0x80, 0xBF};
    if (c == 0xE0) return {2, 0xA0, 0xBF};
    if (c == 0xED) return {2, 0x80, 0x9F};
    if (c >= 0xE1 && c <= 0xEF) return {2, 0x80, 0xBF};
    if (c == 0xF0) return {3, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3) return {3, 0x80, 0xBF};
    if (c == 0xF4) return {3, 0x80, 0x8F};
    return {0, 0, 0};
}

void json_escaped_ascii(std::string &out, unsigned char c) {
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: break;
    }
    if (c >= 0x20) {
        out += static_cast<char>(c);
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u00";
    out += hex[c >> 4];
    out += hex[c & 15];
}

// JSON's null for an empty text, else the text.
void json_text_or_null(std::string &out, const char *text) {
    if (text[0] == '\0') out += "null";
    else json_string(out, text);
}

void json_number_or_null(std::string &out, bool present, int32_t n) {
    if (present) csv_number(out, n);
    else out += "null";
}

// The members of a finding: "message", "field", "position", "width", "rule".
void json_finding_members(std::string &out, const ltc_batch_finding &f) {
    const bool named = f.field_name[0] != '\0';
    const bool placed = named && f.position >= 0;
    out += "\"message\":";
    json_string(out, f.message_utf8);
    out += ",\"field\":";
    json_text_or_null(out, f.field_name);
    out += ",\"position\":";
    json_number_or_null(out, placed, f.position);
    out += ",\"width\":";
    json_number_or_null(out, placed, f.width);
    out += ",\"rule\":";
    json_string(out, f.rule);
}

// A fixed-size text that ends at its first NUL or at its size.
std::string_view fixed_text(const char *text, std::size_t size) { return {text, strnlen(text, size)}; }

} // namespace

void json_string(std::string &out, std::string_view text) {
    out += '"';
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            json_escaped_ascii(out, c);
            ++i;
            continue;
        }
        const utf8_lead lead = lead_of(c);
        std::size_t end = i + 1;
        bool whole = lead.more > 0;
        for (int k = 0; whole && k < lead.more; ++k, ++end) {
            if (end >= n) {
                whole = false;
                break;
            }
            const auto b = static_cast<unsigned char>(text[end]);
            whole = k == 0 ? b >= lead.low && b <= lead.high : b >= 0x80 && b <= 0xBF;
            if (!whole) break;
        }
        if (whole) out.append(text.substr(i, end - i));
        else out += replacement;
        i = end;  // after a broken beginning, the byte that broke it is read again
    }
    out += '"';
}

void append_jsonl_row(std::string &out, std::string_view file, const ltc_batch_row &e, bool all_findings) {
    out += "{\"file\":";
    json_string(out, file);
    out += ",\"line\":";
    csv_number(out, e.line);
    out += ",\"length\":";
    csv_number(out, e.length);
    out += ",\"result\":";
    csv_number(out, e.result);
    out += ",\"stage\":";
    json_string(out, stage_name(e.stage));
    out += ",\"group_code\":";
    json_string(out, fixed_text(e.group_code, sizeof e.group_code));
    out += ",\"layout\":";
    json_string(out, fixed_text(e.layout, sizeof e.layout));
    out += ",\"line_length\":";
    csv_number(out, e.line_length);
    out += ',';
    if (e.result == 1)
        out += "\"message\":null,\"field\":null,\"position\":null,\"width\":null,\"rule\":null";
    else
        json_finding_members(out, e.findings[0]);
    out += ",\"classification\":";
    if (e.stage == LTC_STAGE_CLASSIFIED) {
        out += "{\"rule_set\":";
        csv_number(out, e.rule_set);
        out += ",\"adl_score\":";
        csv_number(out, e.adl_score);
        out += ",\"ulcer_total\":";
        csv_number(out, e.ulcer_total);
        out += ",\"skin_care_count\":";
        csv_number(out, e.skin_care_count);
        out += ",\"tube_feeding_indicator\":";
        csv_number(out, e.tube_feeding_indicator);
        out += ",\"parenteral_nutrition_indicator\":";
        csv_number(out, e.parenteral_nutrition_indicator);
        out += ",\"category_met\":[";
        for (int i = 0; i < 6; ++i) {
            if (i > 0) out += ',';
            csv_number(out, e.category_met[i]);
        }
        out += "],\"subgroup_code\":[";
        for (int i = 0; i < 6; ++i) {
            if (i > 0) out += ',';
            json_string(out, fixed_text(e.subgroup_code[i], sizeof e.subgroup_code[i]));
        }
        out += "],\"major_category\":";
        json_string(out, fixed_text(e.major_category, sizeof e.major_category));
        out += ",\"category1_tier_count\":";
        csv_number(out, e.category1_tier_count);
        // The rule that met each category, null where none did.
        out += ",\"category_rules\":[";
        for (int i = 0; i < 6; ++i) {
            if (i > 0) out += ',';
            json_text_or_null(out, e.category_rules[i]);
        }
        out += "]}";
    } else {
        out += "null";
    }
    if (all_findings) {
        out += ",\"findings\":[";
        for (int i = 0; i < e.finding_count; ++i) {
            if (i > 0) out += ',';
            out += '{';
            json_finding_members(out, e.findings[i]);
            out += '}';
        }
        out += "],\"more_findings\":";
        out += e.more_findings != 0 ? "true" : "false";
    }
    out += "}\n";
}

} // namespace ltcgroup
