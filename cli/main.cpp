// ltcgroup: groups long-term care assessments from files or standard input.
//
//   ltcgroup [options] [FILE...]        one output row per input line
//   ltcgroup explain [options] [FILE]   one line decoded and explained
//   ltcgroup verify EXPECTED RESULTS    a results file compared with the expected one
#include "default_zone.h"
#include "explain_view.h"
#include "file_names.h"
#include "pipeline.h"
#include "verify.h"

#include "ltcgrouper.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <thread>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {
ltcgroup::encoding_choice encoding_option(const std::string &value) {
    using ltcgroup::encoding_choice;
    return value == "utf-8" ? encoding_choice::utf8 : value == "cp949" ? encoding_choice::cp949 : encoding_choice::detect;
}

// The arguments are UTF-8 here, file names included.
int ltcgroup_main(int argc, char **argv) {
    using namespace ltcgroup;
    name_default_time_zone();  // before any thread starts
#ifdef _WIN32
    // Bytes in and out as they are: no CR LF translation, no end at Ctrl-Z.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif

    CLI::App app{"Groups long-term care assessments (one fixed-width CP949 line each) into payment groups."};
    app.name("ltcgroup");
    app.set_version_flag("--version", std::string(ltc_version()));
    app.footer("Exit status: 0 done; 1 with --fail-on-reject when a line was rejected; 2 usage or I/O error;\n"
               "141 the reader of standard output went away (as with '| head'), quietly; -o files stay as they were.");

    run_options run;
    std::vector<std::string> inputs;
    std::string format = "csv";
    std::string encoding = "auto";
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    bool no_rows = false;

    app.add_option("files", inputs, "Input files; standard input when none or '-'");
    app.add_option("--format", format, "Output rows: csv (RFC 4180, UTF-8) or jsonl")
        ->check(CLI::IsMember({"csv", "jsonl"}))
        ->capture_default_str();
    const char *const encoding_help =
        "Encoding of the input lines: auto (each file's own: UTF-8 when it starts with a UTF-8 byte order mark "
        "or its first 64 KiB are UTF-8 text with Hangul, CP949 otherwise), cp949 or utf-8. UTF-8 lines are "
        "converted to CP949; a leading byte order mark is dropped";
    app.add_option("--input-encoding", encoding, encoding_help)
        ->check(CLI::IsMember({"auto", "cp949", "utf-8"}))
        ->capture_default_str();
    app.add_option("--threads", threads, "Worker threads (default: the machine's cores; at most 64 are used)")
        ->check(CLI::Range(1u, 1024u));
    CLI::Option *output = app.add_option(
        "-o,--output", run.output_path,
        "Write the rows to this file instead of standard output (replaced only when the run succeeds)");
    bool no_fsync = false;
    app.add_flag("--no-fsync", no_fsync,
                 "With -o: put the file in place without waiting for the disk (a power loss soon after may then "
                 "leave it empty or cut short)")
        ->needs(output);
    app.add_flag("--summary", run.summary, "Print totals, patients per group and the most frequent rejections");
    app.add_flag("--no-rows", no_rows, "Write no rows (with --summary: the summary alone)")->excludes(output);
    app.add_flag("--all-findings", run.rows.all_findings,
                 "Report every failing rule of a line, not only the first (one CSV row each)");
    app.add_flag("--bom", run.rows.bom,
                 "Start the CSV with a UTF-8 byte order mark (spreadsheet programs then read it as UTF-8)");
    app.add_flag("--fail-on-reject", run.fail_on_reject, "Exit with status 1 when any line was rejected");

    explain_options explain;
    std::string explain_encoding = "auto";
    CLI::App *explain_cmd = app.add_subcommand("explain", "Decode one line and show why it was grouped or rejected");
    explain_cmd->add_option("file", explain.input, "Input file; standard input when none or '-'");
    explain_cmd->add_option("-n,--line", explain.line_number, "Line number in the file (default 1)")
        ->check(CLI::PositiveNumber);
    explain_cmd->add_option("--input-encoding", explain_encoding, "Encoding of the input: auto, cp949 or utf-8")
        ->check(CLI::IsMember({"auto", "cp949", "utf-8"}))
        ->capture_default_str();
    explain_cmd->add_flag("--all-findings", explain.all_findings, "List every failing rule");

    verify_options verify;
    CLI::App *verify_cmd = app.add_subcommand(
        "verify", "Compare a results file that a program wrote over a test file with the expected results");
    verify_cmd
        ->add_option("expected", verify.expected,
                     "The expected results (CSV: line,result,group,message; '-' for standard input)")
        ->required();
    verify_cmd->add_option("results", verify.results,
                           "The results to check, in the same form, UTF-8 or CP949 ('-' for standard input)")
        ->required();
    verify_cmd->footer("Prints each line that differs and a verdict.  Exit status: 0 every line matches; "
                       "1 they differ;\n2 usage or I/O error, or a file that is not a results file.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        std::fprintf(stderr, "ltcgroup: %s\nRun 'ltcgroup --help' for usage.\n", e.what());
        return 2;
    }

    if (explain_cmd->parsed()) {
        explain.input_encoding = encoding_option(explain_encoding);
        return run_explain(explain);
    }

    if (verify_cmd->parsed()) return run_verify(verify);

    run.inputs = inputs.empty() ? std::vector<std::string>{"-"} : inputs;
    run.rows.format = format == "jsonl" ? output_format::jsonl : output_format::csv;
    if (run.rows.bom && run.rows.format != output_format::csv) {
        std::fprintf(stderr, "ltcgroup: --bom is for CSV output only\nRun 'ltcgroup --help' for usage.\n");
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
