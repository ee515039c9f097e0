/*
 * Runs one input through a batch only until the wanted line's row comes back, then prints that row
 * as a report: the result, the failing finding or the categories that chose the group, and a table
 * of the line's fields. line_search both feeds the batch and receives its rows: deliver stops the
 * batch at the wanted line, and keep copies that row's texts, which live only during the callback.
 * run_explain creates the batch with line and hint contents, drives search.run, notes a detected
 * encoding on standard error, and from then on reads only the kept copy. The field table is laid
 * out from the CP949 line with ltc_layout_field, and the items that failed are marked.
 */
#include "explain_view.h"

#include "console.h"
#include "input.h"
#include "output.h"
#include "rows.h"
#include "rules_view.h"
#include "shown_text.h"
#include "texts.h"

#include "ltcgrouper.h"
#include "ltcgrouper_batch.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <unistd.h>
#include <vector>

namespace ltcgroup {

namespace {

// The versions of a rule set, as the library words them.
const char *rule_set_versions(int32_t rule_set) {
    // Scans form_versions in order and returns the wording of the first entry with this rule set;
    // a rule set that no entry has is shown as "none".
    for (const ltc_form_version_info &v : form_versions())
        if (v.rule_set == rule_set) return v.rule_set_en;
    return "none";
}

// Index 0 to 5 stands for categories 1 to 6, in the order of the row's per-category arrays;
// nothing checks the range, so callers keep i below 6.
const char *category_title(int i) {
    static const char *const titles[] = {"category 1 (medical need, highest)", "category 2 (medical need, high)",
                                         "category 3 (medical need)",          "category 4 (behaviour)",
                                         "category 5 (cognition)",             "category 6 (ostomy, dementia, rehabilitation)"};
    return titles[i];
}

// Appends the classification of an accepted row: its indicators, each of the six categories with
// the subgroup and rule id that met it, then the major category, tier count and group.
void print_classification(std::string &out, const ltc_batch_row &e) {
    out += fmt::format("Rule set       {} ({})\n", e.rule_set, rule_set_versions(e.rule_set));
    out += fmt::format("Indicators     ADL score {}, ulcers {}, skin-care measures {}, tube feeding {}, parenteral nutrition {}\n",
                       e.adl_score, e.ulcer_total, e.skin_care_count, e.tube_feeding_indicator,
                       e.parenteral_nutrition_indicator);
    out += fmt::format("Categories\n");
    for (int i = 0; i < 6; ++i) {
        // Only a category_met value of exactly 1 counts as met; any other value prints "not met".
        if (e.category_met[i] == 1)
            out += fmt::format("  {:<48} met by rule {} (id {})\n", category_title(i), e.subgroup_code[i],
                               e.category_rules[i]);
        else
            out += fmt::format("  {:<48} not met\n", category_title(i));
    }
    if (e.major_category[0] != '\0') {
        // The letter gives the category number counted from 'A': 'C' gives 3, and 'G' gives 7,
        // which is worded as the fallback rule instead of a met category.
        const int number = e.major_category[0] - 'A' + 1;
        out += fmt::format("Major category {} ({})\n", e.major_category,
                           number == 7 ? std::string("category 7: no other category met, rule 7A")
                                       : fmt::format("category {}, the first met by priority", number));
    } else {
        out += fmt::format("Major category none\n");
    }
    out += fmt::format("Tier count     {} (category 1 tier)\n", e.category1_tier_count);
    out += fmt::format("Group          {}\n", e.group_code[0] != '\0' ? e.group_code : "none (no group applies)");
}

// Finds one line of an input with a batch: its row, with the line as the
// library read it and each finding's hint.
class line_search {
public:
    explicit line_search(std::uint64_t wanted) : wanted_(wanted) {}

    // Feeds the input to the batch until the line is found or the input ends.
    void run(input_file &in, ltc_batch *batch) {
        // One 1 MiB buffer is reused for every read and is never zeroed, since only the n bytes
        // just read are passed on.
        const auto buffer = std::make_unique_for_overwrite<char[]>(read_size);
        // Ends once deliver has kept the line or the input runs out; a read of 0 bytes becomes the
        // last feed, sent with the flag that tells the batch the input has ended.
        for (bool last = false; !last && !found_;) {
            const std::size_t n = in.read(buffer.get(), read_size);
            last = n == 0;
            const int32_t r = ltc_batch_feed(batch, buffer.get(), n, last ? 1 : 0);
            // Checked before r, so once the line is kept, whatever code this feed returned is
            // ignored and no error is thrown.
            if (found_) break;
            if (r == LTC_BATCH_ERROR_UTF16_WITHOUT_BOM)
                throw io_error(in.name() + ": " + text(text_id::utf16_without_bom));
            if (r != LTC_BATCH_OK) throw io_error(say(text_id::cannot_read, in.name(), ltc_batch_error_text(r)));
        }
    }

