// The checker page's side of the library, compiled to WebAssembly with it:
// a whole file handed over at once and fed to a batch a slice per call from
// JavaScript (one call per some thousand lines, not per line), the CSV rows
// written exactly as ltcgroup writes them, the numbers the page's tables
// need, and explanations as JSON.
//
// The batch reads the lines as ltcgroup reads them, decides the encoding
// when the page leaves it open, converts UTF-8 and rejects the lines the
// library cannot be given (stage "input"); this file only keeps its rows.
#include "ltcgrouper.h"
#include "ltcgrouper_batch.h"

#include "ltcgrouper_format.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using ltcgroup::csv_number;
using ltcgroup::json_string;
using ltcgroup::stage_name;

// Bytes of the file handed to the batch per feeding call.
constexpr std::size_t slice_bytes = 256 << 10;

// ---- Output texts ---------------------------------------------------------------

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

// What the page keeps of one line: 11 numbers.
struct line_record {
    int32_t offset;    // of the line's first byte in the file
    int32_t length;    // bytes without the LF (the BOM of a UTF-8 file not counted)
    int32_t result;    // 1 or -1
    int32_t stage;     // LTC_STAGE_*
    int32_t group;     // the code's 3 bytes, little-endian; 0 when none
    int32_t message;   // index into the message table, -1 when accepted
    int32_t field;     // index into the field table, -1 when none
    int32_t position;  // of the failing item, -1 when none
    int32_t width;
    int32_t rule;      // index into the rule table, -1 when accepted
    int32_t hint;      // index into the hint table, -1 when accepted or without a hint
};
static_assert(sizeof(line_record) == 11 * sizeof(int32_t));

// The page's tables of messages and fields, in the order the file first
// names them, found by the batch's ids.  A message of a line rejected before
// the library names a byte of its line, so those are told apart by text.
struct tables {
    std::vector<std::string> messages;        // UTF-8
    std::vector<int32_t> message_index;       // by library message id: index + 1, 0 when not yet seen
    std::map<std::string, int32_t> input_messages;
    std::vector<std::string> field_names, field_labels;
    std::vector<int32_t> field_index;         // by field id: index + 1, 0 when not yet seen
    std::vector<std::string> rules, hints;    // rule ids; hints (UTF-8) as the lines give them
    std::map<std::string, int32_t, std::less<>> rule_index, hint_index;

    static int32_t add(std::vector<int32_t> &index, int32_t id, std::size_t next) {
        const auto at = static_cast<std::size_t>(id);
        if (at >= index.size()) index.resize(at + 1, 0);
        if (index[at] == 0) index[at] = static_cast<int32_t>(next) + 1;
        return index[at] - 1;
    }

    int32_t message(const ltc_batch_finding &f) {
        if (f.message_id < 1) {
            const auto [it, added] = input_messages.try_emplace(f.message_utf8, static_cast<int32_t>(messages.size()));
            if (added) messages.emplace_back(f.message_utf8);
            return it->second;
        }
        const int32_t i = add(message_index, f.message_id, messages.size());
        if (static_cast<std::size_t>(i) == messages.size()) messages.emplace_back(f.message_utf8);
        return i;
    }

    static int32_t add(std::vector<std::string> &list, std::map<std::string, int32_t, std::less<>> &index,
                       std::string_view text) {
        if (const auto it = index.find(text); it != index.end()) return it->second;
        const auto i = static_cast<int32_t>(list.size());
        list.emplace_back(text);
        index.emplace(text, i);
        return i;
    }

    int32_t rule(const ltc_batch_finding &f) { return add(rules, rule_index, f.rule); }
    int32_t hint(std::string_view text) { return text.empty() ? -1 : add(hints, hint_index, text); }

    int32_t field(const ltc_batch_finding &f) {
        if (f.field_id < 0) return -1;
        const int32_t i = add(field_index, f.field_id, field_names.size());
        if (static_cast<std::size_t>(i) == field_names.size()) {
            field_names.emplace_back(f.field_name);
            field_labels.emplace_back(f.field_label_utf8);
        }
        return i;
    }
};

