/*
 * Turns the library's rule catalogue into documents for readers. load_catalogue copies each rule
 * and, for each of its items, the item's place on every form version the rule applies to. The
 * three writers then share by_heading, fields and the escapers, so the Markdown, HTML and JSON
 * outputs list the same rules under the same headings in the same order. fill_grouping instead
 * edits an existing Markdown page: it replaces the body of each marked block with a table built
 * from the catalogue, from the library's form-version list, or from an explanation of two sample
 * lines. Headings depend on static caches built on first use, so the first rule seen for a section
 * letter fixes that heading's spelling for the rest of the process.
 */
#include "rules_doc.h"

#include "ltcgrouper_batch.h"
#include "ltcgrouper_format.h"

#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace ltc_docs {

namespace {

// Splits on any run of whitespace, so a rule's space-separated version list becomes one string per
// version; an empty or blank text gives an empty vector.
std::vector<std::string> words(const char *text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// The versions of a rule set: "서식 089·010, 구 서식".
std::string rule_set_versions(int rule_set) {
    // Coded versions are joined into one run after a single prefix, and uncoded ones follow by
    // their label, so codes always come before labels whatever order form_versions lists them in.
    std::string codes, others;
    for (const ltc_form_version_info &f : ltcgroup::form_versions()) {
        if (f.rule_set != rule_set) continue;
        if (f.code[0] != '\0')
            codes += (codes.empty() ? "서식 " : "·") + std::string(f.code);
        else
            others += ", " + std::string(f.label_utf8);
    }
    return codes + others;
}

// "089·010: 63~65번째 바이트; 090·011: ..." -- 1-based, versions with the
// same place joined.
std::string places_text(const Item &item) {
    std::string out;
    // Walks runs of neighbouring places that share both position and width; only adjacent entries
    // merge, so the order of the places (the rule's version order) decides how the text groups.
    for (std::size_t i = 0; i < item.places.size();) {
        std::size_t j = i;
        std::string names;
        while (j < item.places.size() && item.places[j].position == item.places[i].position &&
               item.places[j].width == item.places[i].width) {
            names += (names.empty() ? "" : "·") + ltcgroup::form_version_name(item.places[j].version);
            ++j;
        }
        const Place &p = item.places[i];
        if (!out.empty()) out += "; ";
        out += names + ": ";
        // Places are stored 0-based but the text is 1-based and inclusive: position 62 with width
        // 3 reads as bytes 63 to 65, and position -1 means that layout lacks the item.
        if (p.position < 0)
            out += "없음";
        else if (p.width == 1)
            out += std::to_string(p.position + 1) + "번째 바이트";
        else
            out += std::to_string(p.position + 1) + "~" + std::to_string(p.position + p.width) + "번째 바이트";
        // Jumps past the whole run, so each place is written once.
        i = j;
    }
    return out;
}

std::string kind_name(const Rule &r) {
    switch (r.rule.kind) {
    case LTC_RULE_INTAKE:
        // Intake rules are told apart by id alone: an id beginning with "input:" is a character
        // check, and any other intake rule is a line-format check.
        return std::string(r.rule.id).starts_with("input:") ? "글자 검사" : "줄 형식 검사";
    case LTC_RULE_VALIDATION: return "항목 검사";
    case LTC_RULE_CLASSIFICATION: return "분류 규칙";
    }
    // Reached only for a kind value outside the three cases above.
    return "?";
}

// The heading a rule is listed under: intake's checks together, the form's
// rules by section, the classification's by the part of the id before ':'.
std::string heading_of(const Rule &r) {
    if (r.rule.kind == LTC_RULE_INTAKE) return "줄 형식 검사와 글자 검사";
    if (r.rule.kind == LTC_RULE_VALIDATION) {
        // By the section's letter: the messages spell some sections two ways
        // ("D.신체기능", "D. 신체기능"); the first spelling names the heading.
        static std::map<std::string, std::string> spelling;
        // A rule with no section falls under a fallback section name rather than an empty heading.
        const std::string section = r.rule.section_utf8[0] ? r.rule.section_utf8 : "기타";
        const std::size_t dot = section.find('.');
        // The key is the single byte before a dot at index 1, so "D.신체기능" and "D. 신체기능" share the
        // key "D"; a section without a dot there is its own key.
        const std::string key = dot == 1 ? section.substr(0, 1) : section;
        // emplace leaves an existing entry alone, so whichever spelling arrives first wins;
        // because the map is static, that choice also holds for every later call, including the
        // second writer's pass.
        return "항목 검사: " + spelling.emplace(key, section).first->second;
    }
    // Built once: three fixed scopes plus an "rsN" entry for each rule set in the form-version
    // list, each naming the versions it covers; emplace makes repeated rule sets harmless.
    static const std::map<std::string, std::string> scopes = [] {
        std::map<std::string, std::string> m = {
            {"ind", "분류: 지표"},
            {"rs2-3", "분류: 분류 기준 2·3의 분류군"},
            {"major", "분류: 주 범주"},
        };
        for (const ltc_form_version_info &f : ltcgroup::form_versions()) {
            const std::string n = std::to_string(f.rule_set);
            m.emplace("rs" + n, "분류: 분류 기준 " + n + " (" + rule_set_versions(f.rule_set) + ")");
        }
        return m;
    }();
    const std::string id = r.rule.id;
    // The scope is the id up to its first ':'; with no colon, substr takes the whole id. An id
    // whose scope has no entry still gets a heading that names that scope.
    const auto scope = scopes.find(id.substr(0, id.find(':')));
    return scope != scopes.end() ? scope->second : "분류: " + id.substr(0, id.find(':'));
}

// Headings in the order of their first rule.
std::vector<std::pair<std::string, std::vector<const Rule *>>> by_heading(const std::vector<Rule> &rules) {
    std::vector<std::pair<std::string, std::vector<const Rule *>>> out;
    std::map<std::string, std::size_t> at;
    for (const Rule &r : rules) {
        const std::string h = heading_of(r);
        // at maps each heading to its index in out, so a heading keeps the place where its first
        // rule appeared, and later rules join it even when they are not adjacent.
        auto [it, fresh] = at.emplace(h, out.size());
        if (fresh) out.push_back({h, {}});
        // Stores pointers into rules, so the result is valid only while that vector lives and is
        // left unchanged.
        out[it->second].second.push_back(&r);
    }
    return out;
}

std::string versions_text(const Rule &r) {
    std::string out;
    // Names each version the rule applies to, in the rule's own version order.
    for (const std::string &v : r.versions) out += (out.empty() ? "" : ", ") + ltcgroup::form_version_name(v);
    return out;
}

std::string item_text(const Item &item) {
    // Shows the label with the name in parentheses, or the bare name when the item has no label.
    return item.label.empty() ? item.name : item.label + " (" + item.name + ")";
}

// Text for Markdown: the characters that would start markup escaped.
std::string md(const std::string &text) {
    std::string out;
    // Works byte by byte: UTF-8 lead and continuation bytes are at least 0x80 and never match, so
    // Korean text passes through unchanged.
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else {
            // Backslash-escapes Markdown punctuation, including '|', so a value cannot end a table
            // cell early; for example "a|b" becomes "a\|b".
            if (c == '\\' || c == '`' || c == '*' || c == '_' || c == '[' || c == ']' || c == '|') out += '\\';
            out += c;
        }
    }
    return out;
}

// Escapes the characters that matter both in element text and in double-quoted attributes, which
// is how the page writes its id and href values.
std::string html(const std::string &text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string json(const std::string &text) {
    std::string out;
    // Delegates to the library's JSON string writer; write_json writes the result without adding
    // quotes of its own, so the result carries them.
    ltcgroup::json_string(out, text);
    return out;
}

// The label/value pairs of one rule, in the order people read them.
std::vector<std::pair<std::string, std::string>> fields(const Rule &r) {
    // Both page writers render these pairs and test for the label "오류 메시지" to show the message as
    // code, so renaming a label here changes how it renders.
    std::vector<std::pair<std::string, std::string>> out;
    const ltc_rule &x = r.rule;
    // When present, the section follows the kind in parentheses.
    out.push_back({"종류", kind_name(r) + (x.section_utf8[0] ? std::string(" (") + x.section_utf8 + ")" : "")});
    std::string items;
    for (const Item &item : r.items) items += (items.empty() ? "" : ", ") + item_text(item);
    if (!items.empty()) out.push_back({"항목", items});
    out.push_back({"적용 서식", versions_text(r)});
    // An empty condition is shown with the same fallback text that rules_table uses.
    out.push_back({"조건", x.condition_utf8[0] ? x.condition_utf8 : "항상"});
    // The label of this row depends on the kind: classification rules state what makes them hold,
    // and the others state the values they allow; the row is written even when its text is empty.
    out.push_back({x.kind == LTC_RULE_CLASSIFICATION ? "성립 조건" : "허용 값", x.accepts_utf8});
    // The remaining rows appear only when their text is non-empty.
    if (x.message_utf8[0]) out.push_back({"오류 메시지", x.message_utf8});
    if (x.leads_to_utf8[0]) out.push_back({"결과", x.leads_to_utf8});
    if (x.note_utf8[0]) out.push_back({"참고", x.note_utf8});
    return out;
}

} // namespace

// Copies the catalogue in its own order, from index 0 to ltc_rule_count() - 1; any failing lookup
// throws instead of leaving a partial list.
std::vector<Rule> load_catalogue() {
    std::vector<Rule> rules;
    const int32_t count = ltc_rule_count();
    for (int32_t i = 0; i < count; ++i) {
        Rule r{};
        // Each struct handed to the library carries its own size, set before the call; a return
        // other than 1 is treated as failure.
        r.rule.size = sizeof(ltc_rule);
        if (ltc_rule_get(i, &r.rule) != 1) throw std::runtime_error("ltc_rule_get failed");
        r.versions = words(r.rule.versions);
        // Items are read by index k until one yields no name; for each k the item is requested
        // once per version, which gathers one Place per version.
        for (int32_t k = 0;; ++k) {
            Item item;
            for (const std::string &v : r.versions) {
                struct ltc_rule_item at {};
                at.size = sizeof at;
                const int32_t got = ltc_rule_item(i, k, v.c_str(), &at);
                // A return of 0 ends the versions for this k; if it comes on the first version the
                // name stays empty and the item loop stops, so a rule with no versions has no
                // items.
                if (got == 0) break;
                if (got != 1) throw std::runtime_error("ltc_rule_item failed");
                // Name and label are overwritten for each version, so the last version's values
                // remain.
                item.name = at.name;
                item.label = at.label_utf8;
                item.places.push_back({v, at.position, at.width});
            }
            if (item.name.empty()) break;
            r.items.push_back(std::move(item));
        }
        rules.push_back(std::move(r));
    }
    return rules;
}

void write_markdown(std::ostream &out, const std::vector<Rule> &rules) {
    // The count line uses rules.size(), so it always matches the number of rules listed below.
    out << "# 규칙 목록\n\n"
           "<!-- 라이브러리의 규칙 목록(ltc_rule_get)에서 만든 파일입니다. 고치지 마세요. -->\n\n"
           "ltcgrouper가 하는 모든 검사와 분류 규칙입니다. 규칙마다 바뀌지 않는 이름(id)이 있어, "
           "결과 파일과 점검 화면의 `rule` 칸이 이 목록의 이름을 가리킵니다. "
           "위치는 맨 앞 글자를 1번째로 센 바이트 자리입니다.\n\n"
        << ltc_version() << ", 규칙 " << rules.size() << "개.\n\n";
    const auto groups = by_heading(rules);
    out << "## 차례\n\n";
    // A table of contents comes first, then each heading's rules in catalogue order within that
    // heading.
    for (const auto &[heading, list] : groups) out << "- " << md(heading) << " (" << list.size() << ")\n";
    for (const auto &[heading, list] : groups) {
        out << "\n## " << md(heading) << "\n";
        for (const Rule *r : list) {
            // An anchor named by the raw id lets links such as rules.md#ind:adl-score, which the
            // grouping tables build, land on the rule.
            out << "\n### <a id=\"" << r->rule.id << "\"></a>`" << r->rule.id << "`\n\n";
            for (const auto &[label, value] : fields(*r)) {
                // The message goes unescaped inside a code span, so it reads exactly as the
                // program prints it; every other value goes through md.
                if (label == "오류 메시지")
                    out << "- " << label << ": `" << value << "`\n";
                else
                    out << "- " << label << ": " << md(value) << "\n";
            }
            // Writes one position line per item, using the label when there is one and otherwise
            // the name.
            for (const Item &item : r->items)
                out << "- 위치, " << md(item.label.empty() ? item.name : item.label) << ": " << places_text(item)
                    << "\n";
        }
    }
}

void write_html(std::ostream &out, const std::vector<Rule> &rules) {
    out << "<!DOCTYPE html>\n<html lang=\"ko\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"generator\" content=\"ltc_rules_doc, from the library's rule catalogue\">\n"
           "<title>ltcgrouper 규칙 목록</title>\n<style>\n"
           "body { font-family: \"Malgun Gothic\", \"맑은 고딕\", sans-serif; max-width: 60em; margin: 2em auto;\n"
           "  padding: 0 1em; line-height: 1.5; color: #222; }\n"
           "code { font-family: Consolas, monospace; }\n"
           "table { border-collapse: collapse; width: 100%; margin: 0.3em 0 1.2em; }\n"
           "th, td { border: 1px solid #bbb; padding: 0.25em 0.5em; text-align: left; vertical-align: top; }\n"
           "th { width: 9em; background: #f4f4f4; font-weight: normal; }\n"
           "h3 { margin: 1.2em 0 0.2em; font-size: 1.05em; }\n"
           "#search { position: sticky; top: 0; background: #fff; padding: 0.5em 0; }\n"
           "#q { width: 100%; font-size: 1.1em; padding: 0.3em; box-sizing: border-box; }\n"
           ".hidden { display: none; }\n"
           "</style>\n</head>\n<body>\n<h1>ltcgrouper 규칙 목록</h1>\n"
           "<p>ltcgrouper가 하는 모든 검사와 분류 규칙입니다. 규칙마다 바뀌지 않는 이름(id)이 있어, 결과 파일과 "
           "점검 화면의 <code>rule</code> 칸이 이 목록의 이름을 가리킵니다. 위치는 맨 앞 글자를 1번째로 센 바이트 "
           "자리입니다.</p>\n<p>"
        << html(ltc_version()) << ", 규칙 " << rules.size()
        << "개.</p>\n"
           "<div id=\"search\"><input id=\"q\" type=\"search\" placeholder=\"찾기: 규칙 이름, 항목, 메시지 "
           "(예: A.7, 교육수준, 2G)\" aria-label=\"규칙 찾기\"> <span id=\"count\"></span></div>\n";
    const auto groups = by_heading(rules);
    out << "<nav><ul>\n";
    // Sections are numbered by their index (part0, part1, ...) rather than by their Korean
    // headings, and the nav links use the same numbers.
    for (std::size_t g = 0; g < groups.size(); ++g)
        out << "<li><a href=\"#part" << g << "\">" << html(groups[g].first) << "</a> (" << groups[g].second.size()
            << ")</li>\n";
    out << "</ul></nav>\n";
    for (std::size_t g = 0; g < groups.size(); ++g) {
        out << "<section class=\"part\">\n<h2 id=\"part" << g << "\">" << html(groups[g].first) << "</h2>\n";
        for (const Rule *r : groups[g].second) {
            // Each rule block's id is the rule id, so rules.html#id reaches it the same way
            // rules.md#id does in Markdown.
            out << "<div class=\"rule\" id=\"" << html(r->rule.id) << "\">\n<h3><a href=\"#" << html(r->rule.id)
                << "\"><code>" << html(r->rule.id) << "</code></a></h3>\n<table>\n";
            for (const auto &[label, value] : fields(*r)) {
                out << "<tr><th>" << label << "</th><td>";
                if (label == "오류 메시지") out << "<code>" << html(value) << "</code>";
                else out << html(value);
                out << "</td></tr>\n";
            }
            for (const Item &item : r->items)
                out << "<tr><th>위치</th><td>" << html(item.label.empty() ? item.name : item.label) << ": "
                    << html(places_text(item)) << "</td></tr>\n";
            out << "</table>\n</div>\n";
        }
        out << "</section>\n";
    }
    // Search: a rule stays shown when its text holds every word typed.
    out << "<script>\n"
           "(function () {\n"
           "  var q = document.getElementById('q'), count = document.getElementById('count');\n"
           "  var rules = Array.prototype.slice.call(document.querySelectorAll('.rule'));\n"
           "  var parts = Array.prototype.slice.call(document.querySelectorAll('.part'));\n"
           "  var texts = rules.map(function (r) { return r.textContent.toLowerCase(); });\n"
           "  function filter() {\n"
           "    var terms = q.value.toLowerCase().split(/\\s+/).filter(Boolean), shown = 0;\n"
           "    rules.forEach(function (r, i) {\n"
           "      var hit = terms.every(function (t) { return texts[i].indexOf(t) >= 0; });\n"
           "      r.classList.toggle('hidden', !hit);\n"
           "      if (hit) shown++;\n"
           "    });\n"
           "    parts.forEach(function (p) { p.classList.toggle('hidden', !p.querySelector('.rule:not(.hidden)')); });\n"
           "    count.textContent = terms.length ? shown + '개 / ' + rules.length + '개' : '';\n"
           "  }\n"
           "  q.addEventListener('input', filter);\n"
           "})();\n"
           "</script>\n</body>\n</html>\n";
}

void write_json(std::ostream &out, const std::vector<Rule> &rules) {
    // Positions here stay 0-based as the library gives them, unlike the 1-based text pages; the
    // "positions" note written into the file says so.
    out << "{\n  \"library\": " << json(ltc_version()) << ",\n"
        << "  \"positions\": \"position is the 0-based byte offset on a line of that form version, -1 when its "
           "layout has no such item; width is in bytes\",\n"
        << "  \"rules\": [\n";
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const ltc_rule &x = rules[i].rule;
        std::string hex;
        // The CP949 message is also written as hex pairs, so consumers get the exact bytes without
        // any text conversion.
        for (const char *c = x.message_cp949; *c; ++c) {
            char two[3];
            // The cast to unsigned char keeps bytes at or above 0x80 to two digits, so 0xB0 prints
            // as "b0"; the buffer holds the two digits plus the terminator.
            std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(*c));
            hex += two;
        }
        // kind is written quoted, as rule_kind_key returns it, while every text field goes through
        // json().
        out << "    {\"id\": " << json(x.id) << ", \"kind\": \"" << ltcgroup::rule_kind_key(x.kind)
            << "\", \"section\": " << json(x.section_utf8) << ", \"versions\": [";
        for (std::size_t v = 0; v < rules[i].versions.size(); ++v)
            out << (v ? ", " : "") << json(rules[i].versions[v]);
        out << "],\n     \"condition\": " << json(x.condition_utf8) << ", \"accepts\": " << json(x.accepts_utf8)
            << ",\n     \"message\": " << json(x.message_utf8) << ", \"message_cp949_hex\": \"" << hex
            << "\", \"leads_to\": " << json(x.leads_to_utf8) << ", \"note\": " << json(x.note_utf8)
            << ",\n     \"items\": [";
        for (std::size_t k = 0; k < rules[i].items.size(); ++k) {
            const Item &item = rules[i].items[k];
            out << (k ? ",\n       " : "\n       ") << "{\"name\": " << json(item.name)
                << ", \"label\": " << json(item.label) << ", \"positions\": {";
            // positions is an object keyed by version, with one entry per Place.
            for (std::size_t p = 0; p < item.places.size(); ++p)
                out << (p ? ", " : "") << json(item.places[p].version) << ": {\"position\": "
                    << item.places[p].position << ", \"width\": " << item.places[p].width << "}";
            out << "}}";
        }
        // A comma follows every rule except the last, which keeps the array valid JSON.
        out << "]}" << (i + 1 < rules.size() ? "," : "") << "\n";
    }
    out << "  ]\n}\n";
}

