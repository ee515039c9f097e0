// The checker page's side of the library, compiled to WebAssembly with it:
// a whole file handed over at once, its lines grouped in a loop here (one
// call from JavaScript per batch, not per line), the CSV rows written exactly
// as ltcgroup writes them, and explanations as JSON for the page.
//
// Lines are read as ltcgroup reads them: LF ends a line and a CR before it
// stays on the line (the library cuts it), an empty line is a row, the last
// line needs no LF, at most 4096 bytes of a line are kept (the library reads
// 600 of them) while the length column shows the whole line.  A UTF-8 file
// loses a byte order mark at its start and each line is converted to CP949.
// A line that holds a NUL byte, or that cannot be converted, is a row of its
// own with stage "input" (the library takes a C string and would see only
// the bytes before a NUL).
#include "ltcgrouper.h"

#include "cp949_table.h"
#include "csv_row.h"
#include "input_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::size_t kept_line_bytes = 4096;
using ltcgroup::stage_input;
using ltcgroup::stage_name;
using ltcgroup::csv_number;

// ---- CP949 <-> Unicode ---------------------------------------------------------

struct to_cp949_entry {
    std::uint32_t unicode;
    std::uint16_t bytes;
};

const std::vector<to_cp949_entry> &to_cp949_table() {
    static const std::vector<to_cp949_entry> table = [] {
        std::vector<to_cp949_entry> t;
        for (std::size_t i = 0; i < std::size(cp949_pairs); ++i) {
            if (cp949_pairs[i] == 0) continue;
            const auto lead = static_cast<std::uint16_t>(0x81 + i / 190), trail = static_cast<std::uint16_t>(0x41 + i % 190);
            t.push_back({cp949_pairs[i], static_cast<std::uint16_t>(lead << 8 | trail)});
        }
        std::sort(t.begin(), t.end(), [](const auto &a, const auto &b) { return a.unicode < b.unicode; });
        return t;
    }();
    return table;
}

// Converts UTF-8 text to CP949 like iconv: strict UTF-8, each character to
// one or two bytes.  Returns the offset of the first byte that cannot be
// converted, or -1.  `cut`: the text is the kept start of a longer line, so
// a sequence cut at its end is dropped rather than refused.
long utf8_to_cp949(std::string_view text, bool cut, std::string &out) {
    const auto &table = to_cp949_table();
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        std::size_t n;
        std::uint32_t cp, min;
        if (b >= 0xc2 && b <= 0xdf) n = 2, cp = b & 0x1f, min = 0x80;
        else if (b >= 0xe0 && b <= 0xef) n = 3, cp = b & 0x0f, min = 0x800;
        else if (b >= 0xf0 && b <= 0xf4) n = 4, cp = b & 0x07, min = 0x10000;
        else return static_cast<long>(i);
        std::size_t k = 1;
        for (; k < n && i + k < text.size(); ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xc0) != 0x80) return static_cast<long>(i);
            cp = cp << 6 | (c & 0x3f);
        }
        if (k < n) {
            if (cut) break;
            return static_cast<long>(i);
        }
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return static_cast<long>(i);
        const auto it = std::lower_bound(table.begin(), table.end(), cp,
                                         [](const to_cp949_entry &e, std::uint32_t u) { return e.unicode < u; });
        if (it == table.end() || it->unicode != cp) return static_cast<long>(i);
        out += static_cast<char>(it->bytes >> 8);
        out += static_cast<char>(it->bytes & 0xff);
        i += n;
    }
    return -1;
}

void append_utf8(std::string &out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// CP949 bytes as readable text, as ltcgroup explain shows them: a byte that
// is no printable character, or no CP949 pair, as \xNN.
std::string cp949_for_display(std::string_view bytes) {
    std::string shown;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7f) {
            shown += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x81 && c <= 0xfe && i + 1 < bytes.size()) {
            const auto t = static_cast<unsigned char>(bytes[i + 1]);
            if (t >= 0x41 && t <= 0xfe) {
                if (const std::uint16_t u = cp949_pairs[(c - 0x81) * 190 + (t - 0x41)]; u != 0) {
                    append_utf8(shown, u);
                    i += 2;
                    continue;
                }
            }
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        shown += hex;
        ++i;
    }
    return shown;
}

// ---- Output texts ---------------------------------------------------------------


void json_string(std::string &out, std::string_view text) {
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    out += '"';
}

void json_member(std::string &out, const char *name, std::string_view text) {
    json_string(out, name);
    out += ':';
    json_string(out, text);
    out += ',';
}