struct session {
    const char *data = nullptr;
    std::size_t size = 0;
    std::size_t fed = 0;
    bool ended = true;
    int32_t encoding = LTC_BATCH_ENCODING_CP949;  // as decided once the file is read
    int32_t error = LTC_BATCH_OK;
    ltc_batch *batch = nullptr;
    std::string file_name;
    std::size_t step_rows = 0;

    std::string csv;
    std::string ko_table;                     // the Korean table for spreadsheets
    ltcgroup::tally counts;                   // the summary's, as ltcgroup counts them
    std::vector<line_record> records;
    tables names;
    std::string tables_json;                  // of `names`, on request
};

session the_session;
std::string json_out;

// The rows of a block: their CSV rows and records.
int LTC_CALL take_rows(void *user, const ltc_batch_block *block) {
    session &s = *static_cast<session *>(user);
    for (std::size_t i = 0; i < block->row_count; ++i) {
        const ltc_batch_row &r = block->rows[i];
        const ltc_batch_finding *f = r.result == 1 ? nullptr : &r.findings[0];
        ltcgroup::append_csv_row(s.csv, ltcgroup::csv_origin{s.file_name, r.line, r.length}, r, f, false, 0);
        line_record rec{};
        rec.offset = static_cast<int32_t>(r.offset);
        rec.length = static_cast<int32_t>(r.length);
        rec.result = r.result;
        rec.stage = r.stage;
        for (int k = 2; k >= 0; --k) rec.group = rec.group << 8 | static_cast<unsigned char>(r.group_code[k]);
        rec.message = f == nullptr ? -1 : s.names.message(*f);
        rec.field = f == nullptr ? -1 : s.names.field(*f);
        const bool placed = rec.field >= 0 && f->position >= 0;
        rec.position = placed ? f->position : -1;
        rec.width = placed ? f->width : 0;
        rec.rule = f == nullptr ? -1 : s.names.rule(*f);
        const char *hint = f == nullptr ? "" : f->hint_utf8;
        rec.hint = s.names.hint(hint);
        ltcgroup::append_ko_table_row(s.ko_table, s.file_name, r, f, hint);
        s.records.push_back(rec);
        s.counts.count(r, true);
    }
    s.step_rows += block->row_count;
    return 0;
}

void close_batch(session &s) {
    if (s.batch == nullptr) return;
    ltc_batch_info info{};
    info.size = sizeof info;
    if (ltc_batch_get_info(s.batch, &info) == LTC_BATCH_OK && info.encoding != LTC_BATCH_ENCODING_AUTO)
        s.encoding = info.encoding;
    ltc_batch_destroy(s.batch);
    s.batch = nullptr;
}

// ---- Explanations -----------------------------------------------------------------

void json_finding(std::string &o, const ltc_batch_finding &f) {
    o += '{';
    json_member(o, "rule", f.rule);
    json_member(o, "hint", f.hint_utf8);
    json_member(o, "message", f.message_utf8);
    json_member(o, "field", f.field_name);
    json_member(o, "label", f.field_label_utf8);
    json_member(o, "position", f.position);
    json_member(o, "width", f.width);
    close_object(o, '}');
}