namespace {

// Linear search by id; it returns nullptr when the id is absent, and callers then add nothing.
const Rule *find(const std::vector<Rule> &rules, const std::string &id) {
    for (const Rule &r : rules)
        if (id == r.rule.id) return &r;
    return nullptr;
}

std::string rules_table(const std::vector<Rule> &rules, const std::string &prefix) {
    std::string out = "| 규칙 | 언제 보나 | 성립 조건 | 결과 |\n|---|---|---|---|\n";
    int rows = 0;
    for (const Rule &r : rules) {
        // Lists only classification rules whose id starts with the prefix, in catalogue order;
        // matching is by plain prefix, so "rs2" would also take ids that start with "rs2-3:".
        if (r.rule.kind != LTC_RULE_CLASSIFICATION || !std::string(r.rule.id).starts_with(prefix)) continue;
        // The id cell links to the rule's anchor in rules.md, and the condition falls back to the
        // same text that fields() uses.
        out += std::string("| [`") + r.rule.id + "`](rules.md#" + r.rule.id + ") | " +
               md(r.rule.condition_utf8[0] ? r.rule.condition_utf8 : "항상") + " | " + md(r.rule.accepts_utf8) +
               " | " + md(r.rule.leads_to_utf8) + " |\n";
        ++rows;
    }
    // A block that names a prefix matching no classification rule stops the run rather than
    // producing an empty table.
    if (rows == 0) throw std::runtime_error("no classification rule starts with " + prefix);
    return out;
}

std::string utf8(const std::string &cp949) {
    // The output buffer is twice the input size plus one byte; a negative return from the
    // converter is reported as "?" rather than thrown.
    std::string out(cp949.size() * 2 + 1, '\0');
    const int64_t n = ltc_cp949_to_utf8(cp949.data(), cp949.size(), out.data(), out.size(), nullptr);
    if (n < 0) return "?";
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Field name -> raw value (UTF-8) of a line.
std::vector<std::pair<ltc_field, std::string>> line_fields(const std::string &line) {
    std::vector<std::pair<ltc_field, std::string>> out;
    // Field indices run from 0 until ltc_layout_field stops returning 1, so the list follows
    // whatever layout the library picks for that line.
    for (int32_t i = 0;; ++i) {
        ltc_field f{};
        f.size = sizeof f;
        if (ltc_layout_field(line.c_str(), i, &f) != 1) break;
        // present is taken as the number of raw bytes the field holds on this line, and those
        // bytes are then converted to UTF-8.
        out.push_back({f, utf8(std::string(f.raw, static_cast<std::size_t>(f.present)))});
    }
    return out;
}

std::string group_rule(const ltc_explanation &e) {
    // Rule set 1 has its own group rules, and any other set maps to the shared "rs2-3:" scope; the
    // group code follows the scope to form the id.
    return std::string(e.rule_set == 1 ? "rs1:" : "rs2-3:") + e.group_code;
}

std::string example(const std::vector<Rule> &rules, const std::string &lines_text) {
    std::vector<std::string> lines;
    std::istringstream in(lines_text);
    // Blank lines are dropped, so trailing newlines in the example text do not count as lines.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    if (lines.size() != 2) throw std::runtime_error("the worked example needs two lines");
    ltc_explanation e[2]{};
    for (int k = 0; k < 2; ++k) {
        e[k].size = sizeof e[k];
        // Each line is explained with options 0; a rejected line throws with the library's failure
        // message.
        if (ltc_explain(lines[k].c_str(), 0, &e[k]) != 1)
            throw std::runtime_error("a line of the worked example is rejected: " + std::string(e[k].failure.message_utf8));
    }
    const auto f0 = line_fields(lines[0]), f1 = line_fields(lines[1]);
    // Only the field counts are compared; the row labels and positions below are taken from the
    // first line's fields.
    if (f0.size() != f1.size()) throw std::runtime_error("the example's lines have different layouts");
    // The items the group rules read, and every item on which the lines differ.
    std::set<std::string> shown;
    // Items read by either line's group rule are always shown, even when both lines agree on them.
    for (int k = 0; k < 2; ++k)
        if (const Rule *r = find(rules, group_rule(e[k])))
            for (const Item &item : r->items) shown.insert(item.name);
    // And the items of the rules that met a category, where the line answers
    // something other than 0 or blank (what made the rule hold).
    std::set<std::string> met_items;
    // Six categories are checked per line, and each met category adds its rule's items to
    // met_items.
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 6; ++c)
            if (const Rule *r = e[k].category_met[c] ? find(rules, e[k].category_rules[c]) : nullptr)
                for (const Item &item : r->items) met_items.insert(item.name);
    // A value counts as answered when it has a character other than '0' or space: "02" is
    // answered, while "00" and "" are not.
    auto answered = [](const std::string &v) { return v.find_first_not_of("0 ") != std::string::npos; };
    std::string out = "| 항목 | 위치 | 줄 1 | 줄 2 |\n|---|---|---|---|\n";
    for (std::size_t i = 0; i < f0.size(); ++i) {
        const bool differs = f0[i].second != f1[i].second;
        // An item of a met category counts as deciding only when at least one of the two lines
        // answers it.
        const bool deciding = met_items.count(f0[i].first.name) && (answered(f0[i].second) || answered(f1[i].second));
        if (!differs && !deciding && !shown.count(f0[i].first.name)) continue;
        const ltc_field &f = f0[i].first;
        // The position is shown 1-based, as a range when the field is wider than one byte:
        // position 9 with width 2 reads "10~11".
        out += "| " + md(f.label_utf8[0] ? f.label_utf8 : f.name) + " | " + std::to_string(f.position + 1) +
               (f.width > 1 ? "~" + std::to_string(f.position + f.width) : "") + "번째 | " +
               md(f0[i].second) + " | " + md(f1[i].second) + (differs ? " (다름)" : "") + " |\n";
    }
    // Summary rows follow the item rows: the ADL score, each category met by either line, the
    // major category and the group, each linked to its rule in rules.md.
    out += "| **ADL 점수** ([`ind:adl-score`](rules.md#ind:adl-score)) | | " + std::to_string(e[0].adl_score) +
           " | " + std::to_string(e[1].adl_score) + " |\n";
    for (int c = 0; c < 6; ++c) {
        // A category that neither line meets is left out.
        if (!e[0].category_met[c] && !e[1].category_met[c]) continue;
        auto met = [&](const ltc_explanation &x) {
            return x.category_met[c] ? std::string("충족, [`") + x.category_rules[c] + "`](rules.md#" +
                                           x.category_rules[c] + ")"
                                     : std::string("미충족");
        };
        out += "| **범주 " + std::to_string(c + 1) + "** | | " + met(e[0]) + " | " + met(e[1]) + " |\n";
    }
    auto major = [](const ltc_explanation &x) {
        return std::string(x.major_category) + " ([`major:" + x.major_category + "`](rules.md#major:" +
               x.major_category + "))";
    };
    out += "| **주 범주** | | " + major(e[0]) + " | " + major(e[1]) + " |\n";
    auto group = [](const ltc_explanation &x) {
        const std::string id = group_rule(x);
        return std::string("**") + x.group_code + "** ([`" + id + "`](rules.md#" + id + "))";
    };
    out += "| **분류군** | | " + group(e[0]) + " | " + group(e[1]) + " |\n";
    return out;
}

// The rule sets, each with its versions: "| 1 | 서식 089·010, 구 서식 |".
std::string rule_set_table() {
    // std::set both drops repeated rule sets and sorts them in ascending order.
    std::set<int> rule_sets;
    for (const ltc_form_version_info &f : ltcgroup::form_versions()) rule_sets.insert(f.rule_set);
    std::string out = "| 분류 기준 | 서식 버전 |\n|---|---|\n";
    for (int n : rule_sets) out += "| " + std::to_string(n) + " | " + rule_set_versions(n) + " |\n";
    return out;
}

// The form versions, those of one layout together, with the length of their
// lines: "| 089·010 | 정확히 262자 |".
std::string form_version_table() {
    std::vector<const ltc_form_version_info *> layouts;  // each layout's first version
    std::map<std::string, std::string> names;
    for (const ltc_form_version_info &f : ltcgroup::form_versions()) {
        std::string &name = names[f.layout];
        // A layout's first version is recorded while its name is still empty, so layouts keep the
        // order of their first version and later versions only extend the name.
        if (name.empty()) layouts.push_back(&f);
        // Each version contributes its code, or its label when it has no code, joined with '·'.
        name += (name.empty() ? "" : "·") + std::string(f.code[0] != '\0' ? f.code : f.label_utf8);
    }
    std::string out = "| 서식 버전 | 줄 길이 |\n|---|---|\n";
    // The line length shown is the first version's; the other versions of the layout are not
    // consulted for it.
    for (const ltc_form_version_info *f : layouts)
        out += "| " + names[f->layout] + " | " +
               (f->exact_length ? "정확히 " + std::to_string(f->required_length) + "자"
                                : std::to_string(f->required_length) + "자 이상") +
               " |\n";
    return out;
}

} // namespace

