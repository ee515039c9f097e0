// ltcgroup: groups long-term care assessments from files or standard input.
//
//   ltcgroup [options] [FILE...]        one output row per input line
//   ltcgroup explain [options] [FILE]   one line decoded and explained
//   ltcgroup verify EXPECTED RESULTS    a results file compared with the expected one
#include "console.h"
#include "default_zone.h"
#include "explain_view.h"
#include "file_names.h"
#include "pipeline.h"
#include "rules_view.h"
#include "texts.h"
#include "verify.h"

#include "ltcgrouper.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {
ltcgroup::encoding_choice encoding_option(const std::string &value) {
    using ltcgroup::encoding_choice;
    return value == "utf-8"      ? encoding_choice::utf8
           : value == "cp949"    ? encoding_choice::cp949
           : value == "utf-16le" ? encoding_choice::utf16le
           : value == "utf-16be" ? encoding_choice::utf16be
                                 : encoding_choice::detect;
}

// The columns a text takes in a terminal: Hangul and the other characters
// of three UTF-8 bytes take two, every other character one.
std::size_t columns(std::string_view utf8) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const std::size_t bytes = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        n += bytes == 3 ? 2 : 1;
        i += bytes;
    }
    return n;
}

// The help's options in two columns that line up in either language (the
// parser's own formatter counts bytes, which Hangul outnumber).
class help_formatter : public CLI::Formatter {
public:
    std::string make_option(const CLI::Option *opt, bool is_positional) const override {
        const std::string name = "  " + make_option_name(opt, is_positional) + make_option_opts(opt);
        const std::string description = make_option_desc(opt);
        const std::size_t width = get_column_width();
        std::string out = name;
        if (description.empty()) return out + "\n";
        const std::size_t used = columns(name);
        out += used >= width ? "\n" + std::string(width, ' ') : std::string(width - used, ' ');
        for (const char c : description) {
            out += c;
            if (c == '\n') out.append(width, ' ');
        }
        return out + "\n";
    }
};

// A usage error as the parser reports it, in the language in use.
std::string usage_error(const CLI::ParseError &e) {
    using ltcgroup::text_id;
    const std::string what = e.what();
    if (dynamic_cast<const CLI::ExtrasError *>(&e) != nullptr) {
        const std::size_t colon = what.find(": ");
        return ltcgroup::say(text_id::usage_unexpected_arguments, what,
                             colon == std::string::npos ? what : what.substr(colon + 2));
    }
    if (dynamic_cast<const CLI::ValidationError *>(&e) != nullptr ||
        dynamic_cast<const CLI::ConversionError *>(&e) != nullptr ||
        dynamic_cast<const CLI::ArgumentMismatch *>(&e) != nullptr)
        return ltcgroup::say(text_id::usage_bad_value, what);
    return ltcgroup::say(text_id::usage_other, what);
}

