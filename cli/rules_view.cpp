/*
 * Lists the library's check rules as CSV, JSON Lines or a Markdown table in Korean, for all form
 * versions or for one. catalogue reads each rule and its items from the library into rule records,
 * keeping only those whose version list names the chosen version. csv_text, jsonl_text and md_text
 * each render those records, and run_rules picks one by rules_options.format and writes it with
 * write_report. The byte columns of items are shown only when a version is chosen.
 */
#include "rules_view.h"

#include "console.h"
#include "json_text.h"
#include "output.h"
#include "texts.h"

#include "ltcgrouper.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sstream>
#include <vector>

namespace ltcgroup {

// Labels come in the order that form_versions gives them.
std::vector<std::string> form_version_labels() {
    std::vector<std::string> labels;
    for (const ltc_form_version_info &v : form_versions()) labels.emplace_back(v.label);
    return labels;
}

namespace {

struct item {
    std::string name, label, columns;  // columns: "" without a version, or where the layout has no such item
};

// index is the rule's position in the library's list, used again to ask for its items; versions is
// r->versions split into words.
struct rule {
    int index;
    std::unique_ptr<ltc_rule> r;
    std::vector<std::string> versions;
    std::vector<item> items;
};

// Splits on any run of whitespace; a text with no words gives an empty list.
std::vector<std::string> words(const char *text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The catalogue, or the rules of one form version.
std::vector<rule> catalogue(const std::string &version) {
    std::vector<rule> rules;
    const int32_t count = ltc_rule_count();
    // The loop stops at the first rule the library cannot give, so later indexes are not listed; a
    // rule outside the chosen version is skipped but the loop goes on.
    for (int32_t i = 0; i < count; ++i) {
        rule x{i, std::make_unique<ltc_rule>(), {}, {}};
        x.r->size = sizeof *x.r;
        if (ltc_rule_get(i, x.r.get()) != 1) break;
        x.versions = words(x.r->versions);
        if (!version.empty() && std::find(x.versions.begin(), x.versions.end(), version) == x.versions.end())
            continue;
        // Without a version, items come from the first form version's layout only for their names
        // and labels, and columns stay empty; with one, each item gets its byte columns in that
        // layout. Items are asked for by increasing k until ltc_rule_item does not return 1.
        const char *layout = version.empty() ? form_versions().front().label : version.c_str();
        for (int32_t k = 0;; ++k) {
            struct ltc_rule_item it {};
            it.size = sizeof it;
            if (ltc_rule_item(i, k, layout, &it) != 1) break;
            x.items.push_back({it.name, it.label_utf8, version.empty() ? "" : byte_columns(it.position, it.width)});
        }
        rules.push_back(std::move(x));
    }
    return rules;
}

// The kind in the words of the Korean guide.
const char *kind_korean(const ltc_rule &r) {
    switch (r.kind) {
    // Intake rules are split in two by id: those starting with input: are character checks, the
    // rest line-format checks. An unknown kind gives an empty text.
    case LTC_RULE_INTAKE: return std::string_view(r.id).starts_with("input:") ? "글자 검사" : "줄 형식 검사";
    case LTC_RULE_VALIDATION: return "항목 검사";
    case LTC_RULE_CLASSIFICATION: return "분류 기준";
    default: return "";
    }
}

// Applies part to each item and puts between only between neighbours: items a, b, c with a space
// give a b c, and no items give an empty string.
template <typename F> std::string joined(const std::vector<item> &items, const char *between, F part) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += between;
        out += part(items[i]);
    }
    return out;
}

// CSV: one row per rule, CR LF, no byte order mark (as the rows).  Items,
// labels and columns are lists in the same order (columns "none" where the
// version's layout has no such item, and empty without --version).
std::string csv_text(const std::vector<rule> &rules, const std::string &version) {
    std::string out = "id,kind,section,versions,items,labels,columns,condition,accepts,message,leads_to,note\r\n";
    for (const rule &x : rules) {
        const ltc_rule &r = *x.r;
        bool first = true;
        // The twelve fields follow the header's order, each escaped by csv_field; items and labels
        // come from the same item list, so their entries line up.
        for (const std::string &field :
             {std::string(r.id), std::string(rule_kind_key(r.kind)), std::string(r.section_utf8), std::string(r.versions),
              joined(x.items, " ", [](const item &i) { return i.name; }),
              joined(x.items, "; ", [](const item &i) { return i.label; }),
              version.empty() ? std::string()
                              : joined(x.items, " ", [](const item &i) { return i.columns.empty() ? std::string("none") : i.columns; }),
              std::string(r.condition_utf8), std::string(r.accepts_utf8), std::string(r.message_utf8),
              std::string(r.leads_to_utf8), std::string(r.note_utf8)}) {
            if (!first) out += ',';
            first = false;
            csv_field(out, field);
        }
        out += "\r\n";
    }
    return out;
}

// One object per line; versions is an array instead of the library's space-separated text, and
// each item has a columns key only when a version was chosen.
std::string jsonl_text(const std::vector<rule> &rules, const std::string &version) {
    std::string out;
    for (const rule &x : rules) {
        const ltc_rule &r = *x.r;
        json_writer j(out);
        j.begin_object();
        j.key("id").text(r.id);
        j.key("kind").text(rule_kind_key(r.kind));
        j.key("section").text(r.section_utf8);
        j.key("versions").begin_array();
        for (const std::string &v : x.versions) j.text(v);
        j.end_array();
        j.key("items").begin_array();
        for (const item &i : x.items) {
            j.begin_object();
            j.key("name").text(i.name);
            j.key("label").text(i.label);
            if (!version.empty()) j.key("columns").text_or_null(i.columns);
            j.end_object();
        }
        j.end_array();
        j.key("condition").text(r.condition_utf8);
        j.key("accepts").text(r.accepts_utf8);
        j.key("message").text(r.message_utf8);
        j.key("leads_to").text(r.leads_to_utf8);
        j.key("note").text(r.note_utf8);
        j.end_object();
        out += '\n';
    }
    return out;
}

// A Markdown table cell: a | or a line end would end it.
std::string cell(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '|') out += "\\|";
        else if (c == '\n') out += "<br>";
        else if (c != '\r') out += c;
    }
    // An empty cell shows -, so a missing value still shows in the table.
    return out.empty() ? "-" : out;
}