std::string fill_grouping(const std::string &page, const std::vector<Rule> &rules, const std::string &example_lines) {
    static const std::string open = "<!-- 생성: ", close = "<!-- 생성 끝 -->";
    std::string out;
    std::size_t at = 0;
    for (;;) {
        // Blocks are processed left to right starting from at, and text outside them is copied
        // unchanged.
        const std::size_t start = page.find(open, at);
        if (start == std::string::npos) break;
        // head_end ends the opening comment and end is the next closing marker; a missing close,
        // or one that comes before the opening comment ends, throws.
        const std::size_t head_end = page.find("-->", start);
        const std::size_t end = page.find(close, start);
        if (head_end == std::string::npos || end == std::string::npos || end < head_end)
            throw std::runtime_error("a generated block is not closed with " + close);
        // The block name is the text between the opening marker and its '-->', with trailing
        // spaces trimmed: for "<!-- 생성: 규칙 rs1: -->" the name is "규칙 rs1:" and the prefix is
        // "rs1:".
        std::string what = page.substr(start + open.size(), head_end - start - open.size());
        while (!what.empty() && what.back() == ' ') what.pop_back();
        // The copy runs through the opening comment and adds a newline; the old body is discarded,
        // because at later jumps past the closing marker.
        out += page.substr(at, head_end + 3 - at) + "\n";
        // The prefix length comes from size(), which counts the bytes of the UTF-8 text; any block
        // name not matched below throws.
        if (what.starts_with("규칙 "))
            out += rules_table(rules, what.substr(std::string("규칙 ").size()));
        else if (what == "예시")
            out += example(rules, example_lines);
        else if (what == "분류 기준")
            out += rule_set_table();
        else if (what == "서식 버전")
            out += form_version_table();
        else
            throw std::runtime_error("unknown generated block: " + what);
        // Every generated table ends with a newline, so the closing marker starts its own line.
        out += close;
        at = end + close.size();
    }
    // The text after the last block is kept; when nothing changed, the result equals the page,
    // which lets the caller skip the write.
    return out + page.substr(at);
}

} // namespace ltc_docs