void json_member(std::string &out, const char *name, long long n) {
    json_string(out, name);
    out += ':';
    csv_number(out, n);
    out += ',';
}

void close_object(std::string &out, char closing) {
    if (out.back() == ',') out.back() = closing;
    else out += closing;
}

// ---- The session: one file at a time --------------------------------------------

// What the page keeps of one line: 9 numbers.
struct line_record {
    int32_t offset;    // of the line's first byte in the file
    int32_t length;    // bytes without the LF (the BOM of a UTF-8 file not counted)
    int32_t result;    // 1 or -1
    int32_t stage;     // LTC_STAGE_* or stage_input
    int32_t group;     // the code's 3 bytes, little-endian; 0 when none
    int32_t message;   // index into the message table, -1 when accepted
    int32_t field;     // index into the field table, -1 when none
    int32_t position;  // of the failing item, -1 when none
    int32_t width;
};
static_assert(sizeof(line_record) == 9 * sizeof(int32_t));

struct interned {
    std::vector<std::string> texts;
    std::unordered_map<std::string, int32_t> index;

    int32_t id(std::string_view text) {
        const auto it = index.find(std::string(text));
        if (it != index.end()) return it->second;
        texts.emplace_back(text);
        index.emplace(texts.back(), static_cast<int32_t>(texts.size() - 1));
        return static_cast<int32_t>(texts.size() - 1);
    }
};

struct session {
    const char *data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    bool utf8 = false;
    bool first = true;
    std::string file_name;

    std::string csv;
    std::vector<line_record> records;
    interned messages;
    interned fields;                          // record field names
    std::vector<std::string> field_labels;    // beside `fields`
    std::string tables;                       // JSON of the two tables, on request
    std::string converted;                    // a UTF-8 line as CP949
    std::string text;                         // the NUL-terminated line for the library
    std::unique_ptr<ltc_explanation> e = std::make_unique<ltc_explanation>();
};

session the_session;
std::string json_out;

// Why a line is rejected before the library sees it, if it is.
struct input_problem {
    enum kind_t { none, nul_byte, unconvertible } kind = none;
    std::size_t offset = 0;   // of the offending byte in the line as read
};

// The library's text for one line (kept bytes, converted when UTF-8) in
// `out`, or what keeps the line from the library: a NUL byte anywhere in
// the line (past the kept bytes too, as ltcgroup looks), a UTF-8 sequence
// that cannot be converted.
input_problem line_text(session &s, const char *line, std::size_t kept, std::size_t length, std::string &out) {
    if (const void *nul = std::memchr(line, '\0', length); nul != nullptr)
        return {input_problem::nul_byte, static_cast<std::size_t>(static_cast<const char *>(nul) - line)};
    if (!s.utf8) {
        out.assign(line, kept);
        return {};
    }
    const long bad = utf8_to_cp949(std::string_view(line, kept), length > kept, s.converted);
    out = s.converted;
    if (bad >= 0) return {input_problem::unconvertible, static_cast<std::size_t>(bad)};
    return {};
}

// Fills s.e for a line, or for one rejected before the library.
void explain_line(session &s, const input_problem &problem, uint32_t options) {
    ltc_explanation &e = *s.e;
    if (problem.kind == input_problem::none) {
        e.size = sizeof e;
        ltc_explain(s.text.c_str(), options, &e);
        return;
    }
    std::memset(&e, 0, sizeof e);
    e.size = sizeof e;
    e.result = -1;
    e.stage = stage_input;
    e.failure.field_position = -1;
    const std::string message = problem.kind == input_problem::nul_byte ? ltcgroup::nul_byte_message(problem.offset)
                                                                         : ltcgroup::unconvertible_message(problem.offset);
    std::snprintf(e.failure.message_utf8, sizeof e.failure.message_utf8, "%s", message.c_str());
    e.findings[0] = e.failure;
    e.finding_count = 1;
}

void csv_row(session &s, const ltc_explanation &e, std::uint64_t number, std::uint64_t length) {
    ltcgroup::append_csv_row(s.csv, ltcgroup::csv_origin{s.file_name, number, length}, e,
                             e.result == 1 ? nullptr : &e.failure, false, 0);
}

int32_t field_id_of(session &s, const ltc_explanation &e) {
    if (e.result == 1 || e.failure.field_name[0] == '\0') return -1;
    const std::size_t before = s.fields.texts.size();
    const int32_t id = s.fields.id(e.failure.field_name);
    if (s.fields.texts.size() > before) s.field_labels.emplace_back(e.failure_label_utf8);
    return id;
}

