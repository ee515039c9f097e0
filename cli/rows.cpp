/*
 * Turns each batch row into output text in one of three formats and counts the totals behind the
 * summary. append_rows chooses by row_options.format: CSV rows go through append_csv_row, JSON
 * Lines objects are built here with json_writer, and Korean table rows go through
 * append_ko_table_row, with a hint per finding drawn from a line converted by cp949_line.
 * tally::count folds one row into the totals, and tally::merge adds one tally to another, so
 * tallies kept per block can be combined into one.
 */
#include "rows.h"

#include "json_text.h"
#include "ko_table.h"

#include <cstdio>

namespace ltcgroup {

namespace {
// The map's std::less<> comparator lets find take the string_view without building a std::string;
// a key string is made only when the key is new.
void add_one(std::map<std::string, std::uint64_t, std::less<>> &counts, std::string_view key) {
    if (const auto it = counts.find(key); it != counts.end())
        ++it->second;
    else
        counts.emplace(key, 1);
}
} // namespace

// Every row adds one to lines and to either accepted or rejected; by_kind also fills the per-group
// and per-rule maps. A rejected row is counted under its first finding's rule only, and the rule
// keeps the message of the first row counted under it.
void tally::count(const ltc_batch_row &row, bool by_kind) {
    ++lines;
    if (row.result == 1) {
        ++accepted;
        if (by_kind) add_one(groups, row.group_code);
    } else {
        ++rejected;
        if (!by_kind) return;
        const ltc_batch_finding &f = row.findings[0];
        if (const auto it = rejections.find(std::string_view(f.rule)); it != rejections.end())
            ++it->second.lines;
        else
            rejections.emplace(f.rule, rule_count{1, f.message_utf8});
    }
}

void tally::merge(const tally &o) {
    lines += o.lines;
    accepted += o.accepted;
    rejected += o.rejected;
    for (const auto &[k, v] : o.groups) groups[k] += v;
    for (const auto &[k, v] : o.rejections) {
        // operator[] adds an entry with zero lines for a rule not seen here yet, which is how a
        // new rule is told from one already counted. Example: here rule R has 3 lines with message
        // A, o has R with 2 lines and message B; the result is 5 lines with message A.
        rule_count &c = rejections[k];
        if (c.lines == 0) c.message = v.message;  // the earlier input's message comes first
        c.lines += v.lines;
    }
}

namespace {

void csv_row(std::string &out, const row_options &options, std::string_view file, const ltc_batch_row &r,
             const ltc_batch_finding *f, int finding_number) {
    append_csv_row(out, csv_origin{file, r.line, r.length}, r, f, options.all_findings, finding_number);
}

// The message and the item of a finding, as members of the object being written.
void put_finding(json_writer &j, const ltc_batch_finding &f) {
    j.key("message").text(f.message_utf8);
    // A finding without a field name writes null for field, position and width; a named finding
    // with a negative position writes its field but null position and width.
    const bool named = f.field_name[0] != '\0';
    const bool placed = named && f.position >= 0;
    j.key("field").text_or_null(named ? f.field_name : "");
    if (placed) {
        j.key("position").number(f.position);
        j.key("width").number(f.width);
    } else {
        j.key("position").null();
        j.key("width").null();
    }
    j.key("rule").text(f.rule);
}

// Every object has the same keys whatever the result: an accepted row writes null for the five
// finding keys, and classification is null unless the row reached LTC_STAGE_CLASSIFIED. Only with
// all_findings are findings and more_findings added.
void jsonl_row(std::string &out, const row_options &options, std::string_view file, const ltc_batch_row &e) {
    json_writer j(out);
    j.begin_object();
    j.key("file").text(file);
    j.key("line").number(e.line);
    j.key("length").number(e.length);
    j.key("result").number(e.result);
    j.key("stage").text(stage_name(e.stage));
    j.key("group_code").text(e.group_code);
    j.key("layout").text(e.layout);
    j.key("line_length").number(e.line_length);
    if (e.result == 1) {
        for (const char *name : {"message", "field", "position", "width", "rule"}) j.key(name).null();
    } else {
        put_finding(j, e.findings[0]);
    }
    j.key("classification");
    if (e.stage == LTC_STAGE_CLASSIFIED) {
        j.begin_object();
        j.key("rule_set").number(e.rule_set);
        j.key("adl_score").number(e.adl_score);
        j.key("ulcer_total").number(e.ulcer_total);
        j.key("skin_care_count").number(e.skin_care_count);
        j.key("tube_feeding_indicator").number(e.tube_feeding_indicator);
        j.key("parenteral_nutrition_indicator").number(e.parenteral_nutrition_indicator);
        j.key("category_met").begin_array();
        for (const std::int32_t met : e.category_met) j.number(met);
        j.end_array();
        j.key("subgroup_code").begin_array();
        for (const auto &code : e.subgroup_code) j.text(code);
        j.end_array();
        j.key("major_category").text(e.major_category);
        j.key("category1_tier_count").number(e.category1_tier_count);
        // The rule that met each category, null where none did.
        j.key("category_rules").begin_array();
        for (const char *rule : e.category_rules) j.text_or_null(rule);
        j.end_array();
        j.end_object();
    } else {
        j.null();
    }
    if (options.all_findings) {
        j.key("findings").begin_array();
        for (int i = 0; i < e.finding_count; ++i) {
            j.begin_object();
            put_finding(j, e.findings[i]);
            j.end_object();
        }
        j.end_array();
        j.key("more_findings").boolean(e.more_findings != 0);
    }
    j.end_object();
    out += '\n';
}

} // namespace

// Gives the line as CP949 bytes for the hints. CP949 text comes back unchanged; UTF-16 is first
// turned into UTF-8, and the UTF-8 is then converted into a buffer twice its size plus one. A
// negative count means the conversion failed: with cut, only the first bad bytes are converted
// again.
std::string cp949_line(const std::string &text, text_encoding encoding, bool cut) {
    if (encoding == text_encoding::cp949) return text;
    const bool utf16 = encoding == text_encoding::utf16le || encoding == text_encoding::utf16be;
    const std::string bytes = utf16 ? utf16_to_utf8(text, encoding == text_encoding::utf16be) : text;
    std::string out(2 * bytes.size() + 1, '\0');
    std::size_t bad = 0;
    std::int64_t n = ltc_utf8_to_cp949(bytes.data(), bytes.size(), out.data(), out.size(), &bad);
    if (n < 0 && cut) n = ltc_utf8_to_cp949(bytes.data(), bad, out.data(), out.size(), nullptr);
    // A count that is still negative becomes an empty string instead of being cast to a size.
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

// An empty rule id gives no hint without asking the library; a result of zero or less from
// ltc_rule_hint also gives an empty string.
std::string rule_hint(const char *rule, const std::string &line_cp949) {
    if (rule[0] == '\0') return {};
    char hint[LTC_RULE_TEXT_SIZE];
    return ltc_rule_hint(rule, line_cp949.c_str(), hint, static_cast<int32_t>(sizeof hint)) > 0 ? std::string(hint)
                                                                                                 : std::string();
}

namespace {
// An accepted row makes one table row with no finding. A rejected row makes one per finding with
// all_findings, otherwise one for its first finding, plus a closing row when the list was cut
// short. Without a line, every hint is empty.
void ko_table_rows(std::string &out, const row_options &options, std::string_view file, const ltc_batch_row &r,
                   const std::string *line) {
    if (r.result == 1) {
        append_ko_table_row(out, file, r, nullptr, "");
        return;
    }
    const int count = options.all_findings ? r.finding_count : 1;
    for (int i = 0; i < count; ++i)
        append_ko_table_row(out, file, r, &r.findings[i], line != nullptr ? rule_hint(r.findings[i].rule, *line) : "");
    if (options.all_findings && r.more_findings) append_ko_table_more_row(out, file, r, r.finding_count);
}
} // namespace

// Example: CSV with bom set gives the three byte order mark bytes followed by csv_header; JSON
// Lines gives an empty string, so nothing precedes the rows.
std::string header(const row_options &options) {
    if (options.format == output_format::jsonl) return {};
    if (options.format == output_format::ko_table) return std::string(ko_table_header);
    return std::string(options.bom ? "\xef\xbb\xbf" : "") + csv_header(options.all_findings);
}

void append_rows(std::string &out, const row_options &options, std::string_view file, const ltc_batch_row &r,
                 const std::string *line_cp949) {
    if (options.format == output_format::ko_table) {
        ko_table_rows(out, options, file, r, line_cp949);
        return;
    }
    if (options.format == output_format::jsonl) {
        jsonl_row(out, options, file, r);
        return;
    }
    // An accepted row is numbered 0 and has no finding; a rejected row without all_findings gets
    // its first finding numbered 1. With all_findings the findings are numbered from 1 in their
    // order.
    if (!options.all_findings || r.result == 1) {
        csv_row(out, options, file, r, r.result == 1 ? nullptr : &r.findings[0], r.result == 1 ? 0 : 1);
        return;
    }
    for (int i = 0; i < r.finding_count; ++i) csv_row(out, options, file, r, &r.findings[i], i + 1);
    if (r.more_findings) {
        // A row of its own says that the list was cut short.
        static const std::string more_text = "more findings than the " + std::to_string(LTC_MAX_FINDINGS) + " shown";
        // The extra row carries a made-up finding numbered 0 whose only text is the message; it
        // has no rule, field name or position. The message is static, built once from
        // LTC_MAX_FINDINGS.
        ltc_batch_finding more{};
        more.message_id = 0;
        more.message_cp949 = "";
        more.message_utf8 = more_text.c_str();
        more.field_id = -1;
        more.field_name = "";
        more.field_label_utf8 = "";
        more.position = -1;
        more.rule = "";
        csv_row(out, options, file, r, &more, 0);
    }
}

} // namespace ltcgroup