// The explanation of a line as JSON: the result, the failure and (with
// all findings) every finding with its item's label, the classification,
// and every field of the line's layout with label, place and value.
int LTC_CALL explanation_json(void *user, const ltc_batch_block *block) {
    const bool all_findings = *static_cast<const bool *>(user);
    if (block->row_count == 0) return 0;
    const ltc_batch_row &r = block->rows[0];
    std::string &o = json_out;
    o.assign("{");
    json_member(o, "result", r.result);
    json_member(o, "stage", stage_name(r.stage));
    json_member(o, "group", r.group_code);
    json_member(o, "layout", r.stage == LTC_STAGE_INPUT ? "-" : r.layout);
    json_member(o, "length", static_cast<long long>(r.length));
    json_member(o, "lineLength", r.line_length);
    o += "\"failure\":";
    if (r.result == 1) o += "null";
    else json_finding(o, r.findings[0]);
    o += ",\"findings\":[";
    // Without all findings the list is left empty, as ltc_explain leaves it,
    // unless the line never reached the library.
    const int listed = all_findings || r.stage == LTC_STAGE_INPUT ? r.finding_count : 0;
    for (int i = 0; i < listed; ++i) {
        json_finding(o, r.findings[i]);
        o += ',';
    }
    close_object(o, ']');
    o += ',';
    json_member(o, "moreFindings", r.more_findings);
    o += "\"classification\":";
    if (r.stage == LTC_STAGE_CLASSIFIED) {
        o += '{';
        json_member(o, "ruleSet", r.rule_set);
        json_member(o, "adlScore", r.adl_score);
        json_member(o, "ulcerTotal", r.ulcer_total);
        json_member(o, "skinCareCount", r.skin_care_count);
        json_member(o, "tubeFeeding", r.tube_feeding_indicator);
        json_member(o, "parenteralNutrition", r.parenteral_nutrition_indicator);
        o += "\"categories\":[";
        for (int k = 0; k < 6; ++k) {
            o += '{';
            json_member(o, "met", r.category_met[k]);
            json_member(o, "rule", std::string_view(r.subgroup_code[k], strnlen(r.subgroup_code[k], 3)));
            json_member(o, "ruleId", r.category_rules[k]);
            close_object(o, '}');
            o += ',';
        }
        close_object(o, ']');
        o += ',';
        json_member(o, "majorCategory", std::string_view(r.major_category, strnlen(r.major_category, 2)));
        json_member(o, "tierCount", r.category1_tier_count);
        close_object(o, '}');
    } else {
        o += "null";
    }
    o += ",\"fields\":[";
    if (r.stage != LTC_STAGE_INPUT) {
        ltc_field f;
        for (int32_t i = 0;; ++i) {
            f.size = sizeof f;
            if (ltc_layout_field(r.line_cp949, i, &f) != 1) break;
            o += '{';
            json_member(o, "name", f.name);
            json_member(o, "label", f.label_utf8);
            json_member(o, "position", f.position);
            json_member(o, "width", f.width);
            json_member(o, "present", f.present);
            json_member(o, "value", ltcgroup::shown_text(std::string_view(f.raw, static_cast<std::size_t>(f.present)),
                                                      ltcgroup::text_encoding::cp949));
            close_object(o, '}');
            o += ',';
        }
    }
    close_object(o, ']');
    o += '}';
    return 0;
}

// Groups one line alone with the page's choice of findings; "null" when the
// batch could not be made.
const char *explain(std::string_view line, int32_t encoding, int32_t all_findings) {
    bool all = all_findings != 0;
    ltc_batch_options o;
    ltc_batch_options_init(&o);
    o.input_encoding = encoding;
    o.explain_options = all ? LTC_EXPLAIN_ALL_FINDINGS : 0u;
    o.row_contents = LTC_BATCH_WITH_LINE | LTC_BATCH_WITH_HINTS;
    json_out.assign("null");
    ltc_batch *b = ltc_batch_create(&o, explanation_json, nullptr, &all, nullptr);
    if (b == nullptr) return json_out.c_str();
    if (ltc_batch_feed_line(b, line.data(), line.size()) != LTC_BATCH_OK ||
        ltc_batch_feed(b, nullptr, 0, 1) != LTC_BATCH_OK)
        json_out.assign("null");
    ltc_batch_destroy(b);
    return json_out.c_str();
}

} // namespace