    // The batch's row callback; user is the line_search given to ltc_batch_create. It scans each
    // block for the row whose line number is the wanted one, returning 1 when it has it and 0 to
    // go on.
    static int LTC_CALL deliver(void *user, const ltc_batch_block *block) {
        auto &self = *static_cast<line_search *>(user);
        for (std::size_t i = 0; i < block->row_count; ++i) {
            const ltc_batch_row &r = block->rows[i];
            if (r.line == self.wanted_) {
                self.keep(r);
                return 1;  // nothing more is needed
            }
        }
        return 0;
    }

    bool found() const { return found_; }
    const ltc_batch_row &row() const { return row_; }
    const std::string &line() const { return line_; }  // as the library read it (CP949)

private:
    static constexpr std::size_t read_size = 1 << 20;

    // Copies the row and points it at storage owned here. messages_ and hints_ are filled
    // completely before any c_str is taken, because growing those vectors can move short strings
    // and leave earlier pointers dangling.
    void keep(const ltc_batch_row &r) {
        found_ = true;
        row_ = r;
        // The rows' own texts last only until deliver returns: copies.
        findings_.assign(r.findings, r.findings + r.finding_count);
        messages_.clear();
        hints_.clear();
        for (const ltc_batch_finding &f : findings_) {
            messages_.emplace_back(f.message_utf8);
            hints_.emplace_back(f.hint_utf8);
        }
        for (std::size_t k = 0; k < findings_.size(); ++k) {
            findings_[k].message_utf8 = messages_[k].c_str();
            // The CP949 message is not copied; an empty literal keeps it from pointing into the
            // batch's memory after deliver returns.
            findings_[k].message_cp949 = "";
            findings_[k].hint_utf8 = hints_[k].c_str();
        }
        row_.findings = findings_.data();
        // Copied by size rather than up to a NUL, so every byte of the line as read is kept.
        line_.assign(r.line_cp949, r.line_cp949_size);
        row_.line_cp949 = line_.c_str();
    }