// The arguments are UTF-8 here, file names included.
int ltcgroup_main(int argc, char **argv) {
    using namespace ltcgroup;
    name_default_time_zone();  // before any thread starts
#ifdef _WIN32
    // Bytes in and out as they are: no CR LF translation, no end at Ctrl-Z.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    // "/?" asks for the help, as it does of every Windows program.  (A file
    // name cannot hold a '?' there; on POSIX systems "/?" is a path.)
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
        if (std::string_view(argv[i]) == "/?") argv[i] = const_cast<char *>("--help");
#endif
    use_language(language_of_arguments(argc, argv));

    CLI::App app{text(text_id::help_description)};
    app.name("ltcgroup");
    // Set before the subcommands are added: they take them over.
    auto formatter = std::make_shared<help_formatter>();
    for (const help_label &l : help_labels()) formatter->label(l.word, l.shown);
    app.formatter(formatter);
    app.option_defaults()->group(text(text_id::help_options));
    app.set_help_flag("-h,--help", text(text_id::help_help_flag));
    app.set_version_flag("--version", std::string(ltc_version()), text(text_id::help_version_flag));
    app.footer(text(text_id::help_footer));
    // Read before parsing (language_of_arguments); taken by every command.
    std::string language_option;
    const auto add_language_option = [&](CLI::App *command) {
        command->add_option("--lang", language_option, text(text_id::help_lang))->check(CLI::IsMember({"ko", "en"}));
    };

    run_options run;
    std::vector<std::string> inputs;
    std::string format = "csv";
    std::string encoding = "auto";
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    bool no_rows = false;

    app.add_option("files", inputs, text(text_id::help_files));
    app.add_option("--format", format, text(text_id::help_format))
        ->check(CLI::IsMember({"csv", "jsonl", "ko-table"}))
        ->capture_default_str();
    app.add_option("--input-encoding", encoding, text(text_id::help_input_encoding))
        ->check(CLI::IsMember({"auto", "cp949", "utf-8", "utf-16le", "utf-16be"}))
        ->capture_default_str();
    app.add_option("--threads", threads, text(text_id::help_threads))->check(CLI::Range(1u, 1024u));
    CLI::Option *output = app.add_option("-o,--output", run.output_path, text(text_id::help_output));
    bool no_fsync = false;
    app.add_flag("--no-fsync", no_fsync, text(text_id::help_no_fsync))->needs(output);
    app.add_flag("--summary", run.summary, text(text_id::help_summary));
    app.add_flag("--no-rows", no_rows, text(text_id::help_no_rows))->excludes(output);
    app.add_flag("--all-findings", run.rows.all_findings, text(text_id::help_all_findings));
    app.add_flag("--bom", run.rows.bom, text(text_id::help_bom));
    app.add_flag("--fail-on-reject", run.fail_on_reject, text(text_id::help_fail_on_reject));
    add_language_option(&app);

    explain_options explain;
    std::string explain_encoding = "auto";
    CLI::App *explain_cmd = app.add_subcommand("explain", text(text_id::help_explain));
    explain_cmd->group(text(text_id::help_commands));
    explain_cmd->add_option("file", explain.input, text(text_id::help_explain_file));
    explain_cmd->add_option("-n,--line", explain.line_number, text(text_id::help_explain_line))
        ->check(CLI::PositiveNumber);
    explain_cmd->add_option("--input-encoding", explain_encoding, text(text_id::help_explain_input_encoding))
        ->check(CLI::IsMember({"auto", "cp949", "utf-8"}))
        ->capture_default_str();
    explain_cmd->add_flag("--all-findings", explain.all_findings, text(text_id::help_explain_all_findings));
    add_language_option(explain_cmd);
    explain_cmd->footer(text(text_id::help_explain_footer));

    verify_options verify;
    CLI::App *verify_cmd = app.add_subcommand("verify", text(text_id::help_verify));
    verify_cmd->group(text(text_id::help_commands));
    verify_cmd->add_option("expected", verify.expected, text(text_id::help_verify_expected))->required();
    verify_cmd->add_option("results", verify.results, text(text_id::help_verify_results))->required();
    add_language_option(verify_cmd);
    verify_cmd->footer(text(text_id::help_verify_footer));

    rules_options rules;
    std::string rules_format_name = "csv";
    CLI::App *rules_cmd = app.add_subcommand("rules", text(text_id::help_rules));
    rules_cmd->group(text(text_id::help_commands));
    rules_cmd->add_option("--format", rules_format_name, text(text_id::help_rules_format))
        ->check(CLI::IsMember({"csv", "jsonl", "md"}))
        ->capture_default_str();
    const std::vector<ltc_form_version_info> &versions = form_versions();
    rules_cmd->add_option("--version", rules.version,
                          say(text_id::help_rules_version, versions.front().label, versions[versions.size() - 2].label,
                              versions.back().label))
        ->check(CLI::IsMember(form_version_labels()));
    add_language_option(rules_cmd);
    rules_cmd->footer(text(text_id::help_rules_footer));

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        return write_text(stdout, app.help()) && std::fflush(stdout) == 0 ? 0 : 2;
    } catch (const CLI::CallForAllHelp &) {
        return write_text(stdout, app.help("", CLI::AppFormatMode::All)) && std::fflush(stdout) == 0 ? 0 : 2;
    } catch (const CLI::CallForVersion &e) {
        return write_text(stdout, std::string(e.what()) + "\n") && std::fflush(stdout) == 0 ? 0 : 2;
    } catch (const CLI::ParseError &e) {
        report_error(usage_error(e) + "\n" + text(text_id::usage_hint));
        return 2;
    }

    if (explain_cmd->parsed()) {
        explain.input_encoding = encoding_option(explain_encoding);
        return run_explain(explain);
    }

    if (verify_cmd->parsed()) return run_verify(verify);

    if (rules_cmd->parsed()) {
        rules.format = rules_format_name == "jsonl" ? rules_format::jsonl
                       : rules_format_name == "md"  ? rules_format::md
                                                    : rules_format::csv;
        return run_rules(rules);
    }

    run.inputs = inputs.empty() ? std::vector<std::string>{"-"} : inputs;
    run.rows.format = format == "jsonl"      ? output_format::jsonl
                      : format == "ko-table" ? output_format::ko_table
                                             : output_format::csv;
    if (run.rows.bom && run.rows.format == output_format::jsonl) {
        report_error(std::string(text(text_id::usage_bom_for_csv_only)) + "\n" + text(text_id::usage_hint));
        return 2;
    }
    run.input_encoding = encoding_option(encoding);
    run.threads = threads;
    run.write_rows = !no_rows;
    run.sync_output = !no_fsync;
    return run_grouping(run);
}

} // namespace

#ifdef _WIN32
// Windows hands the arguments over as UTF-16 to wmain (linked with
// -municode): a file name keeps every character, whatever the ANSI code page.
int wmain(int argc, wchar_t **argv) {
    ltcgroup::file_names::utf8_arguments arguments(argc, argv);
    return ltcgroup_main(arguments.count(), arguments.values());
}
#else
int main(int argc, char **argv) { return ltcgroup_main(argc, argv); }
#endif
