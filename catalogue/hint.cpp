// Hints: what a failed check wants, said plainly, with the values the line
// holds.  The form's message stays as it is; the hint stands beside it.
//
// A hint is made from the rule's catalogue entry (its items, what it accepts
// and when it is checked) and the line's bytes at those items.  The word
// after the colon of a rule id says the kind of check ("A.3:date",
// "A.7:range"), and the kind chooses the wording: a date says which part of
// it does not exist, the version/length check says the length it wanted, a
// check of one item names what it accepts and the value, and a check that
// reads several items names them all with their values.
#include "ltcgrouper.h"

#include "catalogue.h"
#include "form_versions.h"
#include "labels.h"
#include "line_layouts.h"
#include "parser.h"
#include "result_parts.h"
#include "shown_text.h"

#include <cstring>
#include <string>
#include <string_view>

namespace ltc {

namespace {

constexpr std::size_t most_items_shown = 6;

// The line as parsing sees it: at most 600 bytes, its line end cut.
struct hint_line {
    char text[work_line_size] = {};
    int length = 0;
    const line_layout *layout = nullptr;
    const form_version_row *form = nullptr;
};

void read_line(const char *input_line, hint_line &line) {
    if (input_line != nullptr)
        for (int i = 0; i < LTC_MAX_LINE && input_line[i] != '\0'; ++i) line.text[i] = input_line[i];
    line.length = normalise_line_end(line.text);
    line.layout = &layout_of(family_of_version(line.text));
    line.form = &form_version_of_code(line.text);
}

// The check word of an id: "range" for "A.7:range", "must-be-0" for
// "G.2.a:must-be-0-090" (a trailing version or context suffix is kept; the
// callers compare the start).
std::string_view check_of(std::string_view id) {
    const std::size_t colon = id.find(':');
    return colon == std::string_view::npos ? std::string_view{} : id.substr(colon + 1);
}

bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// CP949 bytes as UTF-8 text; a control byte, or a byte that is no CP949
// text, is shown as \xNN (shown_text.h).
std::string utf8_of(std::string_view bytes) { return ltcgroup::shown_text(bytes, ltcgroup::text_encoding::cp949); }

// The item's bytes on the line, quoted ('3', '  ' shown as 공란); what the
// line lacks is said so.
std::string value_on_line(const hint_line &line, field_id id) {
    const line_place place = place_of(line.layout->fam, id);
    if (place.position < 0) return "이 서식에 없는 항목";
    if (place.position >= line.length) return "줄이 짧아 값 없음";
    const int end = place.position + place.width < line.length ? place.position + place.width : line.length;
    const std::string_view bytes(line.text + place.position, static_cast<std::size_t>(end - place.position));
    if (bytes.find_first_not_of(' ') == std::string_view::npos) return "공란";
    std::string quoted = "'";
    quoted += utf8_of(bytes);
    quoted += '\'';
    return quoted;
}

std::string date_hint(const hint_line &line, field_id id) {
    const line_place place = place_of(line.layout->fam, id);
    if (place.position < 0 || place.position >= line.length) return {};
    const int end = place.position + place.width < line.length ? place.position + place.width : line.length;
    std::string text(line.text + place.position, static_cast<std::size_t>(end - place.position));
    const std::string shown = value_on_line(line, id);
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    if (digits.empty()) return "날짜가 비어 있습니다. YYYYMMDD 형식(숫자 8자리)으로 적어야 합니다";
    bool all_digits = digits.size() == 8;
    for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
    if (!all_digits) return "YYYYMMDD 형식(숫자 8자리)의 날짜여야 합니다 (이 줄: " + shown + ")";
    const int year = std::stoi(digits.substr(0, 4));
    const int month = std::stoi(digits.substr(4, 2));
    const int day = std::stoi(digits.substr(6, 2));
    if (month < 1 || month > 12)
        return "존재하지 않는 달입니다 (" + std::to_string(month) + "월, 이 줄: " + shown + ")";
    if (day < 1 || day > 31)
        return "존재하지 않는 날짜입니다 (" + std::to_string(month) + "월 " + std::to_string(day) + "일, 이 줄: " + shown +
               ")";
    return "받을 수 있는 기간(1970년~2038년 1월)을 벗어난 날짜입니다 (" + std::to_string(year) + "년, 이 줄: " + shown +
           ")";
}

std::string length_hint(const hint_line &line) {
    const line_layout &layout = *line.layout;
    const std::string wanted =
        std::to_string(layout.min_length) + (layout.exact_length ? "바이트여야" : "바이트 이상이어야");
    const std::string has = std::to_string(line.length) + "바이트";
    if (line.form->code[0] == '\0')
        return "구 서식(서식 버전 없이 시작하는 줄)은 " + wanted + " 하는데 이 줄은 " + has + "입니다";
    return "서식 " + std::string(line.form->code) + "은(는) " + wanted + " 하는데 이 줄은 " + has + "입니다";
}

// One item: what it accepts, the value, and when the rule applies.
std::string one_item_hint(const rule_entry &e, const hint_line &line, std::string_view check) {
    const std::string value = value_on_line(line, e.items.front());
    std::string wants;
    if (starts_with(check, "range")) {
        const line_place place = place_of(line.layout->fam, e.items.front());
        wants = e.accepts_utf8 + (place.width == 1 ? " 중 하나여야 합니다" : " 사이의 값이어야 합니다");
    } else if (starts_with(check, "digits")) {
        wants = e.accepts_utf8 + "여야 합니다";
    } else if (starts_with(check, "blank")) {
        wants = "공란(space)이어야 합니다";
    } else {
        wants = "맞는 값: " + e.accepts_utf8;
    }
    std::string hint = wants + " (이 줄: " + value + ")";
    if (!e.condition_utf8.empty()) hint += ". " + e.condition_utf8 + " 보는 규칙입니다";
    return hint;
}

// Several items: the rule ties them together.
std::string items_hint(const rule_entry &e, const hint_line &line) {
    std::string hint = "다른 항목과 맞지 않습니다: " + e.accepts_utf8 + " (이 줄: ";
    for (std::size_t i = 0; i < e.items.size() && i < most_items_shown; ++i) {
        if (i > 0) hint += ", ";
        hint += field_label_utf8(e.items[i]);
        hint += " ";
        hint += value_on_line(line, e.items[i]);
    }
    if (e.items.size() > most_items_shown) hint += " 외 " + std::to_string(e.items.size() - most_items_shown) + "개";
    hint += ")";
    if (!e.condition_utf8.empty()) hint += ". " + e.condition_utf8 + " 보는 규칙입니다";
    return hint;
}

std::string make_hint(const rule_entry &e, const char *input_line) {
    const std::string_view check = check_of(e.id);
    if (e.kind == LTC_RULE_CLASSIFICATION) return {};
    if (e.id == "input:nul") return "줄 안에 NUL 바이트(0x00)가 있습니다. 파일이 깨졌거나 평가 자료가 아닌 파일일 수 있습니다";
    if (e.id == "input:encoding")
        return "CP949(한글 완성형)로 옮길 수 없는 글자나 깨진 UTF-8 바이트가 있습니다. 파일의 문자 인코딩을 확인하십시오";

    hint_line line;
    read_line(input_line, line);
    if (e.id == "version:length") return length_hint(line);
    if (e.items.empty()) return {};
    if (starts_with(check, "date")) return date_hint(line, e.items.front());
    if (e.items.size() == 1) return one_item_hint(e, line, check);
    return items_hint(e, line);
}

// Copies text into out (out_size bytes, NUL included), cut at a whole UTF-8
// character; returns the bytes written without the NUL.
std::int32_t copy_utf8(const std::string &text, char *out, std::int32_t out_size) {
    std::size_t n = text.size();
    if (n > static_cast<std::size_t>(out_size) - 1) {
        n = static_cast<std::size_t>(out_size) - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<std::int32_t>(n);
}

} // namespace

} // namespace ltc

extern "C" LTC_API int32_t LTC_CALL ltc_rule_hint(const char *rule_id, const char *input_line, char *out_utf8,
                                                  int32_t out_size) {
    if (out_utf8 == nullptr || out_size < 1) return -1;
    out_utf8[0] = '\0';
    if (rule_id == nullptr) return 0;
    try {
        const ltc::rule_entry *e = ltc::find_rule(rule_id);
        return e == nullptr ? 0 : ltc::copy_utf8(ltc::make_hint(*e, input_line), out_utf8, out_size);
    } catch (...) {
        out_utf8[0] = '\0';
        return 0;
    }
}