    std::uint64_t wanted_;
    bool found_ = false;
    ltc_batch_row row_{};
    std::vector<ltc_batch_finding> findings_;
    std::vector<std::string> messages_, hints_;
    std::string line_;
};

} // namespace

// Returns 2 after a one-line message when the input fails or lacks the line, and otherwise the
// result of write_report. Everything that reads the input sits in the try block; after it, only
// the row kept by search is used.
int run_explain(const explain_options &options) {
    line_search search(options.line_number);
    std::string source;
    ltc_batch_info info{};
    // info.size tells ltc_batch_get_info how large the caller's struct is.
    info.size = sizeof info;
    try {
        input_file in(options.input);
        source = in.name();
        ltc_batch_options o;
        ltc_batch_options_init(&o);
        o.input_encoding = batch_encoding(options.input_encoding);
        // With all findings asked for, the row can carry every failed rule and not only the first.
        // row_contents asks for the line text and the hints that keep copies.
        o.explain_options = options.all_findings ? LTC_EXPLAIN_ALL_FINDINGS : 0u;
        o.row_contents = LTC_BATCH_WITH_LINE | LTC_BATCH_WITH_HINTS;
        int32_t error = LTC_BATCH_OK;
        // The batch is destroyed on every way out of the try block, including a throw from
        // search.run; the error code is read only when create returned null.
        const std::unique_ptr<ltc_batch, decltype(&ltc_batch_destroy)> batch(
            ltc_batch_create(&o, &line_search::deliver, nullptr, &search, &error), &ltc_batch_destroy);
        if (!batch) throw io_error(say(text_id::cannot_read, source, ltc_batch_error_text(error)));
        search.run(in, batch.get());
        ltc_batch_get_info(batch.get(), &info);
        // These notes are written even when the line is not found, since the encoding was settled
        // while the input was read.
        if (info.encoding_detected && info.encoding == LTC_BATCH_ENCODING_UTF8)
            write_text(stderr, utf8_detected_note(source) + "\n");
        if (info.encoding_detected && (info.encoding == LTC_BATCH_ENCODING_UTF16LE || info.encoding == LTC_BATCH_ENCODING_UTF16BE))
            write_text(stderr, utf16_detected_note(source) + "\n");
        if (!search.found()) {
            report_error(say(text_id::no_such_line, source, options.line_number));
            return 2;
        }
    } catch (const io_error &x) {
        report_error(x.what());
        return 2;
    }

    // e refers into search, which lives until the function returns, so its findings and line stay
    // valid for the whole report.
    const ltc_batch_row &e = search.row();
    // Any encoding other than UTF-8 gets the CP949 wording of the warning below.
    const bool utf8 = info.encoding == LTC_BATCH_ENCODING_UTF8;
    if ((e.flags & LTC_BATCH_ROW_CONTRADICTS_ENCODING) != 0)
        write_text(stderr,
                   contradicting_line_warning(source, utf8 ? text_encoding::utf8 : text_encoding::cp949, e.line) + "\n");
    const std::string &cp949 = search.line();

    // The marks are terminal bold-reverse codes only when standard output is a terminal; piped
    // output gets empty strings and keeps only the >> marker.
    const bool color = ::isatty(STDOUT_FILENO) == 1;
    const char *mark_on = color ? "\x1b[1;7m" : "";
    const char *mark_off = color ? "\x1b[0m" : "";

    std::string out;
    // No layout was chosen at the input stage, so "-" is printed.
    out += fmt::format("Line {} of {}: {} bytes, layout {}\n", options.line_number, source, e.length,
                       e.stage == LTC_STAGE_INPUT ? "-" : e.layout);
    // Field names of the failures: from the first finding, and from every finding when all are
    // listed; the field table marks these rows.
    std::set<std::string> failed;
    if (e.result == 1) {
        out += fmt::format("Result         accepted, group {}\n\n", e.group_code[0] != '\0' ? e.group_code : "none");
        print_classification(out, e);
        if (options.all_findings) out += fmt::format("\nAll findings   none: every rule of the form passed\n");
    } else {
        // findings[0] is read as the reported failure, so a rejected row must carry at least one
        // finding.
        const ltc_batch_finding &failure = e.findings[0];
        out += fmt::format("Result         rejected ({})\n", stage_name(e.stage));
        out += fmt::format("Message        {}\n", failure.message_utf8);
        out += fmt::format("Rule           {}\n", failure.rule);
        if (failure.hint_utf8[0] != '\0') out += fmt::format("Hint           {}\n", failure.hint_utf8);
        if (failure.field_name[0] != '\0') {
            failed.insert(failure.field_name);
            // A negative position marks a finding about the line as a whole and not about one
            // item's bytes.
            if (failure.position >= 0)
                out += fmt::format("Failing item   {} at byte {}, {} bytes wide: {}\n", failure.field_name,
                                   failure.position, failure.width, failure.field_label_utf8);
            else
                out += fmt::format("Failing item   {} (the line as a whole): {}\n", failure.field_name,
                                   failure.field_label_utf8);
        }
        if (options.all_findings) {
            // more_findings means the row stopped listing before all findings, and is shown as ",
            // and more".
            out += fmt::format("\nAll findings ({}{})\n", e.finding_count, e.more_findings ? ", and more" : "");
            for (int i = 0; i < e.finding_count; ++i) {
                const ltc_batch_finding &f = e.findings[i];
                if (f.field_name[0] != '\0') failed.insert(f.field_name);
                // An item at byte 12 and 8 bytes wide shows as its name followed by @12+8; the
                // label follows a bar only when there is one.
                out += fmt::format("  {:>2}. {:<23} {:<36} {}{}{}\n", i + 1, f.rule,
                                   f.position >= 0 ? fmt::format("{} @{}+{}", f.field_name, f.position, f.width)
                                                       : std::string(f.field_name),
                                   f.message_utf8, f.field_label_utf8[0] != '\0' ? "  | " : "", f.field_label_utf8);
                if (f.hint_utf8[0] != '\0') out += fmt::format("      {:<23} {}\n", "", f.hint_utf8);
            }
        }
    }

    // There is no field table at the input stage, since the line has no layout there.
    if (e.stage != LTC_STAGE_INPUT) {
        out += fmt::format("\n   {:<40} {:>5} {:>5}  {:<16} {}\n", "field", "pos", "width", "value", "item");
        ltc_field f{};
        // Asks for fields by index until ltc_layout_field stops returning 1, so the table has as
        // many rows as the layout has fields.
        for (int32_t i = 0;; ++i) {
            f.size = sizeof f;
            if (ltc_layout_field(cp949.c_str(), i, &f) != 1) break;
            const bool bad = failed.count(f.name) > 0;
            std::string value = "\"" + shown_text(std::string_view(f.raw, static_cast<std::size_t>(f.present)), text_encoding::cp949) + "\"";
            // Only f.present bytes of the field exist in the line: with width 8, present 3 shows
            // three bytes then "(cut short)", and present 0 shows "(missing)".
            if (f.present < f.width) value += f.present == 0 ? "  (missing)" : "  (cut short)";
            out += fmt::format("{}{} {:<40} {:>5} {:>5}  {:<16} {}{}\n", bad ? mark_on : "", bad ? ">>" : "  ", f.name,
                               f.position, f.width, value, f.label_utf8, bad ? mark_off : "");
        }
    }
    return write_report(out);
}

} // namespace ltcgroup
