#include "rows.h"

#include "input.h"
#include "input_text.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstring>

namespace ltcgroup {

namespace {
// An input-stage rejection with its message in UTF-8 and CP949; no item of
// the form is to blame.
void explain_input_rejection(const std::string &utf8, const std::string &cp949, ltc_explanation &e) {
    const uint32_t size = e.size;
    std::memset(&e, 0, offsetof(ltc_explanation, findings));
    e.size = size;
    e.result = -1;
    e.stage = stage_input;
    e.failure.field_position = -1;
    std::snprintf(e.failure.message_utf8, sizeof e.failure.message_utf8, "%s", utf8.c_str());
    std::snprintf(e.failure.message_cp949, sizeof e.failure.message_cp949, "%s", cp949.c_str());
    e.findings[0] = e.failure;
    e.finding_count = 1;
}
} // namespace

void explain_unconvertible(std::size_t offset, ltc_explanation &e) {
    const std::string text = unconvertible_message(offset);  // ASCII: the same in CP949
    explain_input_rejection(text, text, e);
}

void explain_nul_byte(std::uint64_t offset, utf8_to_cp949 &to_cp949, ltc_explanation &e) {
    const std::string text = nul_byte_message(offset);
    std::string cp949;
    if (to_cp949.convert(text, false, cp949)) cp949.clear();
    explain_input_rejection(text, cp949, e);
}

namespace {
void add_one(std::map<std::string, std::uint64_t, std::less<>> &counts, std::string_view key) {
    if (const auto it = counts.find(key); it != counts.end())
        ++it->second;
    else
        counts.emplace(key, 1);
}
} // namespace

void tally::count(const ltc_explanation &e) {
    ++lines;
    if (e.result == 1) {
        ++accepted;
        add_one(groups, e.group_code);
    } else {
        ++rejected;
        add_one(rejections, e.failure.message_utf8);
    }
}

void tally::merge(const tally &o) {
    lines += o.lines;
    accepted += o.accepted;
    rejected += o.rejected;
    for (const auto &[k, v] : o.groups) groups[k] += v;
    for (const auto &[k, v] : o.rejections) rejections[k] += v;
}

namespace {

void csv_row(std::string &out, const row_options &options, const line_origin &origin, const ltc_explanation &e,
             const ltc_finding *f, int finding_number) {
    append_csv_row(out, csv_origin{*origin.file, origin.number, origin.length}, e, f, options.all_findings,
                   finding_number);
}

// The message and the item of a finding, as members of j.
void put_finding(nlohmann::ordered_json &j, const ltc_finding &f) {
    j["message"] = f.message_utf8;
    const bool named = f.field_name[0] != '\0';
    const bool placed = named && f.field_position >= 0;
    j["field"] = named ? nlohmann::ordered_json(f.field_name) : nlohmann::ordered_json(nullptr);
    j["position"] = placed ? nlohmann::ordered_json(f.field_position) : nlohmann::ordered_json(nullptr);
    j["width"] = placed ? nlohmann::ordered_json(f.field_width) : nlohmann::ordered_json(nullptr);
}

void jsonl_row(std::string &out, const row_options &options, const line_origin &origin, const ltc_explanation &e) {
    nlohmann::ordered_json j;
    j["file"] = *origin.file;
    j["line"] = origin.number;
    j["length"] = origin.length;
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
    } else {
        put_finding(j, e.failure);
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

std::string header(const row_options &options) {
    if (options.format == output_format::jsonl) return {};
    return std::string(options.bom ? "\xef\xbb\xbf" : "") +
           (options.all_findings ? "file,line,length,result,group,stage,finding,field,position,width,message\r\n"
                                 : "file,line,length,result,group,stage,field,position,width,message\r\n");
}

void append_rows(std::string &out, const row_options &options, const line_origin &origin, const ltc_explanation &e) {
    if (options.format == output_format::jsonl) {
        jsonl_row(out, options, origin, e);
        return;
    }
    if (!options.all_findings || e.result == 1) {
        csv_row(out, options, origin, e, e.result == 1 ? nullptr : &e.failure, e.result == 1 ? 0 : 1);
        return;
    }
    for (int i = 0; i < e.finding_count; ++i) csv_row(out, options, origin, e, &e.findings[i], i + 1);
    if (e.more_findings) {
        ltc_finding more{};
        std::snprintf(more.message_utf8, sizeof more.message_utf8, "more findings than the %d shown",
                      LTC_MAX_FINDINGS);
        more.field_position = -1;
        csv_row(out, options, origin, e, &more, 0);
    }
}

} // namespace ltcgroup