extern "C" {

// Starts a file: `data` (size bytes) stays the caller's until the next
// checker_open; encoding is LTC_BATCH_ENCODING_AUTO, _CP949, _UTF8,
// _UTF16LE or _UTF16BE;
// file_name (UTF-8, NUL-terminated) fills the CSV's file column.
void checker_open(const char *data, uint32_t size, int32_t encoding, const char *file_name) {
    session &s = the_session;
    close_batch(s);
    s.data = data;
    s.size = size;
    s.fed = 0;
    s.error = LTC_BATCH_OK;
    s.encoding = encoding == LTC_BATCH_ENCODING_AUTO ? LTC_BATCH_ENCODING_CP949 : encoding;
    s.file_name = file_name != nullptr ? file_name : "";
    s.csv.assign(ltcgroup::csv_header(false));
    s.ko_table.assign(ltcgroup::ko_table_header);
    s.records.clear();
    s.counts.clear();
    // Room for every row at once: growing the memory as the rows come costs
    // more than counting the lines first.
    std::size_t lines = 1;
    for (const char *p = data, *end = data + size; (p = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr; ++p)
        ++lines;
    s.records.reserve(lines);
    s.csv.reserve(s.csv.size() + lines * (s.file_name.size() + 130));
    s.names = {};

    ltc_batch_options o;
    ltc_batch_options_init(&o);
    o.input_encoding = encoding;
    o.row_contents = LTC_BATCH_WITH_HINTS;  // beside each rejection, in the table and the Korean table
    s.batch = ltc_batch_create(&o, take_rows, nullptr, &s, &s.error);
    s.ended = s.batch == nullptr;
}

// Groups the next lines of the file, at least max_lines of them while the
// file lasts; returns how many (0 at the end, or on an error: see
// checker_error).
int32_t checker_step(int32_t max_lines) {
    session &s = the_session;
    s.step_rows = 0;
    while (!s.ended && s.step_rows < static_cast<std::size_t>(std::max(max_lines, 1))) {
        const std::size_t n = std::min(slice_bytes, s.size - s.fed);
        const bool last = s.fed + n == s.size;
        const int32_t r = ltc_batch_feed(s.batch, s.data + s.fed, n, last ? 1 : 0);
        s.fed += n;
        if (r != LTC_BATCH_OK) {
            s.error = r;
            s.ended = true;
        } else if (last) {
            s.ended = true;
        }
        if (s.ended) close_batch(s);
    }
    return static_cast<int32_t>(s.step_rows);
}

// Why the last file could not be read to its end, in English (a file that
// reads as UTF-16 without a byte order mark: in Korean, with what to do);
// "" when it was.
const char *checker_error() {
    const session &s = the_session;
    if (s.error == LTC_BATCH_ERROR_UTF16_WITHOUT_BOM) return ltcgroup::utf16_without_bom_message;
    return s.error == LTC_BATCH_OK ? "" : ltc_batch_error_text(s.error);
}

// The encoding of the open file: LTC_BATCH_ENCODING_CP949, _UTF8, _UTF16LE
// or _UTF16BE (once
// its start is read, when the page left the choice open).
int32_t checker_encoding() {
    session &s = the_session;
    if (s.batch != nullptr) {
        ltc_batch_info info{};
        info.size = sizeof info;
        if (ltc_batch_get_info(s.batch, &info) == LTC_BATCH_OK && info.encoding != LTC_BATCH_ENCODING_AUTO)
            return info.encoding;
    }
    return s.encoding;
}

uint32_t checker_position() { return static_cast<uint32_t>(the_session.fed); }
const char *checker_csv() { return the_session.csv.data(); }
uint32_t checker_csv_size() { return static_cast<uint32_t>(the_session.csv.size()); }
const char *checker_ko_table() { return the_session.ko_table.data(); }
uint32_t checker_ko_table_size() { return static_cast<uint32_t>(the_session.ko_table.size()); }
const int32_t *checker_records() { return reinterpret_cast<const int32_t *>(the_session.records.data()); }
uint32_t checker_line_count() { return static_cast<uint32_t>(the_session.records.size()); }

// {"messages":[...],"fields":[[name,label],...],"rules":[...],"hints":[...]}
// of the file so far.
const char *checker_tables() {
    session &s = the_session;
    std::string &out = s.tables_json;
    out.assign("{\"messages\":[");
    for (const std::string &m : s.names.messages) {
        json_string(out, m);
        out += ',';
    }
    close_object(out, ']');
    out += ",\"fields\":[";
    for (std::size_t i = 0; i < s.names.field_names.size(); ++i) {
        out += '[';
        json_string(out, s.names.field_names[i]);
        out += ',';
        json_string(out, s.names.field_labels[i]);
        out += "],";
    }
    close_object(out, ']');
    for (const auto &[name, list] : {std::pair{"rules", &s.names.rules}, std::pair{"hints", &s.names.hints}}) {
        out += ',';
        json_string(out, name);
        out += ":[";
        for (const std::string &text : *list) {
            json_string(out, text);
            out += ',';
        }
        close_object(out, ']');
    }
    out += '}';
    return out.c_str();
}

// The summary of the file so far, counted and ranked as ltcgroup's --summary:
// {"lines":N,"accepted":N,"rejected":N,"groups":[[code,N],...] in the order
// of the codes ("" when no group applies), "rejections":[{"rule","lines",
// "message"},...] every rule that rejected a line first, the most frequent
// first, then in the order of their ids, each with the catalogue's message}.
const char *checker_summary() {
    const ltcgroup::tally &t = the_session.counts;
    std::string &o = json_out;
    o.assign("{");
    json_member(o, "lines", static_cast<long long>(t.lines));
    json_member(o, "accepted", static_cast<long long>(t.accepted));
    json_member(o, "rejected", static_cast<long long>(t.rejected));
    o += "\"groups\":[";
    for (const auto &[code, n] : t.groups) {
        o += '[';
        json_string(o, code);
        o += ',';
        csv_number(o, n);
        o += "],";
    }
    close_object(o, ']');
    o += ",\"rejections\":[";
    for (const ltcgroup::ranked_rule &r : ltcgroup::ranked_rejections(t)) {
        o += '{';
        json_member(o, "rule", r.rule);
        json_member(o, "lines", static_cast<long long>(r.lines));
        json_member(o, "message", r.message);
        close_object(o, '}');
        o += ',';
    }
    close_object(o, ']');
    o += '}';
    return o.c_str();
}

// The rule catalogue as JSON: every rule in the catalogue's order, with its
// items placed on a line of form_version ("089" .. "013", "U").
const char *checker_rules(const char *form_version) {
    const char *version = form_version != nullptr ? form_version : "";
    std::string &o = json_out;
    o.assign("[");
    auto rule = std::make_unique<ltc_rule>();
    struct ltc_rule_item item{};
    for (int32_t i = 0;; ++i) {
        rule->size = sizeof *rule;
        if (ltc_rule_get(i, rule.get()) != 1) break;
        o += '{';
        json_member(o, "id", rule->id);
        json_member(o, "kind", rule->kind);
        json_member(o, "section", rule->section_utf8);
        json_member(o, "versions", rule->versions);
        json_member(o, "condition", rule->condition_utf8);
        json_member(o, "accepts", rule->accepts_utf8);
        json_member(o, "message", rule->message_utf8);
        json_member(o, "leadsTo", rule->leads_to_utf8);
        json_member(o, "note", rule->note_utf8);
        o += "\"items\":[";
        for (int32_t k = 0;; ++k) {
            item.size = sizeof item;
            if (ltc_rule_item(i, k, version, &item) != 1) break;
            o += '{';
            json_member(o, "name", item.name);
            json_member(o, "label", item.label_utf8);
            json_member(o, "position", item.position);
            json_member(o, "width", item.width);
            close_object(o, '}');
            o += ',';
        }
        close_object(o, ']');
        o += "},";
    }
    close_object(o, ']');
    return o.c_str();
}

// The explanation of line `index` (from 0) of the open file.
const char *checker_explain_line(int32_t index, int32_t all_findings) {
    session &s = the_session;
    if (index < 0 || static_cast<std::size_t>(index) >= s.records.size()) return "null";
    const line_record &r = s.records[static_cast<std::size_t>(index)];
    return explain(std::string_view(s.data + r.offset, static_cast<std::size_t>(r.length)), checker_encoding(),
                   all_findings);
}

// The explanation of one typed line: `size` bytes of UTF-8, which may hold
// a NUL.
const char *checker_explain_text(const char *utf8_text, uint32_t size, int32_t all_findings) {
    const std::string_view text(utf8_text != nullptr ? utf8_text : "", utf8_text != nullptr ? size : 0);
    return explain(text, LTC_BATCH_ENCODING_UTF8, all_findings);
}

} // extern "C"