// Both layouts have ten columns: with no version the cells after the section are versions then
// items, with one they are items then their byte columns, which is why middle already carries the
// separator between its two cells.
std::string md_text(const std::vector<rule> &rules, const std::string &version) {
    std::string out;
    if (version.empty())
        out += fmt::format("# 검사 규칙 목록\n\n모든 서식 버전의 규칙 {}개입니다.\n\n", rules.size());
    else
        out += fmt::format("# 검사 규칙 목록 (서식 {})\n\n서식 {}에 쓰는 규칙 {}개입니다. 위치는 줄 맨 앞 글자를 "
                              "1번째로 센 바이트 자리입니다.\n\n",
                           form_version_name(version), form_version_name(version), rules.size());
    out += version.empty() ? "| 규칙 | 종류 | 영역 | 서식 버전 | 항목 | 검사하는 때 | 통과 기준 | 오류 메시지 | 결과 | 참고 |\n"
                             "|---|---|---|---|---|---|---|---|---|---|\n"
                           : "| 규칙 | 종류 | 영역 | 항목 | 위치 | 검사하는 때 | 통과 기준 | 오류 메시지 | 결과 | 참고 |\n"
                             "|---|---|---|---|---|---|---|---|---|---|\n";
    for (const rule &x : rules) {
        const ltc_rule &r = *x.r;
        const std::string items = joined(x.items, "<br>", [](const item &i) {
            return i.label.empty() ? i.name : i.label + " (" + i.name + ")";
        });
        const std::string middle =
            version.empty() ? cell(r.versions)
                            : cell(items) + " | " + cell(joined(x.items, "<br>", [](const item &i) {
                                  return i.columns.empty() ? std::string("-") : i.columns;
                              }));
        // An empty condition is shown as the word for always.
        out += fmt::format("| `{}` | {} | {} | {} | {} | {} | {} | {} | {} |\n", r.id, kind_korean(r),
                           cell(r.section_utf8), version.empty() ? middle + " | " + cell(items) : middle,
                           cell(r.condition_utf8[0] != '\0' ? r.condition_utf8 : "항상"), cell(r.accepts_utf8),
                           cell(r.message_utf8), cell(r.leads_to_utf8), cell(r.note_utf8));
    }
    return out;
}

} // namespace

// Any format other than jsonl or md writes CSV; the exit code is the one write_report returns.
int run_rules(const rules_options &options) {
    const std::vector<rule> rules = catalogue(options.version);
    const std::string out = options.format == rules_format::jsonl ? jsonl_text(rules, options.version)
                            : options.format == rules_format::md  ? md_text(rules, options.version)
                                                                  : csv_text(rules, options.version);
    return write_report(out);
}

} // namespace ltcgroup
