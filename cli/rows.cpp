#include "rows.h"

#include "ko_table.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdio>

namespace ltcgroup {

namespace {
void add_one(std::map<std::string, std::uint64_t, std::less<>> &counts, std::string_view key) {
    if (const auto it = counts.find(key); it != counts.end())
        ++it->second;
    else
        counts.emplace(key, 1);
}
} // namespace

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

// The message and the item of a finding, as members of j.
void put_finding(nlohmann::ordered_json &j, const ltc_batch_finding &f) {
    j["message"] = f.message_utf8;
    const bool named = f.field_name[0] != '\0';
    const bool placed = named && f.position >= 0;
    j["field"] = named ? nlohmann::ordered_json(f.field_name) : nlohmann::ordered_json(nullptr);
    j["position"] = placed ? nlohmann::ordered_json(f.position) : nlohmann::ordered_json(nullptr);
    j["width"] = placed ? nlohmann::ordered_json(f.width) : nlohmann::ordered_json(nullptr);
    j["rule"] = f.rule;
}

void jsonl_row(std::string &out, const row_options &options, std::string_view file, const ltc_batch_row &e) {
    nlohmann::ordered_json j;
    j["file"] = file;
    j["line"] = e.line;
    j["length"] = e.length;
    j["result"] = e.result;
    j["stage"] = stage_name(e.stage);
    j["group_code"] = e.group_code;
    j["layout"] = e.layout;
    j["line_length"] = e.line_length;
    if (e.result == 1) {
        j["message"] = nullptr;
        j["field"] = nullptr;
        j["position"] = nullptr;
        j["width"] = nullptr;
        j["rule"] = nullptr;
    } else {
        put_finding(j, e.findings[0]);
    }
    if (e.stage == LTC_STAGE_CLASSIFIED) {
        nlohmann::ordered_json c;
        c["rule_set"] = e.rule_set;
        c["adl_score"] = e.adl_score;
        c["ulcer_total"] = e.ulcer_total;
        c["skin_care_count"] = e.skin_care_count;
        c["tube_feeding_indicator"] = e.tube_feeding_indicator;
        c["parenteral_nutrition_indicator"] = e.parenteral_nutrition_indicator;
        c["category_met"] = nlohmann::ordered_json::array();
        c["subgroup_code"] = nlohmann::ordered_json::array();
        for (int i = 0; i < 6; ++i) {
            c["category_met"].push_back(e.category_met[i]);
            c["subgroup_code"].push_back(e.subgroup_code[i]);
        }
        c["major_category"] = e.major_category;
        c["category1_tier_count"] = e.category1_tier_count;
        // The rule that met each category, null where none did.
        c["category_rules"] = nlohmann::ordered_json::array();
        for (const char *rule : e.category_rules)
            c["category_rules"].push_back(rule[0] != '\0' ? nlohmann::ordered_json(rule) : nlohmann::ordered_json(nullptr));
        j["classification"] = std::move(c);
    } else {
        j["classification"] = nullptr;
    }
    if (options.all_findings) {
        j["findings"] = nlohmann::ordered_json::array();
        for (int i = 0; i < e.finding_count; ++i) {
            nlohmann::ordered_json f;
            put_finding(f, e.findings[i]);
            j["findings"].push_back(std::move(f));
        }
        j["more_findings"] = e.more_findings != 0;
    }
    out += j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out += '\n';
}

} // namespace

namespace {
void ko_table_rows(std::string &out, const row_options &options, std::string_view file, const ltc_batch_row &r) {
    if (r.result == 1) {
        append_ko_table_row(out, file, r, nullptr, "");
        return;
    }
    const int count = options.all_findings ? r.finding_count : 1;
    for (int i = 0; i < count; ++i) append_ko_table_row(out, file, r, &r.findings[i], r.findings[i].hint_utf8);
    if (options.all_findings && r.more_findings) append_ko_table_more_row(out, file, r, r.finding_count);
}
} // namespace

std::string header(const row_options &options) {
    if (options.format == output_format::jsonl) return {};
    if (options.format == output_format::ko_table) return std::string(ko_table_header);
    return std::string(options.bom ? "\xef\xbb\xbf" : "") + csv_header(options.all_findings);
}

void append_rows(std::string &out, const row_options &options, std::string_view file, const ltc_batch_row &r) {
    if (options.format == output_format::ko_table) {
        ko_table_rows(out, options, file, r);
        return;
    }
    if (options.format == output_format::jsonl) {
        jsonl_row(out, options, file, r);
        return;
    }
    if (!options.all_findings || r.result == 1) {
        csv_row(out, options, file, r, r.result == 1 ? nullptr : &r.findings[0], r.result == 1 ? 0 : 1);
        return;
    }
    for (int i = 0; i < r.finding_count; ++i) csv_row(out, options, file, r, &r.findings[i], i + 1);
    if (r.more_findings) {
        // A row of its own says that the list was cut short.
        static const std::string more_text = "more findings than the " + std::to_string(LTC_MAX_FINDINGS) + " shown";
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
