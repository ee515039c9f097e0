#include "explain_view.h"

#include "input.h"
#include "output.h"
#include "rows.h"

#include "ltcgrouper.h"

#include <fmt/format.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <unistd.h>
#include <vector>

namespace ltcgroup {

namespace {

const char *rule_set_versions(int32_t rule_set) {
    switch (rule_set) {
    case 1: return "forms 089 and 010, unversioned line";
    case 2: return "forms 090 and 011";
    case 3: return "forms 091, 012, 092 and 013";
    default: return "none";
    }
}

const char *category_title(int i) {
    static const char *const titles[] = {"category 1 (medical need, highest)", "category 2 (medical need, high)",
                                         "category 3 (medical need)",          "category 4 (behaviour)",
                                         "category 5 (cognition)",             "category 6 (ostomy, dementia, rehabilitation)"};
    return titles[i];
}

void print_classification(std::string &out, const ltc_explanation &e) {
    auto o = std::back_inserter(out);
    fmt::format_to(o, "Rule set       {} ({})\n", e.rule_set, rule_set_versions(e.rule_set));
    fmt::format_to(o, "Indicators     ADL score {}, ulcers {}, skin-care measures {}, tube feeding {}, parenteral nutrition {}\n",
                   e.adl_score, e.ulcer_total, e.skin_care_count, e.tube_feeding_indicator,
                   e.parenteral_nutrition_indicator);
    fmt::format_to(o, "Categories\n");
    for (int i = 0; i < 6; ++i) {
        if (e.category_met[i] == 1)
            fmt::format_to(o, "  {:<48} met by rule {}\n", category_title(i), e.subgroup_code[i]);
        else
            fmt::format_to(o, "  {:<48} not met\n", category_title(i));
    }
    if (e.major_category[0] != '\0') {
        const int number = e.major_category[0] - 'A' + 1;
        fmt::format_to(o, "Major category {} ({})\n", e.major_category,
                       number == 7 ? std::string("category 7: no other category met, rule 7A")
                                   : fmt::format("category {}, the first met by priority", number));
    } else {
        fmt::format_to(o, "Major category none\n");
    }
    fmt::format_to(o, "Tier count     {} (category 1 tier)\n", e.category1_tier_count);
    fmt::format_to(o, "Group          {}\n", e.group_code[0] != '\0' ? e.group_code : "none (no group applies)");
}

} // namespace

int run_explain(const explain_options &options) {
    input_line line;
    std::string source;
    text_encoding encoding = text_encoding::cp949;
    try {
        input_file in(options.input);
        source = in.name();
        encoding = in.choose_encoding(options.input_encoding);
        if (options.input_encoding == encoding_choice::detect && encoding == text_encoding::utf8)
            std::fprintf(stderr, "%s\n", utf8_detected_note(source).c_str());
        bool found = false;
        for (std::uint64_t n = 1; in.next(line); ++n) {
            if (n == options.line_number) {
                found = true;
                break;
            }
        }
        if (!found) {
            std::fprintf(stderr, "ltcgroup: %s has no line %llu\n", source.c_str(),
                         static_cast<unsigned long long>(options.line_number));
            return 2;
        }
    } catch (const io_error &x) {
        std::fprintf(stderr, "ltcgroup: %s\n", x.what());
        return 2;
    }

    auto e = std::make_unique<ltc_explanation>();
    e->size = sizeof *e;
    std::string cp949 = line.bytes;
    const bool cut = line.length > line.bytes.size();
    std::optional<std::size_t> bad;
    std::optional<utf8_to_cp949> converter;
    try {
        if (line.nul != no_nul || encoding == text_encoding::utf8) converter.emplace();
    } catch (const io_error &x) {
        std::fprintf(stderr, "ltcgroup: %s\n", x.what());
        return 2;
    }
    if (line.nul != no_nul) {
        explain_nul_byte(line.nul, *converter, *e);
        cp949.clear();
    } else {
        if (encoding == text_encoding::utf8) {
            bad = converter->convert(line.bytes, cut, cp949);
            if (bad) {
                explain_unconvertible(*bad, *e);
                cp949.clear();
            }
        }
        if (options.input_encoding == encoding_choice::detect &&
            (encoding == text_encoding::cp949 || bad) && contradicts(encoding, line.bytes, cut))
            std::fprintf(stderr, "%s\n", contradicting_line_warning(source, encoding, options.line_number).c_str());
    }
    if (e->stage != stage_input) ltc_explain(cp949.c_str(), options.all_findings ? LTC_EXPLAIN_ALL_FINDINGS : 0u, e.get());

    const bool color = ::isatty(STDOUT_FILENO) == 1;
    const char *mark_on = color ? "\x1b[1;7m" : "";
    const char *mark_off = color ? "\x1b[0m" : "";

    std::string out;
    auto o = std::back_inserter(out);
    fmt::format_to(o, "Line {} of {}: {} bytes, layout {}\n", options.line_number, source, line.length,
                   e->stage == stage_input ? "-" : e->layout);
    std::set<std::string> failed;
    if (e->result == 1) {
        fmt::format_to(o, "Result         accepted, group {}\n\n", e->group_code[0] != '\0' ? e->group_code : "none");
        print_classification(out, *e);
        if (options.all_findings) fmt::format_to(o, "\nAll findings   none: every rule of the form passed\n");
    } else {
        fmt::format_to(o, "Result         rejected ({})\n", stage_name(e->stage));
        fmt::format_to(o, "Message        {}\n", e->failure.message_utf8);
        if (e->failure.field_name[0] != '\0') {
            failed.insert(e->failure.field_name);
            if (e->failure.field_position >= 0)
                fmt::format_to(o, "Failing item   {} at byte {}, {} bytes wide: {}\n", e->failure.field_name,
                               e->failure.field_position, e->failure.field_width, e->failure_label_utf8);
            else
                fmt::format_to(o, "Failing item   {} (the line as a whole): {}\n", e->failure.field_name,
                               e->failure_label_utf8);
        }
        if (options.all_findings) {
            fmt::format_to(o, "\nAll findings ({}{})\n", e->finding_count, e->more_findings ? ", and more" : "");
            for (int i = 0; i < e->finding_count; ++i) {
                const ltc_finding &f = e->findings[i];
                if (f.field_name[0] != '\0') failed.insert(f.field_name);
                fmt::format_to(o, "  {:>2}. {:<36} {}{}{}\n", i + 1,
                               f.field_position >= 0 ? fmt::format("{} @{}+{}", f.field_name, f.field_position, f.field_width)
                                                     : std::string(f.field_name),
                               f.message_utf8, e->finding_labels_utf8[i][0] != '\0' ? "  | " : "",
                               e->finding_labels_utf8[i]);
            }
        }
    }

    if (e->stage != stage_input) {
        fmt::format_to(o, "\n   {:<40} {:>5} {:>5}  {:<16} {}\n", "field", "pos", "width", "value", "item");
        ltc_field f{};
        for (int32_t i = 0;; ++i) {
            f.size = sizeof f;
            if (ltc_layout_field(cp949.c_str(), i, &f) != 1) break;
            const bool bad = failed.count(f.name) > 0;
            std::string value = "\"" + cp949_for_display(std::string(f.raw, static_cast<std::size_t>(f.present))) + "\"";
            if (f.present < f.width) value += f.present == 0 ? "  (missing)" : "  (cut short)";
            fmt::format_to(o, "{}{} {:<40} {:>5} {:>5}  {:<16} {}{}\n", bad ? mark_on : "", bad ? ">>" : "  ", f.name,
                           f.position, f.width, value, f.label_utf8, bad ? mark_off : "");
        }
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        if (reader_went_away(stdout, errno)) return exit_reader_gone;
        std::perror("ltcgroup: cannot write standard output");
        return 2;
    }
    return 0;
}

} // namespace ltcgroup