// The next line of the file: where it starts, its kept bytes, its length.
bool next_line(session &s, std::size_t &start, std::size_t &kept, std::size_t &length) {
    if (s.pos >= s.size) return false;
    start = s.pos;
    const void *nl = std::memchr(s.data + s.pos, '\n', s.size - s.pos);
    const std::size_t end = nl ? static_cast<std::size_t>(static_cast<const char *>(nl) - s.data) : s.size;
    length = end - start;
    s.pos = nl ? end + 1 : end;
    kept = std::min(length, kept_line_bytes);
    // The mark is cut from the kept bytes, as ltcgroup cuts it.
    if (s.first && s.utf8 && length >= 3 && std::memcmp(s.data + start, "\xef\xbb\xbf", 3) == 0) {
        start += 3;
        length -= 3;
        kept -= 3;
    }
    s.first = false;
    return true;
}

} // namespace

extern "C" {

// Starts a file: `data` (size bytes) stays the caller's until the next
// checker_open; file_name (UTF-8, NUL-terminated) fills the CSV's file column.
void checker_open(const char *data, uint32_t size, int32_t utf8, const char *file_name) {
    session &s = the_session;
    s.data = data;
    s.size = size;
    s.pos = 0;
    s.utf8 = utf8 != 0;
    s.first = true;
    s.file_name = file_name != nullptr ? file_name : "";
    s.csv.assign("file,line,length,result,group,stage,field,position,width,message\r\n");
    s.records.clear();
    // Room for every row at once: growing the memory as the rows come costs
    // more than counting the lines first.
    std::size_t lines = 1;
    for (const char *p = data, *end = data + size; (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr; ++p)
        ++lines;
    s.records.reserve(lines);
    s.csv.reserve(s.csv.size() + lines * (s.file_name.size() + 130));
    s.messages = {};
    s.fields = {};
    s.field_labels.clear();
}

// Groups up to max_lines further lines; returns how many (0 at the end).
int32_t checker_step(int32_t max_lines) {
    session &s = the_session;
    int32_t done = 0;
    std::size_t start = 0, kept = 0, length = 0;
    while (done < max_lines && next_line(s, start, kept, length)) {
        explain_line(s, line_text(s, s.data + start, kept, length, s.text), 0);
        const ltc_explanation &e = *s.e;
        csv_row(s, e, s.records.size() + 1, length);
        line_record r{};
        r.offset = static_cast<int32_t>(start);
        r.length = static_cast<int32_t>(length);
        r.result = e.result;
        r.stage = e.stage;
        for (int i = 2; i >= 0; --i) r.group = r.group << 8 | static_cast<unsigned char>(e.group_code[i]);
        r.message = e.result == 1 ? -1 : s.messages.id(e.failure.message_utf8);
        r.field = field_id_of(s, e);
        const bool placed = r.field >= 0 && e.failure.field_position >= 0;
        r.position = placed ? e.failure.field_position : -1;
        r.width = placed ? e.failure.field_width : 0;
        s.records.push_back(r);
        ++done;
    }
    return done;
}

uint32_t checker_position() { return static_cast<uint32_t>(the_session.pos); }
const char *checker_csv() { return the_session.csv.data(); }
uint32_t checker_csv_size() { return static_cast<uint32_t>(the_session.csv.size()); }
const int32_t *checker_records() { return reinterpret_cast<const int32_t *>(the_session.records.data()); }
uint32_t checker_line_count() { return static_cast<uint32_t>(the_session.records.size()); }

// {"messages":[...],"fields":[[name,label],...]} of the file so far.
const char *checker_tables() {
    session &s = the_session;
    std::string &out = s.tables;
    out.assign("{\"messages\":[");
    for (const std::string &m : s.messages.texts) {
        json_string(out, m);
        out += ',';
    }
    close_object(out, ']');
    out += ",\"fields\":[";
    for (std::size_t i = 0; i < s.fields.texts.size(); ++i) {
        out += '[';
        json_string(out, s.fields.texts[i]);
        out += ',';
        json_string(out, s.field_labels[i]);
        out += "],";
    }
    close_object(out, ']');
    out += '}';
    return out.c_str();
}

// The explanation of a line as JSON: the result, the failure and (with
// all_findings) every finding with its item's label, the classification,
// and every field of the line's layout with label, place and value.
static const char *explain_json(session &s, const input_problem &problem, std::size_t length, int32_t all_findings) {
    explain_line(s, problem, all_findings ? LTC_EXPLAIN_ALL_FINDINGS : 0u);
    const ltc_explanation &e = *s.e;
    std::string &o = json_out;
    o.assign("{");
    json_member(o, "result", e.result);
    json_member(o, "stage", stage_name(e.stage));
    json_member(o, "group", e.group_code);
    json_member(o, "layout", e.stage == stage_input ? "-" : e.layout);
    json_member(o, "length", static_cast<long long>(length));
    json_member(o, "lineLength", e.line_length);
    const auto finding = [](std::string &o, const ltc_finding &f, const char *label) {
        o += '{';
        json_member(o, "message", f.message_utf8);
        json_member(o, "field", f.field_name);
        json_member(o, "label", label);
        json_member(o, "position", f.field_position);
        json_member(o, "width", f.field_width);
        close_object(o, '}');
    };
    o += "\"failure\":";
    if (e.result == 1) o += "null";
    else finding(o, e.failure, e.failure_label_utf8);
    o += ",\"findings\":[";
    for (int i = 0; i < e.finding_count; ++i) {
        finding(o, e.findings[i], e.finding_labels_utf8[i]);
        o += ',';
    }
    close_object(o, ']');
    o += ',';
    json_member(o, "moreFindings", e.more_findings);
    o += "\"classification\":";
    if (e.stage == LTC_STAGE_CLASSIFIED) {
        o += '{';
        json_member(o, "ruleSet", e.rule_set);
        json_member(o, "adlScore", e.adl_score);
        json_member(o, "ulcerTotal", e.ulcer_total);
        json_member(o, "skinCareCount", e.skin_care_count);
        json_member(o, "tubeFeeding", e.tube_feeding_indicator);
        json_member(o, "parenteralNutrition", e.parenteral_nutrition_indicator);
        o += "\"categories\":[";
        for (int k = 0; k < 6; ++k) {
            o += '{';
            json_member(o, "met", e.category_met[k]);
            json_member(o, "rule", e.subgroup_code[k]);
            close_object(o, '}');
            o += ',';
        }
        close_object(o, ']');
        o += ',';
        json_member(o, "majorCategory", e.major_category);
        json_member(o, "tierCount", e.category1_tier_count);
        close_object(o, '}');
    } else {
        o += "null";
    }
    o += ",\"fields\":[";
    if (e.stage != stage_input) {
        ltc_field f;
        for (int32_t i = 0;; ++i) {
            f.size = sizeof f;
            if (ltc_layout_field(s.text.c_str(), i, &f) != 1) break;
            o += '{';
            json_member(o, "name", f.name);
            json_member(o, "label", f.label_utf8);
            json_member(o, "position", f.position);
            json_member(o, "width", f.width);
            json_member(o, "present", f.present);
            json_member(o, "value", cp949_for_display(std::string_view(f.raw, static_cast<std::size_t>(f.present))));
            close_object(o, '}');
            o += ',';
        }
    }
    close_object(o, ']');
    o += '}';
    return o.c_str();
}

// The explanation of line `index` (from 0) of the open file.
const char *checker_explain_line(int32_t index, int32_t all_findings) {
    session &s = the_session;
    if (index < 0 || static_cast<std::size_t>(index) >= s.records.size()) return "null";
    const line_record &r = s.records[static_cast<std::size_t>(index)];
    const std::size_t length = static_cast<std::size_t>(r.length);
    std::size_t kept = std::min(length, kept_line_bytes);
    if (index == 0 && r.offset == 3 && s.utf8) kept = std::min(length + 3, kept_line_bytes) - 3;  // after a mark
    return explain_json(s, line_text(s, s.data + r.offset, kept, length, s.text), length, all_findings);
}

// The explanation of one typed line: `size` bytes of UTF-8 (converted to
// CP949), which may hold a NUL.
const char *checker_explain_text(const char *utf8_text, uint32_t size, int32_t all_findings) {
    session &s = the_session;
    const std::string_view text(utf8_text != nullptr ? utf8_text : "", utf8_text != nullptr ? size : 0);
    input_problem problem;
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        problem = {input_problem::nul_byte, nul};
        s.converted.clear();
    } else if (const long bad = utf8_to_cp949(text, false, s.converted); bad >= 0) {
        problem = {input_problem::unconvertible, static_cast<std::size_t>(bad)};
    }
    s.text = s.converted;
    return explain_json(s, problem, text.size(), all_findings);
}

} // extern "C"
