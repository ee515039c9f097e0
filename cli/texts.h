// What ltcgroup tells a person (its help, its errors, its notes, the summary
// and the progress line), in English or in Korean.  Every such text lives in
// one table (texts.cpp), one row per text with both languages side by side;
// the code names a text by its id.  The rows (CSV, JSON Lines) and the
// form's own messages are the same in either language.
#pragma once

#include <fmt/format.h>

#include <span>
#include <string>
#include <string_view>

namespace ltcgroup {

enum class language { english, korean };

// The user's language: on POSIX systems LC_ALL, else LC_MESSAGES, else LANG
// (the first one set and not empty), Korean when it names Korean ("ko",
// "ko_KR.UTF-8", ...); on Windows the user's display language.  English
// otherwise.
language language_of_user();

// The language asked for with --lang ko|en (or --lang=ko; the last one)
// among the arguments before "--", or the user's.  An unknown value is left to the
// option's own check.
language language_of_arguments(int argc, char **argv);

// The language of every text from here on; English until it is set.  Set
// once, before any thread starts.
void use_language(language l);
language language_in_use();

// ORDER TEXTS: each id has its row in texts.cpp, in this order.
enum class text_id {
    // Help of the grouping command.
    help_description,
    help_footer,
    help_options,
    help_commands,
    help_help_flag,
    help_version_flag,
    help_files,
    help_format,
    help_input_encoding,
    help_threads,
    help_output,
    help_no_fsync,
    help_summary,
    help_no_rows,
    help_all_findings,
    help_bom,
    help_fail_on_reject,
    help_lang,
    // Help of explain and verify.
    help_explain,
    help_explain_file,
    help_explain_line,
    help_explain_input_encoding,
    help_explain_all_findings,
    help_explain_footer,
    help_verify,
    help_verify_expected,
    help_verify_results,
    help_verify_footer,
    help_rules,
    help_rules_format,
    help_rules_version,
    help_rules_footer,
    // Usage errors.
    usage_hint,
    usage_unexpected_arguments,  // {0} the parser's message, {1} the arguments
    usage_bad_value,             // {0} the parser's message
    usage_other,                 // {0} the parser's message
    usage_bom_for_csv_only,
    // Input and output.
    cannot_open,               // {0} file, {1} reason
    cannot_read,               // {0} file, {1} reason
    cannot_write,              // {0} file, {1} reason
    cannot_write_rows_kept,    // {0} file, {1} reason, {2} the file that holds the rows
    reader_went_away,          // {0} file
    input_replaced,            // {0} file
    output_is_input,           // {0} output, {1} input
    standard_output,
    out_of_memory,
    cannot_start_grouping,     // {0} reason
    cannot_group_input,        // {0} file, {1} reason
    cannot_group,              // {0} reason
    no_such_line,              // {0} file, {1} line number
    both_standard_input,
    verify_cr_line_ends,       // {0} file
    // Notes about the encoding of an input (each a line of its own).
    note_read_as_utf8,            // {0} file
    note_read_as_utf16,           // {0} file
    utf16_without_bom,
    warning_not_utf8,             // {0} file, {1} line number
    warning_utf8_in_cp949,        // {0} file, {1} line number
    // The progress line.
    progress_lines,               // {0} lines, {1} lines per second
    progress_left,                // {0} percent, {1} seconds
    // The summary.
    summary_title,
    summary_lines,                // {0} lines
    summary_accepted,             // {0} lines, {1} percent
    summary_rejected,             // {0} lines, {1} percent
    summary_encoding,             // {0} "FILE: ENCODING"
    summary_groups_title,
    summary_no_group,
    summary_none_accepted,
    summary_rejections_title,
    summary_other_messages,       // {0} how many
    summary_none_rejected,
    count
};

// The text in the language in use.
const char *text(text_id id);

// The text with its {} filled in.
template <typename... Args>
std::string say(text_id id, Args &&...args) {
    return fmt::format(fmt::runtime(text(id)), std::forward<Args>(args)...);
}

// The help formatter's own words (its headings, the kinds of values) with
// what the language in use says instead; none in English.
struct help_label {
    const char *word;
    const char *shown;
};
std::span<const help_label> help_labels();

// The reason for a system error (errno) in the language in use.
std::string error_reason(int error);

} // namespace ltcgroup
