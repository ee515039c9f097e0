// ltcgroup end to end: the program runs on generated files and its rows are
// compared, line for line, with what the library says about the same lines.
#include "cp949.h"
#include "fixture.h"

#include "ltcgrouper.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using ltc_test::baseline;
using ltc_test::cp949;
using ltc_test::utf8_from_cp949;

namespace fs = std::filesystem;

namespace {

// Outcome of one run. status is the exit code when the program exited normally and -1 when a
// signal ended it. out and err hold the whole of standard output and standard error, read back
// from files once the run is over.
struct run_result {
    int status;
    std::string out;
    std::string err;
};

// Each test gets a new folder under /tmp for its inputs, outputs and captured streams. run and
// run_in start the program through the shell, so argument strings carry their own single quotes
// and redirections.
class Ltcgroup : public ::testing::Test {
protected:
    void SetUp() override {
        char dir_template[] = "/tmp/ltcgroup_test_XXXXXX";
        // mkdtemp rewrites the XXXXXX of the array in place and creates the folder with mode 0700.
        // A fatal failure in SetUp keeps the test body from running, so no test works in an unset
        // dir_.
        ASSERT_NE(::mkdtemp(dir_template), nullptr);
        dir_ = dir_template;
        // The program speaks the user's language: these tests expect English
        // unless a test asks for another (run_in).
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) ::unsetenv(name);
    }
    // remove_all takes everything a test left behind, including FIFOs, links and subfolders. Tests
    // that enter the folder change back to / before they end.
    void TearDown() override { fs::remove_all(dir_); }

    // A plain join under dir_. A name with slashes, such as "sub/../a.txt", stays as written, so
    // tests can hand the program paths that are not normalized.
    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    // Binary mode keeps CR, NUL and CP949 bytes exactly. An existing file is truncated and
    // rewritten, which tests use to restore prev.csv between cases. Returns the full path, ready
    // to use as a command argument.
    std::string write_file(const std::string &name, const std::string &bytes) const {
        std::ofstream f(path(name), std::ios::binary);
        f << bytes;
        return path(name);
    }

    // Reads a whole file in binary mode. A file that cannot be opened gives an empty string rather
    // than an error.
    static std::string read_file(const std::string &p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // Runs ltcgroup with the arguments (a shell fragment) and standard input
    // from stdin_path (or nothing).
    run_result run(const std::string &args, const std::string &stdin_path = "/dev/null") const {
        // With an empty environment string the command becomes "env  ltcgroup ...". The program
        // then runs with this process's environment as SetUp left it.
        return run_in("", args, stdin_path);
    }
    // The same with the environment variables given ("LANG=ko_KR.UTF-8 ...").
    run_result run_in(const std::string &environment, const std::string &args,
                      const std::string &stdin_path = "/dev/null") const {
        const std::string out = path("stdout"), err = path("stderr");
        // env applies the assignments to the program alone, so this process's environment is the
        // same from case to case. Every run overwrites the same stdout and stderr files in dir_,
        // which is why files_in leaves those two names out. Paths must not contain a single quote,
        // since each is wrapped in one.
        const std::string command = "env " + environment + " '" + LTCGROUP_PATH + "' " + args + " <'" + stdin_path +
                                    "' >'" + out + "' 2>'" + err + "'";
        // std::system returns a wait status, not the exit code.
        const int status = std::system(command.c_str());
        // WIFEXITED separates a normal exit from death by a signal, which is reported as -1. Both
        // capture files are read back only after the child has ended.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
    }

    // The test's own folder, created in SetUp and removed in TearDown.
    fs::path dir_;
};

// RFC 4180 records of a CSV text.
std::vector<std::vector<std::string>> parse_csv(const std::string &text) {
    // A single pass with two flags. quoted is set between an opening and a closing quote, where
    // commas and line ends are field bytes. in_row records whether the current record has any byte
    // yet. Only CR LF ends a record, as in the program's CSV; a bare LF or a lone CR stays inside
    // the field.
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, in_row = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote and consumes both bytes: "a""b"
            // gives a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        // A text that ends in CR LF leaves in_row false, so no empty record is added after the
        // last row.
        in_row = true;
        // A quote anywhere in an unquoted field starts quoting. The parser accepts such input
        // rather than rejecting it.
        if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            in_row = false;
            ++i;
        } else {
            field += c;
        }
    }
    // A final record without CR LF is still returned. An empty text gives no records at all.
    if (in_row) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

// One JSON value per LF-ended line. nlohmann::json::parse throws on a line that is not JSON, empty
// lines included, and the exception fails the test. So every line the program writes has to be a
// complete object.
std::vector<nlohmann::json> parse_jsonl(const std::string &text) {
    std::vector<nlohmann::json> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) rows.push_back(nlohmann::json::parse(line));
    return rows;
}

// What the library says about a line.
struct expected_row {
    // The return value of kx_cf_getcode12. The tests treat 1 as accepted and -1 as rejected.
    int result;
    std::string code;     // up to its first NUL
    std::string message;  // UTF-8
    std::string field;
    // Byte position of the failing field, from ltc_explain. The CSV leaves this column empty when
    // the line is accepted or the value is negative.
    int position;
    std::string rule;     // of the failure, "" when accepted
};

// Asks two library entry points about the same bytes. kx_cf_getcode12 gives the result, the group
// code and a CP949 message, converted here to UTF-8. ltc_explain, with no flags, gives the failing
// field, its position and the rule id.
expected_row library_result(const std::string &line) {
    // The three zeroed bytes bound strnlen. A code that fills all three bytes without a NUL is
    // kept whole; a shorter one stops at its NUL.
    char code[3] = {};
    char message[LTC_MESSAGE_SIZE] = {};
    const int r = kx_cf_getcode12(line.c_str(), code, message);
    // make_unique value-initializes the explanation, so every field starts at zero. size carries
    // the struct's byte size into the call.
    auto e = std::make_unique<ltc_explanation>();
    e->size = sizeof *e;
    ltc_explain(line.c_str(), 0, e.get());
    // The rule is taken only for a rejection, so an accepted line compares equal to the program's
    // empty rule column.
    return {r, std::string(code, strnlen(code, 3)), utf8_from_cp949(message), e->failure.field_name,
            e->failure.field_position, r == 1 ? "" : e->failure_rule};
}

// Lines of every kind; the file has them joined by LF (CR LF where the line
// asks for it) and the last one without a line end.
std::vector<std::string> mixed_lines() {
    // Five lines per form version in a fixed order, then six special lines. Tests index rows by
    // this order. For the first version, row 1 is the accepted line, row 3 the systolic digits
    // failure and row 4 the education range failure. The empty line comes right after the block of
    // five per version.
    std::vector<std::string> lines;
    for (const char *v : ltc_test::all_versions) {
        lines.push_back(baseline(v).set_name("a1_patient_name", "홍길동").str());
        // lines keeps the CR, so the expected length counts it and library_result reads it too.
        lines.push_back(baseline(v).str() + "\r");                      // CR LF line end
        // "1.2" in a three-digit numeric field fails at parsing with rule A.9.sys:digits.
        lines.push_back(baseline(v).set("a9_systolic_bp", "1.2").str());
        // '9' lies outside the education range, which gives rule A.8:range.
        lines.push_back(baseline(v).set("a8_education_level", '9').str());
        // An admission date later than both the start date and the written date breaks the A.3
        // order rule. Its message holds a comma, so this line tests CSV quoting.
        lines.push_back(baseline(v).set("a3_admission_date", "20240112").str());  // a message with a comma
    }
    lines.push_back("");                                                 // empty
    lines.push_back("\r");                                               // empty, CR LF
    lines.push_back(baseline("092").str() + std::string(200, 'z'));      // over-long: 734 bytes
    // 5000 bytes of x: the length column must still show 5000.
    lines.push_back(std::string(5000, 'x'));                             // longer than anything kept
    lines.push_back(baseline("091").truncate(300).str());                // cut short
    // Placed last, so the file's final line has no LF and the read of an unterminated last line is
    // covered.
    lines.push_back(baseline("U").str());                                // last line, no LF
    return lines;
}

// A row of the summary's group table.
std::string fmt_group_line(const std::string &code, int patients) {
    // A group-table row is the code, indented by two spaces and padded to 10 columns, then two
    // spaces, then the count right-aligned in 12 columns. Code A11 with 5 patients gives "  A11",
    // five spaces, two spaces, eleven spaces and "5".
    std::string line = "  " + code;
    line.resize(10, ' ');
    const std::string count = std::to_string(patients);
    return line + "  " + std::string(12 - count.size(), ' ') + count + "\n";
}

// Puts LF between lines and none after the last, so the last line tests an unterminated end. A
// line ending in CR gets a CR LF end. join_lines({}) is "".
std::string join_lines(const std::vector<std::string> &lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size()) text += '\n';
    }
    return text;
}

} // namespace

// Each CSV row is compared with what the library says about the same line: one header, then one
// row per input line, in input order.
TEST_F(Ltcgroup, CsvRowsMatchTheLibraryLineForLine) {
    const std::vector<std::string> lines = mixed_lines();
    const std::string input = write_file("in.txt", join_lines(lines));
    // Three threads split the lines into batches that run in parallel; the rows must still come
    // out in line order.
    const run_result r = run("--threads 3 '" + input + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto rows = parse_csv(r.out);
    // One header row plus exactly one row per line, the empty and overlong lines included.
    ASSERT_EQ(rows.size(), lines.size() + 1);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"file", "line", "length", "result", "group", "stage", "field",
                                                 "position", "width", "message", "rule"}));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto &row = rows[i + 1];
        ASSERT_EQ(row.size(), 11u) << "line " << i + 1;
        const expected_row want = library_result(lines[i]);
        // The file column is the path exactly as it was given on the command line.
        EXPECT_EQ(row[0], input);
        EXPECT_EQ(row[1], std::to_string(i + 1));
        // Length is the line's byte count without the LF but with the CR of a CR LF end, so the
        // lone "\r" line has length 1.
        EXPECT_EQ(row[2], std::to_string(lines[i].size())) << "line " << i + 1;
        EXPECT_EQ(row[3], std::to_string(want.result)) << "line " << i + 1;
        EXPECT_EQ(row[4], want.code) << "line " << i + 1;
        EXPECT_EQ(row[6], want.field) << "line " << i + 1;
        // Position is empty for an accepted line and for a negative position; otherwise it is the
        // library's number.
        EXPECT_EQ(row[7], want.result == 1 || want.position < 0 ? "" : std::to_string(want.position));
        EXPECT_EQ(row[9], want.message) << "line " << i + 1;
        EXPECT_EQ(row[10], want.rule) << "line " << i + 1;
    }
    // Independent checks of a few rows: an empty line, a digit mistake.
    const std::string version_message = "오류-[서식버전] 버전과 데이터길이가 일치하지 않습니다. ";
    // The five lines per version come first and the header takes row 0. With N versions, the empty
    // line is therefore row 5N + 1. It is followed by the lone CR, the overlong line and the
    // 5000-byte line.
    const std::size_t empty_row = 5 * std::size(ltc_test::all_versions) + 1;
    EXPECT_EQ(rows[empty_row][3], "-1");
    EXPECT_EQ(rows[empty_row][9], version_message);
    EXPECT_EQ(rows[empty_row + 1][2], "1");  // the CR of an empty CR LF line
    // Stage names the step that rejected the line: "parsing" for malformed digits.
    EXPECT_EQ(rows[3][5], "parsing");
    EXPECT_EQ(rows[3][6], "a9_systolic_bp");
    EXPECT_EQ(rows[3][9], "오류-[A.일반적사항][9.수축기혈압] 001~999 사이 숫자를 입력하시오");
    EXPECT_EQ(rows[3][10], "A.9.sys:digits");
    EXPECT_EQ(rows[4][10], "A.8:range");
    EXPECT_EQ(rows[empty_row][10], "version:length");
    EXPECT_EQ(rows[1][10], "");  // accepted
    // The 5000-byte line reports its full byte count.
    EXPECT_EQ(rows[empty_row + 3][2], "5000");
}

// Input comes through standard input with no file argument, so every object names "standard
// input". There is no header object: one object per line.
TEST_F(Ltcgroup, JsonLinesCarryEveryExplainField) {
    const std::vector<std::string> lines = mixed_lines();
    const std::string input = write_file("in.txt", join_lines(lines));
    // The second argument of run is the path given as standard input.
    const run_result r = run("--format jsonl", input);  // standard input
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = parse_jsonl(r.out);
    ASSERT_EQ(rows.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const nlohmann::json &j = rows[i];
        auto e = std::make_unique<ltc_explanation>();
        e->size = sizeof *e;
        const int result = ltc_explain(lines[i].c_str(), 0, e.get());
        const expected_row want = library_result(lines[i]);
        EXPECT_EQ(j["file"], "standard input");
        EXPECT_EQ(j["line"], i + 1);
        EXPECT_EQ(j["length"], lines[i].size());
        EXPECT_EQ(j["result"], want.result);
        EXPECT_EQ(j["group_code"], want.code);
        EXPECT_EQ(j["layout"], e->layout);
        EXPECT_EQ(j["line_length"], e->line_length);
        // An accepted line has stage "classified", a null message and a classification object. A
        // rejected line has a message, a field and a rule, with a null classification. Which of
        // the two is null tells the cases apart.
        if (result == 1) {
            EXPECT_EQ(j["stage"], "classified");
            EXPECT_TRUE(j["message"].is_null());
            const auto &c = j["classification"];
            ASSERT_TRUE(c.is_object()) << i;
            EXPECT_EQ(c["rule_set"], e->rule_set);
            EXPECT_EQ(c["adl_score"], e->adl_score);
            EXPECT_EQ(c["ulcer_total"], e->ulcer_total);
            EXPECT_EQ(c["skin_care_count"], e->skin_care_count);
            EXPECT_EQ(c["tube_feeding_indicator"], e->tube_feeding_indicator);
            EXPECT_EQ(c["parenteral_nutrition_indicator"], e->parenteral_nutrition_indicator);
            EXPECT_EQ(c["major_category"], e->major_category);
            EXPECT_EQ(c["category1_tier_count"], e->category1_tier_count);
            EXPECT_TRUE(j["rule"].is_null());
            // Six categories. category_rules[k] is given only for a met category; otherwise it is
            // null.
            for (int k = 0; k < 6; ++k) {
                EXPECT_EQ(c["category_met"][k], e->category_met[k]);
                EXPECT_EQ(c["subgroup_code"][k], e->subgroup_code[k]);
                if (e->category_met[k] == 1) {
                    EXPECT_EQ(c["category_rules"][k], e->category_rules[k]) << i;
                } else {
                    EXPECT_TRUE(c["category_rules"][k].is_null()) << i;
                }
            }
        } else {
            EXPECT_EQ(j["message"], want.message);
            EXPECT_EQ(j["field"], want.field);
            EXPECT_EQ(j["rule"], want.rule);
            EXPECT_TRUE(j["classification"].is_null());
        }
        // Without --all-findings there is no findings key at all, not even an empty array.
        EXPECT_FALSE(j.contains("findings"));
    }
}

// Every CP949 line is converted to UTF-8, two lines that have no CP949 form are added, and a BOM
// is put in front. The program must convert the rest and give each unconvertible line a row of its
// own, rather than failing the whole file.
TEST_F(Ltcgroup, Utf8InputIsConvertedAndUnconvertibleLinesAreRowsOfTheirOwn) {
    const std::vector<std::string> lines = mixed_lines();
    std::vector<std::string> utf8_lines;
    for (const std::string &line : lines) utf8_lines.push_back(utf8_from_cp949(line));
    // The inserts land at indexes 2 and 4 of the final vector, since the second insert counts the
    // first. The check below skips exactly those two.
    utf8_lines.insert(utf8_lines.begin() + 2, "091\xff\xfe broken bytes");
    utf8_lines.insert(utf8_lines.begin() + 4, "091 a smile \xf0\x9f\x98\x80 has no CP949 code");
    const std::string input = write_file("in.txt", "\xef\xbb\xbf" + join_lines(utf8_lines));  // with a BOM
    for (const char *format : {"csv", "jsonl"}) {
        const run_result r = run(std::string("--input-encoding utf-8 --format ") + format + " '" + input + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> results, messages, stages;
        if (std::string(format) == "csv") {
            const auto rows = parse_csv(r.out);
            // Starting at 1 skips the header row.
            for (std::size_t i = 1; i < rows.size(); ++i) {
                results.push_back(rows[i][3]);
                stages.push_back(rows[i][5]);
                messages.push_back(rows[i][9]);
            }
        } else {
            for (const auto &j : parse_jsonl(r.out)) {
                results.push_back(std::to_string(j["result"].get<int>()));
                stages.push_back(j["stage"]);
                messages.push_back(j["message"].is_null() ? "" : j["message"].get<std::string>());
            }
        }
        ASSERT_EQ(results.size(), utf8_lines.size()) << format;
        // k walks the original lines and moves on only for convertible rows, which keeps the
        // expected results aligned past the inserted lines.
        std::size_t k = 0;
        for (std::size_t i = 0; i < utf8_lines.size(); ++i) {
            if (i == 2 || i == 4) {
                EXPECT_EQ(results[i], "-1") << format;
                EXPECT_EQ(stages[i], "input") << format;
                // The message of an unconvertible line names UTF-8; the rest of its text is not
                // pinned down.
                EXPECT_NE(messages[i].find("UTF-8"), std::string::npos) << messages[i];
                continue;
            }
            const expected_row want = library_result(lines[k++]);
            EXPECT_EQ(results[i], std::to_string(want.result)) << format << " line " << i + 1;
            EXPECT_EQ(messages[i], want.message) << format << " line " << i + 1;
        }
    }
}

// The same input is run with one thread and with eight, with a summary, and both outputs must be
// the same bytes.
TEST_F(Ltcgroup, SameOutputWithOneAndEightThreads) {
    // Enough lines for many batches, in an order that mixes results.
    const std::vector<std::string> kinds = mixed_lines();
    std::string text;
    // Taking i × 7 modulo the number of kinds scatters accepted, rejected, empty and overlong
    // lines across 30000 lines, enough for many batches. Each line gets its own LF.
    for (int i = 0; i < 30000; ++i) text += kinds[static_cast<std::size_t>(i * 7) % kinds.size()] + "\n";
    const std::string input = write_file("big.txt", text);
    for (const char *format : {"csv", "jsonl"}) {
        const run_result one = run(std::string("--threads 1 --summary --format ") + format + " '" + input + "'");
        const run_result eight = run(std::string("--threads 8 --summary --format ") + format + " '" + input + "'");
        ASSERT_EQ(one.status, 0);
        ASSERT_EQ(eight.status, 0);
        // Byte-for-byte equal output means neither the row order nor the summary totals depend on
        // how lines were split among threads.
        EXPECT_EQ(one.out, eight.out) << format;
        // The match starts at the LF just before the title, so row_part keeps the LF of every row.
        // The count is one per line, plus one for the CSV header.
        const std::size_t summary = one.out.find("\nSummary\n");
        ASSERT_NE(summary, std::string::npos);
        const std::string row_part = one.out.substr(0, summary);
        EXPECT_EQ(std::count(row_part.begin(), row_part.end(), '\n'), 30000 + (std::string(format) == "csv" ? 1 : 0));
    }
}

// Lines of very different sizes, run with one thread and with eight, must keep their line numbers
// and full lengths.
TEST_F(Ltcgroup, LinesOfEveryLengthKeepTheirNumbersAcrossBatches) {
    // Runs of short lines, lines far longer than a batch holds and ordinary
    // lines, so that lines end, and are cut, everywhere within the batches.
    const std::vector<std::string> kinds = mixed_lines();
    std::vector<std::string> lines;
    for (int round = 0; round < 4; ++round) {
        // Every third short line is a lone CR, that is an empty CR LF line; the others are empty.
        // 9000 of them put many line ends into a single batch.
        for (int i = 0; i < 9000; ++i) lines.push_back(i % 3 == 0 ? "\r" : "");
        for (int i = 0; i < 1500; ++i) lines.push_back(kinds[static_cast<std::size_t>(i * 5 + round) % kinds.size()]);
        // (1 << 20) × (round + 1) + 7 bytes of z follow a valid head. Round 0 gives 1048583 bytes
        // and round 3 gives 4194311, so these lines end at a different offset in each round.
        lines.push_back(baseline("091").str() + std::string((std::size_t{1} << 20) * (round + 1) + 7, 'z'));
        // 4095 to 4098 bytes: lengths just around a power of two.
        lines.push_back(std::string(4095 + round, 'y'));
    }
    // 3 << 20 bytes after the head, and no LF after it.
    lines.push_back(baseline("092").str() + std::string(3 << 20, 'z'));  // the last line, without LF
    const std::string input = write_file("in.txt", join_lines(lines));

    // Keyed by the first LTC_MAX_LINE bytes. Repeated lines and multi-megabyte lines each cost one
    // library call, and both thread counts share the results.
    std::map<std::string, expected_row> results;  // by the bytes the library reads
    for (const char *threads : {"1", "8"}) {
        const run_result r = run(std::string("--threads ") + threads + " '" + input + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto rows = parse_csv(r.out);
        ASSERT_EQ(rows.size(), lines.size() + 1) << threads;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto &row = rows[i + 1];
            // ASSERT rather than EXPECT: after the first mismatch the rest would all differ, so
            // the test stops there.
            ASSERT_EQ(row[1], std::to_string(i + 1)) << threads;
            // Length is the whole line's size, megabytes included, while the result must match the
            // library's result for the head alone.
            ASSERT_EQ(row[2], std::to_string(lines[i].size())) << "line " << i + 1;
            const std::string head = lines[i].substr(0, LTC_MAX_LINE);
            auto known = results.find(head);
            if (known == results.end()) known = results.emplace(head, library_result(head)).first;
            ASSERT_EQ(row[3], std::to_string(known->second.result)) << "line " << i + 1;
            ASSERT_EQ(row[9], known->second.message) << "line " << i + 1;
        }
    }
}

// Five accepted lines, three systolic digit failures and two empty lines, counted with --summary
// --no-rows.
TEST_F(Ltcgroup, SummaryCountsGroupsAndRejections) {
    std::vector<std::string> lines;
    for (int i = 0; i < 5; ++i) lines.push_back(baseline("091").str());
    for (int i = 0; i < 3; ++i) lines.push_back(baseline("090").set("a9_systolic_bp", "1.2").str());
    lines.push_back("");
    lines.push_back("");
    // The final LF after the last empty line adds no eleventh line: ten lines, five accepted and
    // five rejected.
    const std::string input = write_file("in.txt", join_lines(lines) + "\n");
    const run_result r = run("--summary --no-rows '" + input + "'");
    ASSERT_EQ(r.status, 0);
    // --no-rows drops the CSV entirely, header included.
    EXPECT_EQ(r.out.find("file,line"), std::string::npos);  // no rows
    EXPECT_NE(r.out.find("lines               10"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("accepted             5"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("rejected             5"), std::string::npos) << r.out;
    const std::string code = library_result(baseline("091").str()).code;
    // The group table shows "(none)" when the library gives no group code.
    EXPECT_NE(r.out.find(fmt_group_line(code.empty() ? "(none)" : code, 5)), std::string::npos) << r.out;
    const std::size_t digits =
        r.out.find("3  A.9.sys:digits           오류-[A.일반적사항][9.수축기혈압] 001~999 사이 숫자를 입력하시오");
    const std::size_t version = r.out.find("2  version:length           오류-[서식버전] 버전과 데이터길이가 일치하지 않습니다.");
    ASSERT_NE(digits, std::string::npos) << r.out;
    ASSERT_NE(version, std::string::npos) << r.out;
    // Rejections are listed by count, highest first: three digit failures come before two version
    // failures.
    EXPECT_LT(digits, version);  // the most frequent first
}

// Two rules with the same message are two rows; equal counts go in the
// order of the ids.
TEST_F(Ltcgroup, TheSummaryCountsRejectionsPerRule) {
    // k2 builds an otherwise valid 091 line with one K.2 byte. '9' breaks its range, 'x' its
    // digits, and both rules give the same message.
    const auto k2 = [](char c) { return baseline("091").set("k2_rehab_days", c).str(); };
    const auto a8 = baseline("091").set("a8_education_level", '9').str();
    // Counts: K.2:range 2, A.8:range 2, K.2:digits 1 and version:length 1 (the empty line). The
    // accepted line is not listed.
    const std::vector<std::string> lines = {k2('9'), a8, k2('x'), "", k2('9'), a8, baseline("091").str()};
    ASSERT_EQ(library_result(k2('9')).rule, "K.2:range");
    ASSERT_EQ(library_result(k2('x')).rule, "K.2:digits");
    const std::string k2_message = library_result(k2('9')).message;
    ASSERT_EQ(library_result(k2('x')).message, k2_message);  // one message, two rules
    const std::string input = write_file("in.txt", join_lines(lines) + "\n");
    // Ties are ordered by rule id as text. At count 2, A.8:range comes before K.2:range; at count
    // 1, K.2:digits comes before version:length. Counts are right-aligned and ids padded to one
    // width.
    const std::string expected_rows = "             2  A.8:range                " + library_result(a8).message + "\n"
                                      "             2  K.2:range                " + k2_message + "\n"
                                      "             1  K.2:digits               " + k2_message + "\n"
                                      "             1  version:length           " + library_result("").message + "\n";
    const std::pair<std::string, std::string> languages[] = {
        {"--lang en", "\nMost frequent rejections, by rule\n         lines  rule                     message\n"},
        {"--lang ko", "\n가장 많이 반려한 규칙\n         줄 수  규칙                     오류 메시지\n"},
    };
    // Only the title and the column names change with the language. Everything after the title, to
    // the end of the output, must be the same rows.
    for (const auto &[option, title] : languages) {
        const run_result r = run(option + " --summary --no-rows '" + input + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::size_t at = r.out.find(title);
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(at + title.size()), expected_rows) << option;
    }
}

namespace {

// Rules of the catalogue as the library gives them.
std::vector<ltc_rule> library_rules() {
    // Sized by ltc_rule_count and filled by index. The value-initialized entries start at zero,
    // with size holding each struct's byte size. An index the library refuses fails the test
    // through EXPECT.
    std::vector<ltc_rule> rules(static_cast<std::size_t>(ltc_rule_count()));
    for (std::size_t i = 0; i < rules.size(); ++i) {
        rules[i].size = sizeof(ltc_rule);
        EXPECT_EQ(ltc_rule_get(static_cast<int32_t>(i), &rules[i]), 1);
    }
    return rules;
}

// versions is a space-separated list of labels. Matching whole tokens keeps "09" from matching
// "091".
bool applies_to(const ltc_rule &r, const std::string &version) {
    std::istringstream in(r.versions);
    for (std::string v; in >> v;)
        if (v == version) return true;
    return false;
}

} // namespace

// The rules subcommand must list the catalogue in CSV, JSON Lines and Markdown, for every version
// and for a single one.
TEST_F(Ltcgroup, RulesListsTheCatalogueInEachFormat) {
    const std::vector<ltc_rule> rules = library_rules();
    ASSERT_GT(rules.size(), 100u);
    struct version_case {
        std::string version;  // "" every rule
        std::size_t count;
    };
    // The first case lists every rule. The others are counted from the catalogue itself, so the
    // test needs no fixed numbers.
    std::vector<version_case> versions = {{"", rules.size()}};
    for (const char *v : {"089", "091", "U"}) {
        const auto n = std::count_if(rules.begin(), rules.end(), [&](const ltc_rule &r) { return applies_to(r, v); });
        versions.push_back({v, static_cast<std::size_t>(n)});
    }
    // versions[2] is 091. Having fewer rules than the catalogue shows that --version filters.
    ASSERT_LT(versions[2].count, rules.size());  // 091 leaves some out
    for (const auto &[version, count] : versions) {
        const std::string option = version.empty() ? "" : " --version " + version;
        // CSV: one row per rule, in the library's order, with its texts.
        const run_result csv = run("rules" + option);
        ASSERT_EQ(csv.status, 0) << csv.err;
        const auto rows = parse_csv(csv.out);
        ASSERT_EQ(rows.size(), count + 1) << option;
        EXPECT_EQ(rows[0], (std::vector<std::string>{"id", "kind", "section", "versions", "items", "labels", "columns",
                                                     "condition", "accepts", "message", "leads_to", "note"}));
        std::size_t k = 0;
        // k walks the catalogue alongside the rows and skips rules of other versions, so each row
        // must be the next matching rule in library order.
        for (std::size_t i = 1; i < rows.size(); ++i, ++k) {
            while (k < rules.size() && !version.empty() && !applies_to(rules[k], version)) ++k;
            ASSERT_LT(k, rules.size());
            EXPECT_EQ(rows[i][0], rules[k].id);
            EXPECT_EQ(rows[i][3], rules[k].versions);
            EXPECT_EQ(rows[i][7], rules[k].condition_utf8) << rules[k].id;
            EXPECT_EQ(rows[i][9], rules[k].message_utf8) << rules[k].id;
            EXPECT_EQ(rows[i][10], rules[k].leads_to_utf8) << rules[k].id;
            if (version.empty()) {
                // Without --version there is no single line layout, so the columns cell is empty.
                EXPECT_EQ(rows[i][6], "");
            }
        }
        // JSON Lines and Markdown: as many rules.
        const run_result jsonl = run("rules --format jsonl" + option);
        ASSERT_EQ(jsonl.status, 0);
        const auto objects = parse_jsonl(jsonl.out);
        ASSERT_EQ(objects.size(), count);
        EXPECT_EQ(objects.front()["id"], rows[1][0]);
        EXPECT_EQ(objects.back()["id"], rows.back()[0]);
        const run_result md = run("rules --format md" + option);
        ASSERT_EQ(md.status, 0);
        EXPECT_EQ(md.out.rfind("# 검사 규칙 목록", 0), 0u) << md.out.substr(0, 200);
        // One line per rule plus six fixed lines.
        EXPECT_EQ(static_cast<std::size_t>(std::count(md.out.begin(), md.out.end(), '\n')), count + 6) << option;
    }
    // A version code that no form has.
    std::string unknown = "000";
    // Tries "000", then "010", "011" and so on, until form_fact_of finds no form. The label is
    // then unknown whatever versions exist.
    for (int n = 0; ltc_test::form_fact_of(unknown) != nullptr; ++n) unknown = "0" + std::to_string(10 + n);
    // An unknown version and an unknown format are both usage errors, with exit status 2.
    EXPECT_EQ(run("rules --version " + unknown).status, 2);
    EXPECT_EQ(run("rules --format html").status, 2);
}

// With --version each item has its 1-based byte columns on that version's
// line: one checked against the layout, one item the layout lacks.
TEST_F(Ltcgroup, RulesGiveEachItemsColumnsOnTheVersionsLine) {
    // Each test case names a version, a rule, the columns expected in CSV and JSON Lines, and, if
    // given, the expected Markdown row.
    struct position_case {
        std::string version, rule, csv_columns, md_row;
    };
    // position is 0-based and 63 here, so the 1-based columns of a 3-byte field are 64~66.
    const int sys = baseline("091").position("a9_systolic_bp");
    ASSERT_EQ(sys, 63);
    // A single-byte item is shown as one number, not a range: "63" is 0-based byte 62. The U case
    // derives its columns from U's own layout, so it holds whatever that layout is.
    const position_case cases[] = {
        {"091", "A.9.sys:digits", "64~66", "| `A.9.sys:digits` | 줄 형식 검사 | A.일반적사항 | A.9 수축기혈압 (a9_systolic_bp) | 64~66 |"},
        {"091", "A.8:range", "63", "| `A.8:range` | 항목 검사 | A.일반적사항 | A.8 교육수준 (a8_education_level) | 63 |"},
        {"U", "A.9.sys:digits",
         std::to_string(baseline("U").position("a9_systolic_bp") + 1) + "~" +
             std::to_string(baseline("U").position("a9_systolic_bp") + 3),
         ""},
    };
    for (const position_case &c : cases) {
        const auto rows = parse_csv(run("rules --version " + c.version).out);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto &r) { return r[0] == c.rule; });
        ASSERT_NE(row, rows.end()) << c.rule;
        EXPECT_EQ((*row)[6], c.csv_columns) << c.version << " " << c.rule;
        const auto objects = parse_jsonl(run("rules --format jsonl --version " + c.version).out);
        const auto object = std::find_if(objects.begin(), objects.end(), [&](const auto &j) { return j["id"] == c.rule; });
        ASSERT_NE(object, objects.end());
        EXPECT_EQ((*object)["items"][0]["columns"], c.csv_columns);
        // The Markdown check runs only where a row is given. The U case checks CSV and JSON Lines
        // only.
        if (!c.md_row.empty()) {
            const std::string md = run("rules --format md --version " + c.version).out;
            EXPECT_NE(md.find("\n" + c.md_row), std::string::npos) << md.substr(0, 1000);
        }
    }
}

// The Korean table, byte for byte: a byte order mark, Korean column names,
// the item's Korean label, 1-based columns, the hint, quoted where it holds
// a comma, CR LF.
TEST_F(Ltcgroup, TheKoreanTableIsExactly) {
    // Six lines in this order: accepted, a digit failure ended by CR LF, a range failure, an order
    // failure, an empty line between two LFs, and a U line with two faults. The table's line
    // numbers 1 to 6 follow this order.
    const std::string accepted = baseline("091").str(), digits = baseline("091").set("a9_systolic_bp", "1.2").str(),
                      range = baseline("090").set("a8_education_level", '9').str(),
                      order = baseline("091").set("a3_admission_date", "20240112").str(),
                      two = baseline("U").set("a0_institution_code", "1234567X").set("a8_education_level", '9').str();
    // The unversioned line has no version code: its items lie 3 bytes earlier.
    const std::string input =
        write_file("in.txt", accepted + "\n" + digits + "\r\n" + range + "\n" + order + "\n\n" + two + "\n");
    // The accepted row's group column must hold a three-byte code.
    const std::string group = library_result(accepted).code;
    ASSERT_EQ(group.size(), 3u);
    const std::string file = input;
    // The header is a UTF-8 BOM, the Korean column names and CR LF. There is no length column.
    const std::string head = "\xef\xbb\xbf파일,줄 번호,결과,분류군,규칙,항목,위치,오류 메시지,도움말,항목 코드\r\n";
    // Each rejected row gives the rule, item label, 1-based columns, message, hint and item code.
    // The order row is quoted because its message and hint both contain commas. The empty line's
    // version:length row names an item but leaves the columns cell empty.
    const std::string common =
        file + ",1,통과," + group + ",,,,,,\r\n" +
        file + ",2,반려,,A.9.sys:digits,A.9 수축기혈압,64~66,오류-[A.일반적사항][9.수축기혈압] 001~999 사이 숫자를 입력하시오," +
        "숫자 3자리여야 합니다 (이 줄: '1.2')" + ",a9_systolic_bp\r\n" +
        file + ",3,반려,,A.8:range,A.8 교육수준,63,오류-[A.일반적사항][8.교육수준] 1~6 사이값을 입력하시오," +
        "1~6 중 하나여야 합니다 (이 줄: '9'). A.5 평가구분이 1일 때 보는 규칙입니다" + ",a8_education_level\r\n" +
        file + ",4,반려,,A.3:order,A.3 입원일,37~44,\"오류-[A.일반적사항] 입원일은 요양개시일,작성일보다 빠르거나 같아야 합니다.\"," +
        "\"다른 항목과 맞지 않습니다: A.3 입원일이 A.4 요양개시일, A.6 작성일보다 늦지 않은 날짜 "
        "(이 줄: A.3 입원일 '20240112', A.4 요양개시일 '20240105', A.6 작성일 '20240110')\"" + ",a3_admission_date\r\n" +
        file + ",5,반려,,version:length,평가표 버전,,오류-[서식버전] 버전과 데이터길이가 일치하지 않습니다. ," +
        "구 서식(서식 버전 없이 시작하는 줄)은 258바이트여야 하는데 이 줄은 0바이트입니다" + ",form_version\r\n";
    // The U line has no version code, so A.0 starts at column 1. Without --all-findings only its
    // first finding becomes a row.
    const std::string first = file + ",6,반려,,A.0:digits,A.0 요양기관기호,1~8,오류-[A.일반적사항][0.요양기관기호] 8자리 숫자를 입력하시오," +
                              "숫자 8자리여야 합니다 (이 줄: '1234567X')" + ",a0_institution_code\r\n";
    // The second finding of the U line: A.8 sits at column 60 instead of 63.
    const std::string second = file + ",6,반려,,A.8:range,A.8 교육수준,60,오류-[A.일반적사항][8.교육수준] 1~6 사이값을 입력하시오," +
                               "1~6 중 하나여야 합니다 (이 줄: '9'). A.5 평가구분이 1일 때 보는 규칙입니다" + ",a8_education_level\r\n";
    struct table_case {
        std::string args, expected;
    };
    // --all-findings adds the U line's second finding as another row with the same line number.
    // --threads 2 must not change the bytes, and --bom on a table that already starts with a BOM
    // must not add a second one.
    const table_case cases[] = {
        {"--format ko-table", head + common + first},
        {"--format ko-table --all-findings --threads 2", head + common + first + second},
        {"--format ko-table --bom", head + common + first},  // one byte order mark, not two
    };
    for (const table_case &c : cases) {
        const run_result r = run(c.args + " '" + input + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected) << c.args;
    }
    // The same table from UTF-8 input, and in either language.
    const std::string utf8 = write_file("utf8.txt", utf8_from_cp949(accepted + "\n" + digits + "\r\n" + range + "\n" +
                                                                    order + "\n\n" + two + "\n"));
    // Every occurrence of the CP949 file's path is replaced with the UTF-8 file's path. at then
    // moves past the inserted text, so the replacement is never searched again.
    std::string from_utf8 = head + common + first;
    for (std::size_t at = 0; (at = from_utf8.find(input, at)) != std::string::npos; at += utf8.size())
        from_utf8.replace(at, input.size(), utf8);
    // Korean environment and UTF-8 input. The table must equal the CP949 run's apart from the file
    // name, so neither the input encoding nor the language changes it.
    EXPECT_EQ(run_in("LANG=ko_KR.UTF-8", "--format ko-table '" + utf8 + "'").out, from_utf8);
}

TEST_F(Ltcgroup, ExitCodesAndErrorMessages) {
    const std::string accepted = write_file("ok.txt", baseline("091").str() + "\n");
    // The trailing blank line is a second, empty line, and it is rejected.
    const std::string rejected = write_file("bad.txt", baseline("091").str() + "\n\n");

    EXPECT_EQ(run("'" + accepted + "'").status, 0);
    EXPECT_EQ(run("--fail-on-reject '" + accepted + "'").status, 0);
    // Rejections alone do not change the exit status. With --fail-on-reject they make it 1.
    EXPECT_EQ(run("'" + rejected + "'").status, 0);
    EXPECT_EQ(run("--fail-on-reject '" + rejected + "'").status, 1);

    struct failing_case {
        std::string args;
        std::string named;  // what the one-line message names
    };
    // The name has spaces, and the message must carry it in full.
    const std::string missing = path("no such file.txt");
    const failing_case cases[] = {
        {"'" + accepted + "' '" + missing + "'", missing},
        {"'" + dir_.string() + "'", dir_.string()},
        {"--no-such-option", "--no-such-option"},
        {"--threads 0", "--threads"},
        {"--format xml", "--format"},
        {"'" + accepted + "' > /dev/full", "standard output"},
        {"-o /dev/full '" + accepted + "'", "/dev/full"},
        {"-o '" + path("missing-dir/out.csv") + "' '" + accepted + "'", "missing-dir/out.csv"},
        {"explain -n 5 '" + accepted + "'", accepted},
        {"explain '" + missing + "'", missing},
    };
    for (const failing_case &c : cases) {
        // A redirection in the arguments replaces the harness's own.
        const std::string err = path("err2");
        // Built without run_in. A case's own "> /dev/full" must stay the only redirection of
        // standard output: the shell applies redirections from left to right, so a later
        // ">/dev/null" would replace it.
        const std::string command = std::string("'") + LTCGROUP_PATH + "' " + c.args + " 2>'" + err + "'" +
                                    (c.args.find("> /dev/full") == std::string::npos ? " >/dev/null" : "");
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        // Every failure here exits with status 2. Its message must start with "ltcgroup: " and
        // name the file, option or stream involved.
        EXPECT_EQ(WEXITSTATUS(status), 2) << c.args;
        const std::string message = read_file(err);
        EXPECT_NE(message.find(c.named), std::string::npos) << c.args << ": " << message;
        EXPECT_EQ(message.rfind("ltcgroup: ", 0), 0u) << message;
    }
    // A missing file is reported before any row is written.
    const run_result r = run("'" + accepted + "' '" + missing + "'");
    // The missing second file is found before any row of the first is written: nothing on standard
    // output and a single line on standard error.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(Ltcgroup, VersionIsTheLibrarysOwn) {
    // --version prints ltc_version() and a LF, and nothing else.
    const run_result r = run("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(ltc_version()) + "\n");
}

// Help, errors and the summary are in Korean for a user whose language is
// Korean: LC_ALL, else LC_MESSAGES, else LANG (the first one set) starting
// with "ko"; --lang chooses whatever the environment says.
TEST_F(Ltcgroup, TheLanguageIsTheUsersUnlessLangChoosesOne) {
    struct language_case {
        std::string environment;
        std::string option;  // before the other arguments
        bool korean;
    };
    // The cases cover the order of precedence. LC_ALL wins over LC_MESSAGES, which wins over LANG.
    // An empty variable is skipped, "C" means English, and "kok" is not Korean though it starts
    // with "ko". --lang, written as "--lang x" or "--lang=x" and given before or after a
    // subcommand, wins over all of them.
    const language_case cases[] = {
        {"", "", false},
        {"LANG=ko_KR.UTF-8", "", true},
        {"LANG=ko_KR.eucKR", "", true},
        {"LANG=ko", "", true},
        {"LANG=en_US.UTF-8", "", false},
        {"LANG=kok_IN.UTF-8", "", false},  // Konkani
        {"LC_MESSAGES=ko_KR.UTF-8 LANG=en_US.UTF-8", "", true},
        {"LC_MESSAGES=C LANG=ko_KR.UTF-8", "", false},
        {"LC_ALL=ko_KR.UTF-8 LC_MESSAGES=C LANG=C", "", true},
        {"LC_ALL=C LANG=ko_KR.UTF-8", "", false},
        {"LC_ALL= LC_MESSAGES= LANG=ko_KR.UTF-8", "", true},  // set but empty: not counted
        {"", "--lang ko", true},
        {"LANG=C", "--lang=ko", true},
        {"LANG=ko_KR.UTF-8", "--lang en", false},
        {"LC_ALL=ko_KR.UTF-8", "--lang=en", false},
        {"LANG=ko_KR.UTF-8", "explain --lang en", false},
        {"LANG=C", "verify --lang ko", true},
    };
    for (const language_case &c : cases) {
        const std::string what = c.environment + " ltcgroup " + c.option;
        // The English and the Korean usage lines are each searched for after a LF, so each must
        // start a line, and exactly one of them must appear.
        const run_result help = run_in(c.environment, c.option + " --help");
        EXPECT_EQ(help.status, 0) << what << ": " << help.err;
        EXPECT_EQ(help.out.find("\nUsage: ltcgroup") != std::string::npos, !c.korean) << what << ":\n" << help.out;
        EXPECT_EQ(help.out.find("\n사용법: ltcgroup") != std::string::npos, c.korean) << what << ":\n" << help.out;

        const run_result error = run_in(c.environment, c.option + " --no-such-option");
        EXPECT_EQ(error.status, 2) << what;
        const std::string hint = c.korean ? "사용법은 'ltcgroup --help'로 볼 수 있습니다.\n"
                                          : "Run 'ltcgroup --help' for usage.\n";
        // A usage error ends with the hint line, in the chosen language.
        EXPECT_TRUE(error.err.ends_with(hint)) << what << ": " << error.err;
    }
    // An unknown language is a usage error, in the user's language.
    const run_result r = run_in("LANG=ko_KR.UTF-8", "--lang fr --help");
    // "fr" is refused even with --help present. The hint follows LANG, since the --lang value
    // itself failed.
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.ends_with("사용법은 'ltcgroup --help'로 볼 수 있습니다.\n")) << r.err;
}

TEST_F(Ltcgroup, KoreanErrorsAreExactly) {
    const std::string one = write_file("one.txt", baseline("091").str() + "\n");
    // A Korean file name, so the message must pass the UTF-8 name through unchanged.
    const std::string missing = path("없는 파일.txt");
    const std::string hint = "사용법은 'ltcgroup --help'로 볼 수 있습니다.\n";
    struct error_case {
        std::string args;
        std::string err;  // standard error, whole
    };
    // Standard error is compared whole. Usage errors end with the hint line and file errors have
    // none. The -o case states that nothing was written.
    const error_case cases[] = {
        {"'" + one + "' '" + missing + "'", "ltcgroup: " + missing + ": 열 수 없습니다 (파일이나 폴더가 없습니다)\n"},
        {"'" + dir_.string() + "'", "ltcgroup: " + dir_.string() + ": 읽을 수 없습니다 (파일이 아니라 폴더입니다)\n"},
        {"explain -n 5 '" + one + "'", "ltcgroup: " + one + ": 5번째 줄이 없습니다\n"},
        {"--bom --format jsonl '" + one + "'", "ltcgroup: --bom은 CSV 출력에만 쓸 수 있습니다\n" + hint},
        {"--no-such-option", "ltcgroup: 알 수 없는 옵션이나 인자입니다: --no-such-option\n" + hint},
        {"-o '" + one + "' '" + one + "'",
         "ltcgroup: 출력 파일이 입력 파일과 같습니다 (" + one + "). 아무것도 쓰지 않았습니다\n"},
    };
    for (const error_case &c : cases) {
        const run_result r = run_in("LANG=ko_KR.UTF-8", c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.err) << c.args;
    }
}

TEST_F(Ltcgroup, TheKoreanSummaryIsExactly) {
    std::vector<std::string> lines;
    for (int i = 0; i < 5; ++i) lines.push_back(baseline("091").str());
    for (int i = 0; i < 3; ++i) lines.push_back(baseline("090").set("a9_systolic_bp", "1.2").str());
    lines.push_back("");
    lines.push_back("");
    const std::string input = write_file("in.txt", join_lines(lines) + "\n");
    const std::string code = library_result(baseline("091").str()).code;
    const std::string digits = library_result(lines[5]).message, version = library_result("").message;
    // Percentages have one decimal: 5 of 10 gives 50.0%. The encoding line names each input and
    // the encoding it was read in.
    const std::string expected = "요약\n"
                                 "  줄 수               10\n"
                                 "  통과                 5   50.0%\n"
                                 "  반려                 5   50.0%\n"
                                 "  인코딩    " + input + ": cp949\n"
                                 "\n"
                                 "분류군별 환자 수\n"
                                 "  분류군         환자 수\n" +
                                 fmt_group_line(code, 5) +
                                 "\n"
                                 "가장 많이 반려한 규칙\n"
                                 "         줄 수  규칙                     오류 메시지\n"
                                 "             3  A.9.sys:digits           " + digits + "\n"
                                 "             2  version:length           " + version + "\n";
    // Two ways to get Korean: --lang with LANG=C, and LC_MESSAGES alone.
    const std::pair<std::string, std::string> hows[] = {{"LANG=C", "--lang ko"}, {"LC_MESSAGES=ko_KR.UTF-8", ""}};
    for (const auto &[environment, option] : hows) {
        const run_result r = run_in(environment, option + " --summary --no-rows '" + input + "'");
        EXPECT_EQ(r.status, 0) << environment << " " << option;
        EXPECT_EQ(r.out, expected) << environment << " " << option;
    }
}

// explain and verify list the options they take, and no other; their exit
// statuses are their own.
TEST_F(Ltcgroup, ASubcommandsHelpListsOnlyItsOwnOptions) {
    // "-o " keeps its space because "--output" contains "-o" but not "-o ".
    const char *const others[] = {"--summary", "--fail-on-reject", "--bom",     "--format", "--output",
                                  "--threads", "--no-rows",        "--no-fsync", "--version", "-o "};
    struct help_case {
        std::string args;
        std::vector<std::string> own;
    };
    const help_case cases[] = {
        {"explain --help", {"--line", "--input-encoding", "--all-findings", "--lang", "--help"}},
        {"verify --help", {"expected", "results", "--lang", "--help"}},
    };
    for (const char *lang : {"en", "ko"}) {
        for (const help_case &c : cases) {
            // Here --lang comes before the subcommand, as a main option.
            const run_result r = run("--lang " + std::string(lang) + " " + c.args);
            EXPECT_EQ(r.status, 0) << lang << " " << c.args;
            for (const std::string &own : c.own)
                EXPECT_NE(r.out.find(own), std::string::npos) << lang << " " << c.args << ": " << own << "\n" << r.out;
            for (const char *other : others)
                EXPECT_EQ(r.out.find(other), std::string::npos) << lang << " " << c.args << ": " << other << "\n" << r.out;
        }
    }
}

// What a person reads follows the language; the rows do not.
TEST_F(Ltcgroup, TheRowsAreTheSameBytesInEitherLanguage) {
    const std::string input = write_file("in.txt", join_lines(mixed_lines()));
    // The option sets vary what the rows hold and how they are framed: finding columns, JSON, the
    // BOM.
    for (const char *options : {"", "--format jsonl", "--all-findings", "--bom", "--format jsonl --all-findings"}) {
        const std::string args = std::string(options) + " '" + input + "'";
        // LANG=C gives the reference output. Three routes to Korean must produce the same bytes on
        // standard output.
        const run_result english = run_in("LANG=C", args);
        ASSERT_EQ(english.status, 0) << options;
        ASSERT_FALSE(english.out.empty());
        const std::pair<std::string, std::string> koreans[] = {
            {"LANG=ko_KR.UTF-8", ""}, {"LC_ALL=ko_KR.UTF-8", ""}, {"LANG=C", "--lang ko"}};
        for (const auto &[environment, option] : koreans) {
            const run_result r = run_in(environment, option + " " + args);
            EXPECT_EQ(r.status, 0) << environment << " " << option << " " << options;
            EXPECT_EQ(r.out, english.out) << environment << " " << option << " " << options;
        }
    }
}

TEST_F(Ltcgroup, ExplainShowsTheFailingFieldAndItsPosition) {
    const ltc_test::test_line bad = baseline("091").set("a9_systolic_bp", "1.2");
    const std::string input = write_file("in.txt", baseline("091").str() + "\r\n" + bad.str() + "\r\n");
    const run_result r = run("explain --line 2 '" + input + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("오류-[A.일반적사항][9.수축기혈압] 001~999 사이 숫자를 입력하시오"), std::string::npos);
    // Labels are padded to one width so the values line up, and the Rule and Hint lines come right
    // after each other.
    EXPECT_NE(r.out.find("\nRule           A.9.sys:digits\nHint           숫자 3자리여야 합니다 (이 줄: '1.2')\n"),
              std::string::npos)
        << r.out;
    // The byte value is position() as the library reports it, followed by the field's width in
    // bytes.
    EXPECT_NE(r.out.find("a9_systolic_bp at byte " + std::to_string(bad.position("a9_systolic_bp")) + ", 3 bytes wide"),
              std::string::npos)
        << r.out;
    // The decoded form: the failing row is marked, the others are not.
    std::istringstream rows(r.out);
    std::string row;
    int marked = 0;
    // Rows of the decoded field table that start with ">>" are marked. Exactly one is marked, the
    // failing field with its value quoted, and unmarked rows such as the patient name still
    // appear.
    while (std::getline(rows, row)) {
        if (row.rfind(">>", 0) == 0) {
            ++marked;
            EXPECT_NE(row.find("a9_systolic_bp"), std::string::npos);
            EXPECT_NE(row.find("\"1.2\""), std::string::npos);
        }
    }
    EXPECT_EQ(marked, 1);
    EXPECT_NE(r.out.find("a1_patient_name"), std::string::npos);
}

TEST_F(Ltcgroup, ExplainShowsTheRulesThatDecidedAnAcceptedLine) {
    for (const char *v : {"089", "090", "091", "013", "U"}) {
        const std::string line = baseline(v).str();
        const std::string input = write_file("in.txt", line + "\n");
        const run_result r = run("explain '" + input + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        auto e = std::make_unique<ltc_explanation>();
        e->size = sizeof *e;
        // Each baseline must be accepted by the library, so the classification fields of the
        // explanation are filled.
        ASSERT_EQ(ltc_explain(line.c_str(), 0, e.get()), 1);
        EXPECT_NE(r.out.find("accepted"), std::string::npos);
        EXPECT_NE(r.out.find("Rule set       " + std::to_string(e->rule_set)), std::string::npos) << r.out;
        int met = 0;
        // For each met category, one line names the subgroup code and the rule id, the same text
        // the library gives.
        for (int k = 0; k < 6; ++k) {
            if (e->category_met[k] == 1) {
                ++met;
                EXPECT_NE(r.out.find(std::string("met by rule ") + e->subgroup_code[k] + " (id " + e->category_rules[k] +
                                     ")\n"),
                          std::string::npos)
                    << r.out;
            }
        }
        EXPECT_EQ(static_cast<int>(std::count(r.out.begin(), r.out.end(), '\n')) > 10, true);
        // "met by rule" appears only when some category is met.
        EXPECT_EQ(static_cast<int>(std::string::npos != r.out.find("met by rule")), met > 0 ? 1 : 0);
        // An empty group_code is shown as "none".
        EXPECT_NE(r.out.find(std::string("Group          ") + (e->group_code[0] ? e->group_code : "none")),
                  std::string::npos)
            << r.out;
    }
}

TEST_F(Ltcgroup, AllFindingsGiveOneRowPerFinding) {
    // The first line has three faults, the second none, the third two, and the fourth is empty.
    // The final LF adds no fifth line.
    const std::vector<std::string> lines = {
        baseline("091").set("a0_institution_code", "1234567X").set("a8_education_level", '9').set("a10a_smoking", '5').str(),
        baseline("091").str(),
        baseline("091").set("a9_systolic_bp", "1.2").set("a8_education_level", '9').str(),
        "",
    };
    const std::string input = write_file("in.txt", join_lines(lines) + "\n");

    const run_result csv = run("--all-findings '" + input + "'");
    ASSERT_EQ(csv.status, 0) << csv.err;
    const auto rows = parse_csv(csv.out);
    ASSERT_FALSE(rows.empty());
    // --all-findings inserts a finding column at index 6, so field, message and rule move one
    // place right, to 7, 10 and 11.
    EXPECT_EQ(rows[0][6], "finding");
    // next walks the CSV rows across lines. A rejected line takes finding_count rows; an accepted
    // one takes one row.
    std::size_t next = 1;
    const run_result jsonl = run("--all-findings --format jsonl '" + input + "'");
    const auto objects = parse_jsonl(jsonl.out);
    ASSERT_EQ(objects.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto e = std::make_unique<ltc_explanation>();
        e->size = sizeof *e;
        const int result = ltc_explain(lines[i].c_str(), LTC_EXPLAIN_ALL_FINDINGS, e.get());
        const std::size_t expected_rows = result == 1 ? 1 : static_cast<std::size_t>(e->finding_count);
        const auto &findings = objects[i]["findings"];
        // JSON Lines keep one object per line, with a findings array, unlike the CSV's one row per
        // finding.
        ASSERT_EQ(findings.size(), static_cast<std::size_t>(e->finding_count));
        for (std::size_t k = 0; k < expected_rows; ++k, ++next) {
            ASSERT_LT(next, rows.size());
            const auto &row = rows[next];
            EXPECT_EQ(row[1], std::to_string(i + 1));  // the line number repeats
            EXPECT_EQ(row[3], std::to_string(result));
            if (result == 1) {
                // The finding cell of an accepted line is empty.
                EXPECT_EQ(row[6], "");
                continue;
            }
            // Findings are numbered from 1 within their line.
            EXPECT_EQ(row[6], std::to_string(k + 1));
            EXPECT_EQ(row[7], e->findings[k].field_name);
            EXPECT_EQ(row[10], e->findings[k].message_utf8);
            EXPECT_EQ(row[11], e->finding_rules[k]);
            EXPECT_EQ(findings[k]["message"], e->findings[k].message_utf8);
            EXPECT_EQ(findings[k]["field"], e->findings[k].field_name);
            EXPECT_EQ(findings[k]["rule"], e->finding_rules[k]);
        }
        if (result == -1) {
            // The first finding row of a rejected line carries the message the plain run reports,
            // so --all-findings adds rows without changing the first.
            EXPECT_EQ(rows[next - expected_rows][10], library_result(lines[i]).message);
        }
    }
    // Every CSV row was matched, and none is left over.
    EXPECT_EQ(next, rows.size());

    const run_result explained = run("explain --all-findings '" + input + "'");
    ASSERT_EQ(explained.status, 0);
    EXPECT_NE(explained.out.find("All findings"), std::string::npos) << explained.out;
    // Each finding of the first line with its rule id.
    auto first = std::make_unique<ltc_explanation>();
    first->size = sizeof *first;
    ASSERT_EQ(ltc_explain(lines[0].c_str(), LTC_EXPLAIN_ALL_FINDINGS, first.get()), -1);
    ASSERT_EQ(first->finding_count, 3);
    EXPECT_EQ(std::string(first->finding_rules[0]), "A.0:digits");
    // explain numbers the findings "1. rule ", "2. rule " and so on.
    for (int k = 0; k < first->finding_count; ++k)
        EXPECT_NE(explained.out.find(std::to_string(k + 1) + ". " + first->finding_rules[k] + " "), std::string::npos)
            << first->finding_rules[k] << explained.out;
}

namespace {

// Names of the files in a folder other than the harness's own.
std::vector<std::string> files_in(const fs::path &dir) {
    // Sorted, so lists taken before and after a run compare whatever order the directory gives.
    // Subfolders appear by name only, and their contents are not listed. The harness's stdout and
    // stderr are left out because every run rewrites them.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name != "stdout" && name != "stderr") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(Ltcgroup, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
    const std::string text = baseline("091").str() + "\n" + baseline("090").str() + "\n";
    const std::string input = write_file("a.txt", text);
    // Three more names for the same file: a symbolic link, a hard link and, through the folder
    // sub, a path with "..".
    fs::create_symlink(input, path("link.txt"));
    fs::create_hard_link(input, path("hard.txt"));
    fs::create_directory(path("sub"));
    struct refused_case {
        std::string args, stdin_path, named_output, named_input;
    };
    // Each case names the output one way and the input another, and the program must see that they
    // are the same file. Standard input counts as an input when it is that file.
    const refused_case cases[] = {
        {"-o '" + input + "' '" + input + "'", "/dev/null", input, input},
        {"-o '" + path("sub/../a.txt") + "' '" + input + "'", "/dev/null", "sub/../a.txt", input},
        {"-o '" + path("link.txt") + "' '" + input + "'", "/dev/null", "link.txt", input},
        {"-o '" + input + "' '" + path("link.txt") + "'", "/dev/null", input, "link.txt"},
        {"-o '" + path("hard.txt") + "' '" + input + "'", "/dev/null", "hard.txt", input},
        {"-o '" + input + "' -", input, input, "standard input"},
        {"--format jsonl -o '" + input + "'", input, input, "standard input"},
        {"--summary --all-findings '" + path("hard.txt") + "' -o '" + input + "'", "/dev/null", input, "hard.txt"},
    };
    const std::vector<std::string> before = files_in(dir_);
    for (const refused_case &c : cases) {
        const run_result r = run(c.args, c.stdin_path);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        // One line of error, naming the output and the input as they were given.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.named_output), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.named_input), std::string::npos) << r.err;
        EXPECT_EQ(read_file(input), text) << c.args;
        // No temporary or other file may appear, since the refusal comes before anything is
        // created.
        EXPECT_EQ(files_in(dir_), before) << c.args;
    }
    // Rows appended to standard output that is an input.
    const std::string command = std::string("'") + LTCGROUP_PATH + "' '" + input + "' >>'" + input + "' 2>/dev/null";
    // With >> the shell opens the input for appending before the program starts, and does not
    // truncate it. The program must see that its standard output is one of its inputs, and exit 2
    // with the text unchanged.
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
    EXPECT_EQ(read_file(input), text);
}

TEST_F(Ltcgroup, AnExistingOutputChangesOnlyWhenTheRunSucceeds) {
    const std::string input = write_file("in.txt", baseline("091").str() + "\n" + baseline("013").str() + "\n");
    const std::string previous = "rows of an earlier run\n";
    const std::string output = write_file("prev.csv", previous);
    // An unusual mode, 0640, so a replacement that keeps the mode can be told apart from one that
    // uses defaults.
    fs::permissions(output, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::vector<std::string> before = files_in(dir_);

    // Failing runs: a missing input, an input that fails once rows were
    // written (this process's memory at address 0), a usage error.
    const std::string failing[] = {
        "-o '" + output + "' '" + input + "' '" + path("missing.txt") + "'",
        "-o '" + output + "' '" + input + "' /proc/self/mem",
        "--all-findings --format jsonl -o '" + output + "' '" + input + "' /proc/self/mem",
        "--summary --no-rows -o '" + output + "' '" + input + "'",
        "--format xml -o '" + output + "' '" + input + "'",
    };
    // Each failing run exits 2, leaves the old content and adds no file.
    for (const std::string &args : failing) {
        const run_result r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(read_file(output), previous) << args;
        EXPECT_EQ(files_in(dir_), before) << args;
    }

    // A successful run replaces it, with the same mode.
    const run_result stdout_rows = run("'" + input + "'");
    // Reference rows come from standard output, to compare with what -o writes.
    const run_result r = run("-o '" + output + "' '" + input + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(output), stdout_rows.out);
    // perms::all masks off the file type bits, so only permission bits are compared.
    EXPECT_EQ(fs::status(output).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(files_in(dir_), before);

    // Through a symbolic link: the link stays, the file it names is replaced.
    fs::create_symlink(output, path("link.csv"));
    // Restores the old content, so the replacement made through the link can be seen.
    write_file("prev.csv", previous);
    ASSERT_EQ(run("-o '" + path("link.csv") + "' '" + input + "'").status, 0);
    EXPECT_TRUE(fs::is_symlink(path("link.csv")));
    EXPECT_EQ(read_file(output), stdout_rows.out);

    // A new file gets the mode a plain create gives.
    ASSERT_EQ(run("-o '" + path("new.csv") + "' '" + input + "'").status, 0);
    // The umask can only be read by setting it, so the old mask is put back at once. A plain
    // create asks for 0666 and the mask removes bits: a mask of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<unsigned>(fs::status(path("new.csv")).permissions() & fs::perms::all), 0666u & ~mask);
}

namespace {

// Waits at most about ten seconds for the child, then kills it: a run that
// hangs fails the test instead of stopping the suite.
bool wait_bounded(pid_t child, int &status) {
    // 1000 polls 10 ms apart, about ten seconds in all. With WNOHANG, waitpid returns 0 while the
    // child runs, and a negative result, such as no such child, ends the wait at once. After the
    // timeout, the kill and a blocking wait reap the child, so no zombie is left and status holds
    // the killed state.
    for (int i = 0; i < 1000; ++i) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) return true;
        if (done < 0) return false;
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

// Signals whose default action ends a process. The interrupted-run test sends each one and expects
// the run to die by that same signal, with the output left untouched.
constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM};

// ltcgroup -o OUTPUT reading standard input from a FIFO that this process
// keeps open, so that the run goes on until the test ends its input.  The
// signal `ignored` is ignored in the child, as nohup or a shell's background
// job leave it; every other one has its default action.
class fifo_run {
public:
    // A failed mkfifo or open leaves child_ at -1. started() then reports false, and the
    // destructor neither kills nor waits.
    fifo_run(const std::string &fifo, const std::string &output, int ignored = 0) : fifo_(fifo) {
        if (::mkfifo(fifo.c_str(), 0600) != 0) return;
        // Keeps the pipe open, so the input never ends; no write blocks.
        feed_ = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        // On Linux a FIFO opened for both reading and writing returns at once, even with no other
        // reader. With O_NONBLOCK a full pipe gives EAGAIN instead of blocking, and feed waits
        // with poll.
        if (feed_ < 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            // The child starts from an empty signal mask. fork copies the parent's mask, and exec
            // keeps it, so a blocked signal would stay pending instead of reaching the program.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            // exec keeps ignored signals ignored and resets handled ones to their default, so
            // these settings decide what the program starts with.
            for (const int sig : cleanup_signals) std::signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
            // The read-only open does not block, because feed_ already holds a write side. The
            // child then closes its copy of feed_; otherwise it would hold a write end itself, and
            // end_input could never bring end of file.
            const int in = ::open(fifo.c_str(), O_RDONLY);
            ::dup2(in, STDIN_FILENO);
            ::close(feed_);
            ::execl(LTCGROUP_PATH, "ltcgroup", "-o", output.c_str(), "-", static_cast<char *>(nullptr));
            ::_exit(127);
        }
    }
    // Kills and reaps a child that wait did not reap, then unlinks the FIFO so the next case can
    // create one at the same path.
    ~fifo_run() {
        if (feed_ >= 0) ::close(feed_);
        if (child_ > 0 && !reaped_) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        ::unlink(fifo_.c_str());
    }
    bool started() const { return child_ > 0; }
    pid_t pid() const { return child_; }
    // False when the pipe stays full for ten seconds: the run stopped reading.
    bool feed(const std::string &line, int times) const {
        // The whole text is built first. Each write may be partial, so done tracks progress. A
        // poll that finds no room within 10 s, or a write error other than EAGAIN, gives false.
        std::string text;
        for (int i = 0; i < times; ++i) text += line;
        for (std::size_t done = 0; done < text.size();) {
            pollfd room{feed_, POLLOUT, 0};
            if (::poll(&room, 1, 10000) != 1) return false;
            const ssize_t n = ::write(feed_, text.data() + done, text.size() - done);
            if (n < 0 && errno != EAGAIN) return false;
            if (n > 0) done += static_cast<std::size_t>(n);
        }
        return true;
    }
    // Closing the only write end lets the child read to end of file once the pipe is drained.
    // Setting feed_ to -1 keeps the destructor from closing it again.
    void end_input() {
        ::close(feed_);
        feed_ = -1;
    }
    // reaped_ records a successful wait, so the destructor leaves the child alone.
    bool wait(int &status) {
        reaped_ = wait_bounded(child_, status);
        return reaped_;
    }

private:
    std::string fifo_;
    // The write end held by this process: -1 once closed, or when opening failed.
    int feed_ = -1;
    // -1 until fork succeeds, 0 never stored here.
    pid_t child_ = -1;
    // True once wait has collected the child's status.
    bool reaped_ = false;
};

// Whether a temporary file for `name` exists in the folder: the run has
// started writing.  Waits for it up to about ten seconds.
bool temporary_appears(const fs::path &dir, const std::string &name) {
    // Looks for a name that starts with a dot, the output's name and ".ltcgroup-", such as
    // ".prev.csv.ltcgroup-..." for prev.csv. The folder is scanned every 10 ms, up to 1000 times.
    for (int i = 0; i < 1000; ++i) {
        for (const auto &entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().rfind("." + name + ".ltcgroup-", 0) == 0) return true;
        ::usleep(10000);
    }
    return false;
}

} // namespace

TEST_F(Ltcgroup, AnInterruptedRunLeavesTheOutputAsItWas) {
    const std::string previous = "rows of an earlier run\n";
    const std::string line = baseline("091").str() + "\n";
    for (const int sig : cleanup_signals) {
        // A fresh prev.csv for each signal, since each round checks that it is unchanged.
        const std::string output = write_file("prev.csv", previous);
        int status = 0;
        {
            // The block ends fifo_run before the checks, so the FIFO is already unlinked when
            // files_in expects prev.csv alone.
            fifo_run run(path("fifo"), output);
            ASSERT_TRUE(run.started());
            // 1000 lines give the run rows to write, so it creates its temporary file before the
            // signal arrives.
            ASSERT_TRUE(run.feed(line, 1000));
            EXPECT_TRUE(temporary_appears(dir_, "prev.csv")) << strsignal(sig);
            ::kill(run.pid(), sig);
            ASSERT_TRUE(run.wait(status)) << strsignal(sig);
        }
        // The run must die by the signal it received, not exit with a code, so its parent sees
        // that same signal.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig) << ": " << status;
        EXPECT_EQ(read_file(output), previous) << strsignal(sig);
        // Neither a temporary file nor the FIFO remains.
        EXPECT_EQ(files_in(dir_), (std::vector<std::string>{"prev.csv"})) << strsignal(sig);
    }
}

TEST_F(Ltcgroup, ASignalIgnoredAtTheStartStaysIgnored) {
    // nohup ignores SIGHUP, a shell's background job SIGINT: the run goes on.
    const std::string previous = "rows of an earlier run\n";
    const std::string line = baseline("091").str() + "\n";
    // The row that a one-line file gives, with its line number set to 2000: the last of the 2000
    // identical lines fed below.
    std::vector<std::string> last_row = parse_csv(run("-", write_file("in.txt", line)).out).at(1);
    last_row[1] = "2000";
    for (const int sig : {SIGHUP, SIGINT}) {
        const std::string output = write_file("prev.csv", previous);
        int status = 0;
        {
            // sig is ignored in the child from the start, and the program must leave it ignored.
            fifo_run run(path("fifo"), output, sig);
            ASSERT_TRUE(run.started());
            ASSERT_TRUE(run.feed(line, 1000));
            EXPECT_TRUE(temporary_appears(dir_, "prev.csv")) << strsignal(sig);
            ::kill(run.pid(), sig);
            // 1000 more lines after the signal: the run must still be reading.
            ASSERT_TRUE(run.feed(line, 1000));
            run.end_input();
            ASSERT_TRUE(run.wait(status)) << strsignal(sig);
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << strsignal(sig) << ": " << status;
        const auto written = parse_csv(read_file(output));
        // A header plus 2000 rows, so no line was lost around the signal.
        ASSERT_EQ(written.size(), 2001u) << strsignal(sig);
        EXPECT_EQ(written[2000], last_row) << strsignal(sig);
        // in.txt remains from the reference run, and no temporary file is left.
        EXPECT_EQ(files_in(dir_), (std::vector<std::string>{"in.txt", "prev.csv"})) << strsignal(sig);
    }
}

TEST_F(Ltcgroup, ASummaryThatCannotBeWrittenLeavesTheOutputAsItWas) {
    const std::string input = write_file("in.txt", baseline("091").str() + "\n" + baseline("013").str() + "\n");
    const std::string previous = "rows of an earlier run\n";
    const std::string output = write_file("prev.csv", previous);
    const std::vector<std::string> before = files_in(dir_);
    // With -o the rows go to the file, while the summary goes to standard output, here /dev/full,
    // where every write fails.
    for (const std::string options : {"--summary", "--summary --format jsonl --all-findings"}) {
        const std::string command = std::string("'") + LTCGROUP_PATH + "' " + options + " -o '" + output + "' '" +
                                    input + "' >/dev/full 2>'" + path("stderr") + "'";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << options << ": " << status;
        EXPECT_NE(read_file(path("stderr")).find("standard output"), std::string::npos) << options;
        // The summary's failed write stops the replacement: the old file stays and no temporary
        // file is left.
        EXPECT_EQ(read_file(output), previous) << options;
        EXPECT_EQ(files_in(dir_), before) << options;
    }
}

namespace {

// Runs a shell command as the user `nobody` (group nogroup, no other
// groups), standard output and error to the files given.  -1 when this
// process cannot change its ids.
int run_as_nobody(const std::string &command, const std::string &out, const std::string &err) {
    // Needs root, since only root can switch to another user. Without root, or without a nobody
    // entry, the result is -1 and no child is made.
    const passwd *nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        // The stream files are opened before the ids change.
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || e < 0 || ::dup2(o, STDOUT_FILENO) < 0 || ::dup2(e, STDERR_FILENO) < 0) ::_exit(126);
        // Supplementary groups are dropped first, then the group, then the user. Once the user id
        // is no longer root, the process could not change its group.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(126);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    // Also -1 when fork fails, when the run lasts past about ten seconds, or when it dies by a
    // signal. Otherwise the shell's exit status is returned, which is 126 when switching ids or
    // opening the stream files failed and 127 when the shell could not start.
    if (child < 0 || !wait_bounded(child, status) || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST_F(Ltcgroup, ReplacingAFileKeepsItsProtections) {
    const std::string input = write_file("in.txt", baseline("091").str() + "\n" + baseline("013").str() + "\n");
    // The rows on standard output are what every successful replacement must hold.
    const std::string rows = run("'" + input + "'").out;
    const std::string previous = "rows of an earlier run\n";
    const passwd *nobody = ::getpwnam("nobody");
    const bool as_root = ::geteuid() == 0 && nobody != nullptr;
    // Without root the other ids are 0, but every case that uses them is skipped.
    const uid_t other_uid = as_root ? nobody->pw_uid : 0;
    const gid_t other_gid = as_root ? nobody->pw_gid : 0;
    // make writes the old text and sets the mode exactly, since chmod, unlike a create, is not
    // affected by the umask.
    const auto make = [&](const std::string &name, mode_t mode) {
        const std::string p = write_file(name, previous);
        EXPECT_EQ(::chmod(p.c_str(), mode), 0);
        return p;
    };
    const auto give = [&](const std::string &p) { EXPECT_EQ(::chown(p.c_str(), other_uid, other_gid), 0); };
    // A failed stat leaves the zeroed struct, so a missing file shows mode 0 and fails the mode
    // checks.
    const auto status_of = [](const std::string &p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st;
    };

    struct protection_case {
        const char *what;
        bool needs_root;                         // another owner, or run as nobody
        bool as_nobody;
        // Runs before the program and returns the -o argument. Several cases create links or
        // folders here first.
        std::function<std::string()> setup;      // returns the -o argument
        int status;
        std::function<void(const std::string &)> check;
    };
    const protection_case cases[] = {
        {"read-only file, root may write it", false, false, [&] { return make("ro.csv", 0444); }, 0,
         [&](const std::string &o) {
             EXPECT_EQ(read_file(o), rows);
             // Root could write the 0444 file: it is replaced and keeps 0444.
             EXPECT_EQ(status_of(o).st_mode & 07777, 0444u);
         }},
        {"owner and group kept", true, false,
         [&] {
             const std::string o = make("theirs.csv", 0640);
             give(o);
             return o;
         },
         0,
         [&](const std::string &o) {
             EXPECT_EQ(read_file(o), rows);
             EXPECT_EQ(status_of(o).st_uid, other_uid);
             EXPECT_EQ(status_of(o).st_gid, other_gid);
             EXPECT_EQ(status_of(o).st_mode & 07777, 0640u);
         }},
        {"set-user-id, set-group-id and sticky dropped", false, false, [&] { return make("setid.csv", 07755); }, 0,
         [&](const std::string &o) {
             EXPECT_EQ(read_file(o), rows);
             // The set-user-id, set-group-id and sticky bits are dropped and the rest are kept, so
             // 07755 becomes 0755.
             EXPECT_EQ(status_of(o).st_mode & 07777, 0755u);
         }},
        {"link to a file not there yet", false, false,
         [&] {
             fs::create_symlink("made.csv", path("dangling.csv"));
             return path("dangling.csv");
         },
         0,
         [&](const std::string &o) {
             EXPECT_TRUE(fs::is_symlink(o));
             EXPECT_EQ(read_file(path("made.csv")), rows);
         }},
        {"links to links to a file not there yet, in another folder", false, false,
         [&] {
             fs::create_directory(path("sub"));
             // inner's relative target is resolved from sub, which gives sub/made.csv. outer is an
             // absolute link to inner.
             fs::create_symlink("../sub/made.csv", path("sub/inner.csv"));
             fs::create_symlink(path("sub/inner.csv"), path("outer.csv"));
             return path("outer.csv");
         },
         0,
         [&](const std::string &o) {
             EXPECT_TRUE(fs::is_symlink(o));
             EXPECT_TRUE(fs::is_symlink(path("sub/inner.csv")));
             EXPECT_EQ(read_file(path("sub/made.csv")), rows);
         }},
        {"loop of links", false, false,
         [&] {
             fs::create_symlink("b.csv", path("a.csv"));
             fs::create_symlink("a.csv", path("b.csv"));
             return path("a.csv");
         },
         2,
         [&](const std::string &o) {
             // A loop of links has no final file: exit 2, and both links remain.
             EXPECT_TRUE(fs::is_symlink(o));
             EXPECT_TRUE(fs::is_symlink(path("b.csv")));
         }},
        {"hard links: every name gets the rows", false, false,
         [&] {
             const std::string o = make("one.csv", 0640);
             fs::create_hard_link(o, path("two.csv"));
             return o;
         },
         0,
         [&](const std::string &o) {
             EXPECT_EQ(read_file(o), rows);
             EXPECT_EQ(read_file(path("two.csv")), rows);
             // Both names share one inode, so the file was written in place. Had a new file been
             // renamed over one.csv, two.csv would have kept the old text.
             EXPECT_EQ(status_of(o).st_ino, status_of(path("two.csv")).st_ino);
             EXPECT_EQ(status_of(o).st_mode & 07777, 0640u);
         }},
        {"read-only file of the user", true, true,
         [&] {
             const std::string o = make("mine.csv", 0444);
             give(o);
             return o;
         },
         2, [&](const std::string &o) { EXPECT_EQ(read_file(o), previous); }},
        {"another user's file the user may not write", true, true, [&] { return make("roots.csv", 0644); }, 2,
         [&](const std::string &o) { EXPECT_EQ(read_file(o), previous); }},
        {"another user's file the user may write: written in place", true, true,
         [&] { return make("shared.csv", 0666); }, 0,
         [&](const std::string &o) {
             EXPECT_EQ(read_file(o), rows);
             // Written in place by nobody: the file stays root's, with mode 0666.
             EXPECT_EQ(status_of(o).st_uid, 0u);
             EXPECT_EQ(status_of(o).st_mode & 07777, 0666u);
         }},
    };
    // mkdtemp made dir_ with mode 0700. 0777 lets nobody create the temporary file next to the
    // output.
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);  // nobody writes the temporary file there
    for (const protection_case &c : cases) {
        // Cases that need another owner or the nobody user are reported as skipped on standard
        // output rather than failed.
        if (c.needs_root && !as_root) {
            std::cout << "skipped: " << c.what << " (needs root and a user 'nobody')\n";
            continue;
        }
        const std::string output = c.setup();
        const std::string args = "-o '" + output + "' '" + input + "'";
        int status = 0;
        if (c.as_nobody) {
            // The shell's > on the same file, as the same user, decides alike.
            const int shell = run_as_nobody(": >>'" + output + "'", path("stdout"), path("stderr"));
            // ": >>" opens the file for appending without changing it, as the same user. Its
            // outcome is the shell's answer to whether this user may write the file, and the
            // program's outcome must agree with it.
            status = run_as_nobody(std::string("'") + LTCGROUP_PATH + "' " + args, path("stdout"), path("stderr"));
            ASSERT_NE(status, -1) << c.what;
            EXPECT_EQ(status == 0, shell == 0) << c.what;
            if (status == 2) {
                // A refusal must show the system's text for EACCES, as strerror gives it.
                EXPECT_NE(read_file(path("stderr")).find(std::strerror(EACCES)), std::string::npos) << c.what;
            }
        } else {
            status = run(args).status;
        }
        EXPECT_EQ(status, c.status) << c.what << ": " << read_file(path("stderr"));
        c.check(output);
        // No ".ltcgroup-" temporary file may remain after any case, refused ones included.
        for (const std::string &name : files_in(dir_))
            EXPECT_EQ(name.find(".ltcgroup-"), std::string::npos) << c.what << ": " << name;
    }
}

TEST_F(Ltcgroup, ManyMoreInputsThanOpenFilesAllowed) {
    // 1100 inputs against a limit of 256 open descriptors, so the program cannot hold every input
    // open at once.
    constexpr int count = 1100;
    std::string args;
    for (int i = 0; i < count; ++i) {
        const std::string name = "in" + std::to_string(i) + ".txt";
        // Odd-numbered files hold an accepted 091 line and even-numbered ones a rejected 089 line.
        // Every third file has no final LF.
        write_file(name, (i % 2 ? baseline("091").str() : baseline("089").set("a9_systolic_bp", "1.2").str()) +
                             (i % 3 ? "\n" : ""));
        args += " " + name;
    }
    // Working inside dir_ lets bare names serve as arguments, and the file column shows them
    // unchanged.
    fs::current_path(dir_);
    // ulimit in the same shell lowers the limit for the program that shell starts.
    const std::string command =
        std::string("ulimit -n 256 && '") + LTCGROUP_PATH + "' --threads 4" + args + " >out.csv 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(path("err.txt"));
    const auto rows = parse_csv(read_file(path("out.csv")));
    ASSERT_EQ(rows.size(), count + 1u);
    const expected_row accepted = library_result(baseline("091").str());
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(rows[i + 1][0], "in" + std::to_string(i) + ".txt");
        EXPECT_EQ(rows[i + 1][1], "1");
        EXPECT_EQ(rows[i + 1][3], i % 2 ? "1" : "-1");
        if (i % 2) {
            EXPECT_EQ(rows[i + 1][4], accepted.code);
        }
    }
    // A missing one among them still fails before any row.
    const std::string missing = std::string("ulimit -n 256 && '") + LTCGROUP_PATH + "'" + args +
                                " no-such.txt >out.csv 2>err.txt";
    const int missing_status = std::system(missing.c_str());
    EXPECT_TRUE(WIFEXITED(missing_status) && WEXITSTATUS(missing_status) == 2);
    // The shell truncates out.csv before the program runs, and the missing name is found before
    // any row is written, so the file stays empty.
    EXPECT_EQ(read_file(path("out.csv")), "");
    EXPECT_NE(read_file(path("err.txt")).find("no-such.txt"), std::string::npos);
    // Back to /, so the folder can be removed and later tests do not resolve paths from it.
    fs::current_path("/");
}

TEST_F(Ltcgroup, ByteOrderMarkStartsTheCsvOnlyWhenAskedFor) {
    const std::string input = write_file("in.txt", baseline("091").set_name("a1_patient_name", "홍길동").str() + "\n");
    const run_result plain = run("'" + input + "'");
    const run_result marked = run("--bom '" + input + "'");
    ASSERT_EQ(marked.status, 0) << marked.err;
    // --bom adds the three BOM bytes at the front and changes nothing else.
    EXPECT_EQ(marked.out, "\xef\xbb\xbf" + plain.out);
    const std::string output = path("out.csv");
    ASSERT_EQ(run("--bom --all-findings -o '" + output + "' '" + input + "'").status, 0);
    // The BOM comes before the header, which includes the finding column from --all-findings. This
    // holds for an -o file too.
    EXPECT_EQ(read_file(output).rfind("\xef\xbb\xbf" "file,line,length,result,group,stage,finding,", 0), 0u);
    // JSON Lines have no place for one.
    const run_result jsonl = run("--bom --format jsonl '" + input + "'");
    EXPECT_EQ(jsonl.status, 2);
    EXPECT_NE(jsonl.err.find("--bom"), std::string::npos);
}

// ---- What is read: named pipes, NUL bytes, each file's encoding ------------

namespace {

// The rows of a CSV output without the header.
std::vector<std::vector<std::string>> csv_rows(const std::string &text) {
    // An empty text gives no rows, and there is no header to drop.
    auto rows = parse_csv(text);
    if (!rows.empty()) rows.erase(rows.begin());
    return rows;
}

// The columns of CSV rows that do not depend on how the line was stored:
// all but the file name and the length in bytes.
std::vector<std::vector<std::string>> verdicts(std::vector<std::vector<std::string>> rows) {
    // The length goes first, at index 2, while the file name still holds index 0; erasing the name
    // first would move the length to index 1. {file, line, length, result, ...} becomes {line,
    // result, ...}.
    for (auto &row : rows) {
        row.erase(row.begin() + 2);
        row.erase(row.begin());
    }
    return rows;
}

// The lines of a text that ends with LF, without their LF.
std::vector<std::string> split_lines(const std::string &text) {
    // A final LF adds no empty piece, and a text without one keeps its last piece. A CR stays at
    // the end of its piece.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t lf = text.find('\n', start);
        lines.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
        start = lf == std::string::npos ? text.size() : lf + 1;
    }
    return lines;
}

std::string sample_text() {
    // A missing sample gives an empty string.
    std::ifstream f(std::string(LTC_SOURCE_DIR) + "/samples/assessments.txt", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The sample's number of lines (the last, blank one too).
std::size_t line_count(const std::string &text) {
    // Counts LFs only, so a last line without a LF is not counted.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TEST_F(Ltcgroup, NamedPipesAreReadWholeAndInOrder) {
    // One writer feeds two named pipes one after the other, as a script
    // would; ltcgroup reads a regular file, then the pipes.
    const std::string accepted = baseline("091").str(), rejected = baseline("090").set("a9_systolic_bp", "1.2").str();
    std::string first, second;
    // Lines mix accepted and rejected in a different pattern for each pipe, so a row read from the
    // wrong input or out of order changes the results.
    for (int i = 0; i < 5347; ++i) first += (i % 3 ? accepted : rejected) + "\n";
    for (int i = 0; i < 3000; ++i) second += (i % 2 ? rejected : accepted) + "\n";
    const std::string plain = write_file("plain.txt", accepted + "\n" + rejected + "\n");
    const std::string fifo1 = path("fifo1"), fifo2 = path("fifo2");
    ASSERT_EQ(::mkfifo(fifo1.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(fifo2.c_str(), 0600), 0);
    // Opening a FIFO for writing waits for a reader, so the writer reaches fifo2 only after it has
    // written and closed fifo1.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        for (const auto &[fifo, text] : {std::pair{fifo1, first}, std::pair{fifo2, second}}) {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (fd < 0) ::_exit(1);
            for (std::size_t at = 0; at < text.size();) {
                const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
                if (n <= 0) ::_exit(2);
                at += static_cast<std::size_t>(n);
            }
            ::close(fd);
        }
        ::_exit(0);
    }
    // A run that hangs is ended by timeout (status 124).
    const auto bounded = [&](const std::string &args) {
        // timeout sends SIGTERM after 30 s and SIGKILL 5 s later, and exits with 124 on a timeout.
        // Standard input is /dev/null because every input is named.
        const std::string out = path("stdout"), err = path("stderr");
        const std::string command = "timeout -k 5 30 '" + std::string(LTCGROUP_PATH) + "' " + args + " </dev/null >'" +
                                    out + "' 2>'" + err + "'";
        const int status = std::system(command.c_str());
        return run_result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
    };
    const run_result whole = bounded("--threads 4 '" + plain + "' '" + fifo1 + "' '" + fifo2 + "'");
    ::kill(writer, SIGKILL);
    // The writer is killed in case it is still blocked, then reaped. An exit status of 0 shows
    // that it had finished on its own.
    int writer_status = 0;
    ::waitpid(writer, &writer_status, 0);
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_TRUE(WIFEXITED(writer_status) && WEXITSTATUS(writer_status) == 0) << "the writer was cut off";

    const auto rows = csv_rows(whole.out);
    // Line numbers restart at 1 for each input, and each pipe's rows name the FIFO path.
    ASSERT_EQ(rows.size(), 2u + 5347u + 3000u);
    const expected_row yes = library_result(accepted), no = library_result(rejected);
    std::size_t k = 0;
    for (const auto &[name, text] : {std::pair{plain, accepted + "\n" + rejected + "\n"}, std::pair{fifo1, first},
                                     std::pair{fifo2, second}}) {
        const std::vector<std::string> lines = split_lines(text);
        for (std::size_t i = 0; i < lines.size(); ++i, ++k) {
            const expected_row &want = lines[i] == accepted ? yes : no;
            ASSERT_EQ(rows[k][0], name);
            ASSERT_EQ(rows[k][1], std::to_string(i + 1));
            ASSERT_EQ(rows[k][3], std::to_string(want.result)) << name << " line " << i + 1;
            ASSERT_EQ(rows[k][9], want.message) << name << " line " << i + 1;
        }
    }

    // A missing input after a pipe fails before anything is read or written;
    // the pipe's writer is not cut off (it waits for a reader).
    const pid_t waiting = ::fork();
    // This writer waits for a reader of fifo1. The missing file must be found before fifo1 is
    // opened, so the writer should still be waiting when the run ends.
    ASSERT_GE(waiting, 0);
    if (waiting == 0) {
        const int fd = ::open(fifo1.c_str(), O_WRONLY);
        ::_exit(fd >= 0 && ::write(fd, first.data(), first.size()) == static_cast<ssize_t>(first.size()) ? 0 : 3);
    }
    const run_result r = bounded("'" + fifo1 + "' '" + path("missing.txt") + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos) << r.err;
    int waiting_status = 0;
    // waitpid with WNOHANG returns 0 while the writer is still alive.
    EXPECT_EQ(::waitpid(waiting, &waiting_status, WNOHANG), 0) << "the writer was connected and ended";
    ::kill(waiting, SIGKILL);
    ::waitpid(waiting, &waiting_status, 0);

    // A file replaced after the check, while a pipe before it was read, is
    // not read in its place.
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    // alarm survives exec, so a run that hangs is ended by SIGALRM after 30 s.
    if (reader == 0) {
        const int out = ::open(path("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::alarm(30);
        ::execl(LTCGROUP_PATH, "ltcgroup", fifo1.c_str(), plain.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // An open for writing returns only once the program has opened fifo1 for reading, and the test
    // relies on plain having been checked by then.
    const int feed = ::open(fifo1.c_str(), O_WRONLY);  // returns once ltcgroup reads the pipe
    ASSERT_GE(feed, 0);
    // rename puts a new file, holding one rejected line, at plain's path. The run must notice that
    // this is not the file it checked.
    write_file("new.txt", rejected + "\n");
    fs::rename(path("new.txt"), plain);
    // 4096 bytes of the first pipe text, then close: the pipe ends and the program moves on to
    // plain.
    ASSERT_EQ(::write(feed, first.data(), 4096), 4096);
    ::close(feed);
    int reader_status = 0;
    ASSERT_EQ(::waitpid(reader, &reader_status, 0), reader);
    // Exit 2. The error names plain, and no row names it.
    EXPECT_TRUE(WIFEXITED(reader_status) && WEXITSTATUS(reader_status) == 2) << reader_status;
    const std::string err = read_file(path("stderr"));
    EXPECT_NE(err.find(plain), std::string::npos) << err;
    EXPECT_EQ(read_file(path("stdout")).find(plain), std::string::npos);
}

TEST_F(Ltcgroup, ALineWithANulByteIsRejectedWhole) {
    const std::string garbage = "#$%^&*()_+0123456789abcdefghijklmnopqrstuvw";  // 43 bytes
    ASSERT_EQ(garbage.size(), 43u);
    const auto message = [](std::size_t offset) {
        // The test's offsets count from 0, while the message counts bytes from 1, so offset 0 is
        // reported as byte 1.
        return "입력 줄에 NUL 바이트(0x00)가 있습니다 (" + std::to_string(offset + 1) + "번째 바이트)";
    };
    struct nul_case {
        const char *what;
        std::string line;     // CP949, the NUL at `offset`
        std::size_t offset;
    };
    const std::string good = baseline("091").set_name("a1_patient_name", "홍길동").str();
    // The NUL follows a whole valid line, starts a line, or sits at byte 5000 of a long line.
    const nul_case cases[] = {
        {"after a valid line", good + std::string(1, '\0') + garbage, good.size()},
        {"first", std::string(1, '\0') + good, 0},
        {"past the bytes kept of a long line", std::string(5000, 'x') + std::string(1, '\0') + "y", 5000},
    };
    const expected_row neighbour = library_result(good);
    for (const nul_case &c : cases) {
        // The same lines in CP949 and in UTF-8 (detected, and as asked for).
        const std::string cp949_text = good + "\n" + c.line + "\n" + good + "\n";
        const std::string utf8_text = utf8_from_cp949(cp949_text);
        // Each Hangul syllable is two bytes in CP949 and three in UTF-8, so the NUL's offset is
        // looked up again in the converted line.
        const std::string utf8_line = utf8_from_cp949(c.line);
        const std::string cp = write_file("cp949.txt", cp949_text), u8 = write_file("utf8.txt", utf8_text);
        struct run_case {
            std::string args, line;
            std::size_t offset;
        };
        const run_case runs[] = {
            {"'" + cp + "'", c.line, c.offset},
            {"'" + u8 + "'", utf8_line, utf8_line.find('\0')},
            {"--input-encoding utf-8 '" + u8 + "'", utf8_line, utf8_line.find('\0')},
        };
        for (const auto &[args, line, offset] : runs) {
            const std::string want = message(offset);
            const std::string label = std::string(c.what) + ": " + args;
            const auto rows = csv_rows(run(args).out);
            ASSERT_EQ(rows.size(), 3u) << label;
            // The whole row: rejected at the input stage, with no group, field, position or width,
            // and rule input:nul.
            EXPECT_EQ(rows[1],
                      (std::vector<std::string>{rows[1][0], "2", rows[1][2], "-1", "", "input", "", "", "", want, "input:nul"}))
                << label;
            for (const std::size_t i : {0u, 2u}) {
                EXPECT_EQ(rows[i][3], std::to_string(neighbour.result)) << label;
                EXPECT_EQ(rows[i][4], neighbour.code) << label;
            }
            const auto objects = parse_jsonl(run("--format jsonl " + args).out);
            ASSERT_EQ(objects.size(), 3u) << label;
            EXPECT_EQ(objects[1]["stage"], "input");
            EXPECT_EQ(objects[1]["message"], want);
            EXPECT_TRUE(objects[1]["field"].is_null() && objects[1]["position"].is_null());
            // The length is the line's byte count in the file's own encoding.
            EXPECT_EQ(objects[1]["length"], line.size()) << label;

            const auto findings = csv_rows(run("--all-findings " + args).out);
            ASSERT_EQ(findings.size(), 3u) << label;
            EXPECT_EQ(findings[1][5], "input");
            // With --all-findings the NUL is the single finding, numbered 1.
            EXPECT_EQ(findings[1][6], "1");
            EXPECT_EQ(findings[1][10], want);

            // The summary uses the catalogue's message, with N in place of the byte number, so
            // NULs at different offsets are counted under one rule.
            const run_result summary = run("--summary --no-rows " + args);
            // Counted by rule, with the message as the catalogue gives it.
            EXPECT_NE(summary.out.find("             1  input:nul                입력 줄에 NUL 바이트(0x00)가 있습니다 (N번째 바이트)\n"),
                      std::string::npos)
                << summary.out;
            const run_result explained = run("explain -n 2 " + args);
            EXPECT_EQ(explained.status, 0);
            EXPECT_NE(explained.out.find("Result         rejected (input)\nMessage        " + want + "\nRule           input:nul\n"),
                      std::string::npos)
                << explained.out;
        }
    }
}

TEST_F(Ltcgroup, EachFileIsReadInTheEncodingItsStartShows) {
    const std::string sample = sample_text(), utf8 = utf8_from_cp949(sample);
    // The sample must hold non-ASCII text; otherwise both files would be the same.
    ASSERT_NE(sample, utf8);
    const std::string cp = write_file("sample.txt", sample), u8 = write_file("sample-utf8.txt", utf8),
                      bom = write_file("sample-bom.txt", "\xef\xbb\xbf" + utf8);
    const run_result base = run("'" + cp + "'");
    ASSERT_EQ(base.status, 0);
    EXPECT_EQ(base.err, "");
    const auto base_verdicts = verdicts(csv_rows(base.out));
    // One row per line of the sample.
    ASSERT_EQ(base_verdicts.size(), line_count(sample));

    // UTF-8, with and without a byte order mark, by name and as a stream:
    // the rows of the CP949 file, read as --input-encoding utf-8 reads them,
    // and one line on standard error naming the file.
    struct utf8_case {
        std::string args, stdin_path, name;
    };
    // UTF-8 by name and as a stream, with and without a BOM. The --threads 1 case reads standard
    // input without a BOM, so detection must work on a stream that has no name.
    for (const utf8_case &c : {utf8_case{"'" + u8 + "'", "/dev/null", u8}, utf8_case{"'" + bom + "'", "/dev/null", bom},
                               utf8_case{"-", bom, "standard input"}, utf8_case{"--threads 1", u8, "standard input"}}) {
        const run_result r = run(c.args, c.stdin_path);
        ASSERT_EQ(r.status, 0) << c.args;
        EXPECT_EQ(verdicts(csv_rows(r.out)), base_verdicts) << c.args;
        // Detection must give exactly the bytes that naming the encoding gives.
        EXPECT_EQ(r.out, run("--input-encoding utf-8 " + c.args, c.stdin_path).out) << c.args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.name), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("UTF-8"), std::string::npos) << r.err;
    }
    // An encoding that is asked for brings no note.
    EXPECT_EQ(run("--input-encoding utf-8 '" + u8 + "'").err, "");

    // Asked for, CP949 reads the UTF-8 bytes as they are.
    const run_result as_cp949 = run("--input-encoding cp949 '" + u8 + "'");
    EXPECT_EQ(as_cp949.err, "");
    const auto rows = csv_rows(as_cp949.out);
    const std::vector<std::string> lines = split_lines(utf8);
    ASSERT_EQ(rows.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Read as CP949, the UTF-8 bytes reach the library unchanged, so the results match
        // library_result on the raw UTF-8 lines.
        const expected_row want = library_result(lines[i]);
        EXPECT_EQ(rows[i][3], std::to_string(want.result)) << "line " << i + 1;
        EXPECT_EQ(rows[i][9], want.message) << "line " << i + 1;
    }

    // The summary names each file's encoding.
    const run_result summary = run("--summary --no-rows '" + cp + "' '" + bom + "' --input-encoding auto -", u8);
    // --input-encoding auto given after the files still applies, and standard input is detected on
    // its own.
    EXPECT_NE(summary.out.find("  encoding  " + cp + ": cp949\n  encoding  " + bom +
                               ": utf-8\n  encoding  standard input: utf-8\n"),
              std::string::npos)
        << summary.out;
    EXPECT_NE(run("--summary --no-rows --input-encoding cp949 '" + u8 + "'").out.find("  encoding  " + u8 + ": cp949\n"),
              std::string::npos);

    // explain decides alike.
    const auto without_first_line = [](const std::string &text) { return text.substr(text.find('\n')); };
    // The first line of explain's output differs between the two files, and the rest must match.
    for (const char *n : {"1", "3", "40"}) {
        const run_result from_utf8 = run(std::string("explain -n ") + n + " '" + bom + "'");
        ASSERT_EQ(from_utf8.status, 0);
        EXPECT_EQ(without_first_line(from_utf8.out), without_first_line(run(std::string("explain -n ") + n + " '" + cp + "'").out));
        EXPECT_NE(from_utf8.err.find(bom), std::string::npos) << from_utf8.err;
    }
}

// A text in UTF-16, by iconv (the text must convert).
std::string utf16_of_cp949(const std::string &text, bool big) {
    // A name with an explicit byte order makes iconv write no BOM, so callers add one where a test
    // wants it.
    iconv_t cd = iconv_open(big ? "UTF-16BE" : "UTF-16LE", "CP949");
    std::string out(text.size() * 4 + 8, '\0');
    char *in = const_cast<char *>(text.data()), *o = out.data();
    std::size_t in_left = text.size(), out_left = out.size();
    EXPECT_NE(iconv(cd, &in, &in_left, &o, &out_left), static_cast<std::size_t>(-1));
    // Trimmed to the bytes iconv wrote.
    out.resize(out.size() - out_left);
    iconv_close(cd);
    return out;
}

TEST_F(Ltcgroup, Utf16FilesWithAByteOrderMarkAreReadAndWithoutOneRefusedOnce) {
    const std::string sample = sample_text();
    const std::string cp = write_file("sample.txt", sample);
    // le and be carry their BOMs; bare has none.
    const std::string le = write_file("sample-le.txt", "\xff\xfe" + utf16_of_cp949(sample, false)),
                      be = write_file("sample-be.txt", "\xfe\xff" + utf16_of_cp949(sample, true)),
                      bare = write_file("sample-bare.txt", utf16_of_cp949(sample, false));
    const run_result base = run("'" + cp + "'");
    ASSERT_EQ(base.status, 0);
    const auto base_verdicts = verdicts(csv_rows(base.out));
    ASSERT_EQ(base_verdicts.size(), line_count(sample));

    // With a byte order mark: the rows of the CP949 file, one note naming
    // the file and UTF-16; the Korean table (its hints read each line again
    // at its offsets) the same as the CP949 file's.
    for (const std::string &file : {le, be}) {
        const run_result r = run("'" + file + "'");
        ASSERT_EQ(r.status, 0) << file;
        EXPECT_EQ(verdicts(csv_rows(r.out)), base_verdicts) << file;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("UTF-16"), std::string::npos) << r.err;
        // The table's hints read each line again at its offsets, so the UTF-16 runs must give
        // exactly the CP949 file's table.
        EXPECT_EQ(run("--format ko-table -", file).out, run("--format ko-table -", cp).out) << file;
    }
    // Given as UTF-16, no note; the summary names the encoding.
    EXPECT_EQ(run("--input-encoding utf-16le '" + le + "'").err, "");
    const run_result summary = run("--summary --no-rows '" + le + "' '" + be + "'");
    EXPECT_NE(summary.out.find("  encoding  " + le + ": utf-16le\n  encoding  " + be + ": utf-16be\n"),
              std::string::npos)
        << summary.out;
    // explain reads it alike.
    const auto without_first_line = [](const std::string &text) { return text.substr(text.find('\n')); };
    const run_result explained = run("explain -n 3 '" + be + "'");
    ASSERT_EQ(explained.status, 0) << explained.err;
    EXPECT_EQ(without_first_line(explained.out), without_first_line(run("explain -n 3 '" + cp + "'").out));

    // Without one: a single error that names UTF-16 and what to do, not a
    // rejection per line; given as UTF-16LE, it is read.
    for (const std::string &args : {"'" + bare + "'", "explain -n 3 '" + bare + "'"}) {
        // A bare UTF-16 file gives one error for the whole file, exit 2 and no rows, for explain
        // as well.
        const run_result r = run(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("UTF-16"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("byte order mark"), std::string::npos) << r.err;
        EXPECT_EQ(csv_rows(r.out).size(), 0u) << args;
    }
    const run_result ko = run_in("LANG=ko_KR.UTF-8", "'" + bare + "'");
    EXPECT_EQ(ko.err, "ltcgroup: " + bare +
                          ": BOM(바이트 순서 표시)이 없는 UTF-16 파일로 보여 읽지 않았습니다. 메모장 등에서 인코딩을 "
                          "ANSI(CP949)나 UTF-8로 골라 다시 저장하거나, BOM이 붙은 UTF-16(메모장의 '유니코드')으로 "
                          "저장하십시오\n");
    // Named explicitly, the bare file is read like the others.
    const run_result given = run("--input-encoding utf-16le '" + bare + "'");
    EXPECT_EQ(given.status, 0);
    EXPECT_EQ(verdicts(csv_rows(given.out)), base_verdicts);
}

TEST_F(Ltcgroup, ALaterLineThatContradictsTheEncodingIsWarnedAboutOnce) {
    // Files far longer than the start that decides, and than a batch; two
    // lines in the other encoding deep inside, in different batches.
    const std::string sample = sample_text(), other = baseline("091").set_name("a1_patient_name", "홍길동").str();
    struct contradiction_case {
        const char *name;
        std::string body, stranger;  // the file's text, and a line in the other encoding
        const char *chosen;
    };
    std::string cp949_body, utf8_body;
    // Sixty copies, far more lines than the start that decides the encoding and than one batch.
    for (int i = 0; i < 60; ++i) cp949_body += sample;
    utf8_body = utf8_from_cp949(cp949_body);
    const contradiction_case cases[] = {
        {"utf8.txt", utf8_body, other, "UTF-8"},
        {"cp949.txt", cp949_body, utf8_from_cp949(other), "CP949"},
    };
    for (const contradiction_case &c : cases) {
        std::vector<std::string> lines = split_lines(c.body);
        ASSERT_EQ(lines.size(), line_count(sample) * 60);
        ASSERT_GT(lines.size(), 4000u);
        lines.insert(lines.begin() + 2999, c.stranger);  // line 3000
        lines.insert(lines.begin() + 3999, c.stranger);  // line 4000
        const std::string input = write_file(c.name, join_lines(lines) + "\n");
        const run_result r = run("--threads 8 '" + input + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> warnings;
        for (const std::string &line : split_lines(r.err))
            if (line.find("warning") != std::string::npos) warnings.push_back(line);
        ASSERT_EQ(warnings.size(), 1u) << r.err;
        EXPECT_NE(warnings[0].find(input), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(c.chosen), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("line 3000"), std::string::npos) << warnings[0];
        const auto rows = csv_rows(r.out);
        ASSERT_EQ(rows.size(), lines.size());
        // In a UTF-8 file the CP949 line is not valid UTF-8, so it is rejected at the input stage.
        // In a CP949 file the UTF-8 line is read as CP949 bytes.
        if (std::string(c.chosen) == "UTF-8") {
            EXPECT_EQ(rows[2999][5], "input");
        }
        // Asked for, an encoding is not questioned.
        const char *asked = std::string(c.chosen) == "UTF-8" ? "utf-8" : "cp949";
        // When the encoding is asked for, no warning is given.
        EXPECT_EQ(run(std::string("--input-encoding ") + asked + " '" + input + "'").err, "");
        // Nor is a line that reads in it (a file of CP949 lines, one of them
        // ASCII only; a UTF-8 line CP949 lacks a character of).
        const run_result explained = run("explain -n 3000 '" + input + "'");
        EXPECT_NE(explained.err.find("line 3000"), std::string::npos) << explained.err;
        EXPECT_EQ(run("explain -n 2999 '" + input + "'").err.find("warning"), std::string::npos);
    }
    // A UTF-8 line that CP949 cannot hold is UTF-8 all the same.
    const std::string smile = utf8_from_cp949(other) + "\n" + "091 a smile \xf0\x9f\x98\x80\n";
    // The emoji line is valid UTF-8 with no CP949 form. It brings no warning, but its row is
    // rejected at the input stage.
    const run_result r = run("'" + write_file("smile.txt", smile) + "'");
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_EQ(csv_rows(r.out)[1][5], "input");
}

TEST_F(Ltcgroup, FileNamesThatStartLikeFormulasAreTextInTheCsv) {
    // A spreadsheet reads a cell that starts with = + - @ TAB or CR as a
    // formula; the file column gets a ' before such a name (inside the
    // quotes where the name needs them).  JSON Lines keep the name as it is.
    const struct {
        std::string name;
        std::string column;  // the CSV's file column, unquoted
    } cases[] = {
        {"=1+2.txt", "'=1+2.txt"},
        {"+1.txt", "'+1.txt"},
        {"-1.txt", "'-1.txt"},
        {"@SUM(A1).txt", "'@SUM(A1).txt"},
        {"\tHYPERLINK.txt", "'\tHYPERLINK.txt"},
        {"\rcr.txt", "'\rcr.txt"},
        {"=1,2.txt", "'=1,2.txt"},
        {"a=1.txt", "a=1.txt"},
        {"11월평가.txt", "11월평가.txt"},
    };
    const std::string line = baseline("091").str() + "\n";
    // Working in dir_ lets names go on the command line as written, and "--" keeps "-1.txt" from
    // being read as an option.
    fs::current_path(dir_);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(c.name, line);
        const run_result csv = run("-- '" + c.name + "'");
        ASSERT_EQ(csv.status, 0) << csv.err;
        const auto rows = parse_csv(csv.out);
        ASSERT_EQ(rows.size(), 2u) << csv.out;
        EXPECT_EQ(rows[1][0], c.column);
        EXPECT_EQ(rows[1][3], "1");
        // The quotes hold the whole field, the ' included.
        if (c.column.find_first_of(",\r") != std::string::npos) {
            // The first CR LF ends the header. The next bytes must be a quote, then the ', the
            // name, a closing quote and a comma, so the ' sits inside the quotes.
            EXPECT_EQ(csv.out.find("\r\n\"" + c.column + "\","), csv.out.find("\r\n")) << csv.out;
        }
        const run_result jsonl = run("--format jsonl -- '" + c.name + "'");
        ASSERT_EQ(jsonl.status, 0) << jsonl.err;
        // JSON Lines keep the name without the added '.
        EXPECT_EQ(parse_jsonl(jsonl.out).at(0)["file"], c.name);
    }
    fs::current_path("/");
}

// A file name is bytes: in JSON Lines each sequence of them that is not
// UTF-8 reads as one U+FFFD (a lone byte, a character cut short up to the
// byte that breaks it), and the row is still JSON.
TEST_F(Ltcgroup, FileNamesThatAreNotUtf8ReadWithReplacementCharactersInJson) {
    // How the counts come about. "\xea\xb0" starts a three-byte character and stops at ".", giving
    // one U+FFFD. \xc0 can never start a character, and \xe0 must be followed by a byte from A0
    // up, so \xc0\xaf\xe0\x80\xaf gives five. \xed must be followed by a byte below A0 and \xf4 by
    // one below 90, so the surrogate gives three and the value beyond U+10FFFF gives four.
    const std::string r = "\uFFFD";
    const struct {
        std::string name, file;  // file: the row's "file" as JSON reads it
    } cases[] = {
        {"lone\xff\xfe.txt", "lone" + r + r + ".txt"},
        {"cut\xea\xb0.txt", "cut" + r + ".txt"},
        {"cut at the end\xea\xb0", "cut at the end" + r},
        {"broken\xea(.txt", "broken" + r + "(.txt"},
        {"too long\xc0\xaf\xe0\x80\xaf.txt", "too long" + r + r + r + r + r + ".txt"},
        {"surrogate\xed\xa0\x80.txt", "surrogate" + r + r + r + ".txt"},
        {"beyond\xf4\x90\x80\x80.txt", "beyond" + r + r + r + r + ".txt"},
        {"평가\xf0\x9f\x98\x80\x01\x7f\"\\.txt", "평가\xf0\x9f\x98\x80\x01\x7f\"\\.txt"},
    };
    // The last name is valid UTF-8 with control bytes, a quote and a backslash. JSON must escape
    // these and give the name back exactly.
    const std::string line = baseline("091").str() + "\n";
    fs::current_path(dir_);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        write_file(c.name, line);
        const run_result jsonl = run("--format jsonl -- '" + c.name + "'");
        ASSERT_EQ(jsonl.status, 0) << jsonl.err;
        EXPECT_EQ(parse_jsonl(jsonl.out).at(0)["file"], c.file);
    }
    fs::current_path("/");
}

// A reader that goes away, as `| head -1` does, ends the run quietly: SIGPIPE
// ends it, or, where SIGPIPE is ignored, the failed write, with the status a
// shell gives SIGPIPE.  An -o file stays as it was, with no temporary file.
TEST_F(Ltcgroup, AReaderThatGoesAwayEndsTheRunQuietly) {
    std::string text;
    // 200 copies of mixed_lines, far more output than a pipe holds, so the program is still
    // writing after the reader is gone.
    for (int i = 0; i < 200; ++i) text += join_lines(mixed_lines()) + "\n";  // rows far beyond a pipe's buffer
    const std::string input = write_file("big.txt", text);
    const std::string previous = "rows of an earlier run\n";
    const std::string output = write_file("prev.csv", previous);
    const std::string status = write_file("status", ""), err = write_file("err", "");
    // Two verify files that differ in one group, so verify has a report to write.
    const std::string expected = write_file("expected.csv", "line,result,group,message\n1,1,A11,\n");
    const std::string results = write_file("results.csv", "line,result,group,message\n1,1,A12,\n");
    // Through ready, the closing reader tells the other side that its end is closed before the
    // program starts.
    const std::string ready = path("ready");
    ASSERT_EQ(::mkfifo(ready.c_str(), 0600), 0);
    const std::vector<std::string> before = files_in(dir_);

    // Readers: head, or one that closes the pipe before ltcgroup starts.
    const std::string head = "head -1 >/dev/null";
    // Closes the reader's standard input, which is the pipe's read end, then writes to ready. The
    // left side waits on ready, so the program's first write finds no reader.
    const std::string closed = "{ exec 0<&-; echo >'" + ready + "'; }";
    struct reader_case {
        std::string args, reader;
    };
    const reader_case cases[] = {
        {"'" + input + "'", head},
        {"--format jsonl --all-findings --threads 2 '" + input + "'", head},
        {"'" + input + "'", closed},
        {"--summary --no-rows '" + input + "'", closed},
        {"explain -n 3 '" + input + "'", closed},
        {"verify '" + expected + "' '" + results + "'", closed},
        {"--summary -o '" + output + "' '" + input + "'", closed},
    };
    for (const bool ignored : {false, true}) {
        for (const reader_case &c : cases) {
            // $? goes to a file, since the pipeline's own status is the reader's. 141 is 128 + 13,
            // the status a shell reports for death by SIGPIPE. With trap '' PIPE the program
            // starts with SIGPIPE ignored and must exit with 141 itself after the failed write.
            const std::string command = std::string("{ ") + (c.reader == closed ? "read -r _ <'" + ready + "'; " : "") +
                                        (ignored ? "trap '' PIPE; " : "") + "'" + LTCGROUP_PATH + "' " + c.args +
                                        " 2>'" + err + "'; echo $? >'" + status + "'; } | " + c.reader;
            const std::string what = (ignored ? "SIGPIPE ignored: " : "") + c.args + " | " + c.reader;
            write_file("prev.csv", previous);
            std::system(command.c_str());
            EXPECT_EQ(read_file(status), "141\n") << what;
            EXPECT_EQ(read_file(err), "") << what;
            // In the --summary -o case the summary's failed write must leave prev.csv as it was.
            EXPECT_TRUE(read_file(output) == previous) << what << ": the output file was replaced";
            EXPECT_EQ(files_in(dir_), before) << what;
        }
    }
}

// ---- ltcgroup verify ---------------------------------------------------------

namespace {

// A results file: a header and rows (RFC 4180, fields quoted when needed).
std::string results_csv(const std::vector<std::vector<std::string>> &rows, const std::string &line_end) {
    // A field is quoted only if it holds a comma, quote, CR or LF, and each quote inside is
    // doubled: a"b becomes "a""b". An empty field stays empty.
    std::string text;
    for (const std::vector<std::string> &row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (i > 0) text += ',';
            if (row[i].find_first_of(",\"\r\n") == std::string::npos) {
                text += row[i];
                continue;
            }
            text += '"';
            for (const char c : row[i]) text += c == '"' ? std::string("\"\"") : std::string(1, c);
            text += '"';
        }
        text += line_end;
    }
    return text;
}

} // namespace

TEST_F(Ltcgroup, VerifyReportsEachDifferenceFromTheExpectedResults) {
    // The expected results: ltcgroup's own rows for lines of every kind.
    const std::string input = write_file("in.txt", join_lines(mixed_lines()));
    const run_result grouped = run("'" + input + "'");
    ASSERT_EQ(grouped.status, 0) << grouped.err;
    const std::vector<std::vector<std::string>> csv = parse_csv(grouped.out);
    std::vector<std::vector<std::string>> rows = {{"line", "result", "group", "message"}};
    // Each row keeps the line, result, group and message, from ltcgroup's CSV columns 1, 3, 4 and
    // 9.
    for (std::size_t i = 1; i < csv.size(); ++i) rows.push_back({csv[i][1], csv[i][3], csv[i][4], csv[i][9]});
    const std::size_t total = rows.size() - 1;
    const std::string expected = write_file("expected.csv", results_csv(rows, "\r\n"));

    // The rows that the broken files change: a grouped one, one with a
    // message of a bracketed form item, one in the middle.
    const auto find_row = [&](const std::function<bool(const std::vector<std::string> &)> &is) {
        // Returns the index of the first matching row, or rows.size() when none matches.
        const auto at = std::find_if(rows.begin() + 1, rows.end(), is);
        return static_cast<std::size_t>(at - rows.begin());
    };
    const std::size_t grouped_row = find_row([](const auto &r) { return r[1] == "1" && !r[2].empty(); });
    const std::string item = "[A.일반적사항][9.수축기혈압]";
    const std::size_t item_row = find_row([&](const auto &r) { return r[3].find(item) != std::string::npos; });
    ASSERT_LT(item_row, rows.size());
    // A line in the middle. With the header at index 0 it is row middle, which sits at file line
    // middle + 1.
    const std::size_t middle = total / 2;
    const std::string all_match = "PASS: all " + std::to_string(total) + " lines match the expected results\n";
    const std::string one_wrong =
        "FAIL: " + std::to_string(total - 1) + " of " + std::to_string(total) + " lines match the expected results; ";

    const auto changed = [&](const std::function<void(std::vector<std::vector<std::string>> &)> &change) {
        std::vector<std::vector<std::string>> r = rows;
        change(r);
        return r;
    };
    // A CP949 copy in which one byte of the bracketed item's message is changed. The report counts
    // bytes from 1, so the message's last byte is byte item_message.size().
    std::string wrong_byte = cp949(results_csv(rows, "\n"));
    const std::string item_message = cp949(rows[item_row][3]);
    const std::size_t message_at = wrong_byte.find(item_message);
    ASSERT_NE(message_at, std::string::npos);
    wrong_byte[message_at + item_message.size() - 1] ^= 1;  // the trail byte of its last syllable
    std::vector<std::vector<std::string>> with_quotes = rows;
    // Every message is wrapped in literal quotes, so every message field gets CSV quoting. The
    // CR-alone case must be found in quoted files too.
    for (std::vector<std::string> &row : with_quotes) row[3] = "\"" + row[3] + "\"";
    std::vector<std::vector<std::string>> with_rule = rows;
    // An extra rule column, which verify must ignore.
    for (std::size_t i = 0; i < with_rule.size(); ++i)
        with_rule[i].push_back(i == 0 ? "rule" : "R" + std::to_string(i));

    struct verify_case {
        std::string name, results;
        int status;
        std::vector<std::string> says;  // on standard output (status 0 and 1) or standard error (2)
    };
    // The line number and group of the first accepted row that has a group. The changed group is
    // whichever of A11 and A12 differs from it.
    const std::string line_number = rows[grouped_row][0], group = rows[grouped_row][2];
    const std::string other_group = group == "A11" ? "A12" : "A11";
    const verify_case cases[] = {
        {"the same rows, UTF-8, CR LF", results_csv(rows, "\r\n"), 0, {all_match}},
        {"the same rows, CP949, LF", cp949(results_csv(rows, "\n")), 0, {all_match}},
        {"the same rows, CP949, CR LF", cp949(results_csv(rows, "\r\n")), 0, {all_match}},
        {"the same rows, UTF-8 with a byte order mark, a rule column", "\xef\xbb\xbf" + results_csv(with_rule, "\n"),
         0, {all_match}},
        {"one wrong code",
         results_csv(changed([&](auto &r) { r[grouped_row][2] = other_group; }), "\r\n"),
         1,
         {"line " + line_number + ": the group differs\n  expected: result 1, group " + group +
              "\n  got:      result 1, group " + other_group + "\n",
          one_wrong + "1 differs\n"}},
        {"one wrong message byte, CP949",
         wrong_byte,
         1,
         {"line " + rows[item_row][0] + ": the message differs, form item " + item +
              "\n  expected: result -1, message \"" + rows[item_row][3] + "\"\n",
          "(the messages differ from byte " + std::to_string(item_message.size()) + " on, in CP949)\n",
          one_wrong + "1 differs\n"}},
        {"a rejection where a group was expected",
         results_csv(changed([&](auto &r) { r[grouped_row] = {line_number, "-1", "", rows[item_row][3]}; }), "\n"),
         1,
         {"line " + line_number + ": the result, the group and the message differ, form item " + item + "\n",
          one_wrong + "1 differs\n"}},
        {"a missing line",
         results_csv(changed([&](auto &r) { r.erase(r.begin() + static_cast<std::ptrdiff_t>(middle)); }), "\n"),
         1,
         {"line " + rows[middle][0] + ": missing from the results (expected result ", one_wrong + "1 missing\n"}},
        {"an extra line",
         results_csv(changed([&](auto &r) { r.push_back({std::to_string(total + 1), "1", "A11", ""}); }), "\n"),
         1,
         {"line " + std::to_string(total + 1) + ": not in the expected results (got result 1, group A11)\n",
          "FAIL: " + std::to_string(total) + " of " + std::to_string(total) +
              " lines match the expected results; 1 not expected\n"}},
        {"a line twice",
         results_csv(changed([&](auto &r) { r.insert(r.begin() + 2, r[1]); }), "\n"),
         1,
         {"line " + rows[1][0] + ": given again at file line 3 of ", "; 1 given twice\n"}},
        {"two lines swapped",
         results_csv(changed([&](auto &r) { std::swap(r[middle], r[middle + 1]); }), "\n"),
         1,
         {"line " + rows[middle][0] + ": the results are not in line order from here", "; not in line order\n"}},
        {"no header row", results_csv({rows.begin() + 1, rows.end()}, "\n"), 2, {", line 1: the header has a column"}},
        {"a line number that is not one",
         results_csv(changed([&](auto &r) { r[middle][0] = "x"; }), "\n"),
         2,
         {", line " + std::to_string(middle + 1) + ": the line number \"x\" is not a whole number"}},
        {"UTF-16", std::string("\xff\xfel\0i\0n\0e\0", 10), 2, {", line 1: the file is UTF-16"}},
        {"a field without its closing quote",
         results_csv(rows, "\n") + "\"9",
         2,
         {"a quoted field has no closing quote"}},
        {"lines that end in CR alone", results_csv(rows, "\r"), 2, {": its lines end in CR alone, without LF;"}},
        {"quoted fields, lines that end in CR alone", results_csv(with_quotes, "\r"), 2,
         {": its lines end in CR alone, without LF;"}},
    };
    for (const verify_case &c : cases) {
        const std::string results = write_file("results.csv", c.results);
        const run_result r = run("verify '" + expected + "' '" + results + "'");
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.out << r.err;
        // Reports go to standard output for status 0 and 1, and to standard error for 2. A status
        // 2 run writes nothing on standard output.
        const std::string &said = c.status == 2 ? r.err : r.out;
        for (const std::string &s : c.says)
            EXPECT_NE(said.find(s), std::string::npos) << c.name << ": no\n" << s << "\nin\n" << said;
        if (c.status == 2) {
            EXPECT_EQ(r.out, "") << c.name;
        }
    }
}

// The control bytes of a line (ESC [2J would clear the terminal, a TAB would
// move a spreadsheet's text) are shown as \xNN wherever a text is made from
// the line: explain's hint and field table, the Korean table's hints, and
// verify's report of a results file's texts.
TEST_F(Ltcgroup, ControlBytesOfALineAreShownNotSent) {
    const std::string lines[] = {
        baseline("091").set("a3_admission_date", "\x1b[2J0101").str(),
        baseline("090").set("a8_education_level", '\x07').str(),
        baseline("011").set("a9_systolic_bp", "\t\x0b" "0").str(),
        baseline("092").set("a0_institution_code", "123456\x0c\x7f").str(),
    };
    // Each control byte is shown as \x and two upper-case hex digits, and the printable bytes
    // around it stay as they are.
    const std::string hints[] = {
        "YYYYMMDD 형식(숫자 8자리)의 날짜여야 합니다 (이 줄: '\\x1B[2J0101')",
        "1~6 중 하나여야 합니다 (이 줄: '\\x07'). A.5 평가구분이 1일 때 보는 규칙입니다",
        "숫자 3자리여야 합니다 (이 줄: '\\x09\\x0B0')",
        "숫자 8자리여야 합니다 (이 줄: '123456\\x0C\\x7F')",
    };
    const std::string values[] = {"\"\\x1B[2J0101\"", "\"\\x07\"", "\"\\x09\\x0B0\"", "\"123456\\x0C\\x7F\""};
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    const std::string input = write_file("in.txt", text);
    // Nothing but the line ends: no byte below 0x20 other than them, no DEL.
    const auto controls_in = [](std::string out, const std::string &line_end) {
        // Each line-end sequence is removed first, so only other control bytes are counted: CR LF
        // for the table, LF for explain and verify.
        for (std::size_t at = 0; (at = out.find(line_end, at)) != std::string::npos;) out.erase(at, line_end.size());
        return std::count_if(out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    };

    for (std::size_t i = 0; i < std::size(lines); ++i) {
        SCOPED_TRACE(hints[i]);
        const run_result r = run("explain --all-findings -n " + std::to_string(i + 1) + " '" + input + "'");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\nHint           " + hints[i] + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(">> "), std::string::npos);
        // The value must also be escaped on the marked row of the field table.
        bool value_shown = false;  // on the failing item's row of the field table
        std::istringstream rows(r.out);
        for (std::string row; std::getline(rows, row);)
            if (row.rfind(">>", 0) == 0) value_shown = value_shown || row.find(values[i]) != std::string::npos;
        EXPECT_TRUE(value_shown) << values[i] << "\n" << r.out;
        EXPECT_EQ(controls_in(r.out, "\n"), 0) << r.out;
    }

    const run_result table = run("--format ko-table --all-findings '" + input + "'");
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(controls_in(table.out, "\r\n"), 0) << table.out;
    const std::vector<std::vector<std::string>> cells = parse_csv(table.out);
    for (const std::string &hint : hints) {
        // Table rows have ten cells, with the hint at index 8.
        const bool found = std::any_of(cells.begin(), cells.end(), [&](const auto &row) { return row.size() == 10 && row[8] == hint; });
        EXPECT_TRUE(found) << hint << "\n" << table.out;
    }

    // verify: a results file's message with ESC [2J and a C1 control (CSI,
    // U+009B, which some terminals obey in UTF-8 too).
    const run_result grouped = run("'" + input + "'");
    ASSERT_EQ(grouped.status, 0) << grouped.err;
    // Rows come from the plain CSV; the header is skipped by its "file" cell.
    std::vector<std::vector<std::string>> rows = {{"line", "result", "group", "message"}};
    for (const auto &row : parse_csv(grouped.out))
        if (row[0] != "file") rows.push_back({row[1], row[3], row[4], row[9]});
    const std::string expected = write_file("expected.csv", results_csv(rows, "\n"));
    // U+009B in UTF-8 is C2 9B. Neither byte is below 0x20, so controls_in cannot catch them, and
    // the raw pair is searched for separately.
    rows[2][3] += "\x1b[2J\xc2\x9b";
    const std::string results = write_file("results.csv", results_csv(rows, "\n"));
    const run_result verified = run("verify '" + expected + "' '" + results + "'");
    EXPECT_EQ(verified.status, 1) << verified.err;
    EXPECT_NE(verified.out.find("\\x1B[2J\\xC2\\x9B\"\n"), std::string::npos) << verified.out;
    EXPECT_EQ(controls_in(verified.out, "\n"), 0) << verified.out;
    EXPECT_EQ(verified.out.find("\xc2\x9b"), std::string::npos) << verified.out;
}

// verify reads its files as a stream and holds a small record per row: files
// of many blocks, whose rows straddle the blocks, are compared whole, and a
// difference at their very end is found.  The report is in line order
// whatever the order of the results.
TEST_F(Ltcgroup, VerifyComparesLargeFilesToTheirEnd) {
    // The message holds a comma, quotes and a LF, so each such row is quoted and takes two file
    // lines.
    const std::string long_message = "오류-[A.일반적사항][9.수축기혈압] 001~999 사이 숫자를 입력하시오, \"긴\" 줄\n둘째 줄";
    const std::size_t total = 60000;
    std::vector<std::vector<std::string>> rows = {{"line", "result", "group", "message"}};
    for (std::size_t i = 1; i <= total; ++i) {
        // Every third row, starting with row 1, is rejected with one of seven message endings. The
        // others are accepted as A11 or A73 by parity.
        if (i % 3 == 1)
            rows.push_back({std::to_string(i), "-1", "", long_message + std::to_string(i % 7)});
        else
            rows.push_back({std::to_string(i), "1", i % 2 == 0 ? "A11" : "A73", ""});
    }
    const std::string expected = write_file("expected.csv", results_csv(rows, "\r\n"));
    // The expected file must exceed 1 MiB.
    ASSERT_GT(fs::file_size(expected), std::uintmax_t{1} << 20);

    std::vector<std::vector<std::string>> got = rows;
    // Row 60000 has 60000 % 3 == 0, so it is accepted, and being even it is A11. It is changed to
    // A12.
    got.back()[2] = "A12";  // the last line (60000: accepted, A11)
    got.push_back({std::to_string(total + 1), "1", "A11", ""});
    // The results are CP949 with LF and the expected file is UTF-8 with CR LF, so neither encoding
    // nor line ends may matter.
    const std::string results = write_file("results.csv", cp949(results_csv(got, "\n")));
    const run_result r = run("verify '" + expected + "' '" + results + "'");
    EXPECT_EQ(r.status, 1) << r.err;
    // The report lists the difference and the extra line in line order, then the totals.
    EXPECT_EQ(r.out, "line 60000: the group differs\n"
                     "  expected: result 1, group A11\n"
                     "  got:      result 1, group A12\n"
                     "line 60001: not in the expected results (got result 1, group A11)\n"
                     "FAIL: 59999 of 60000 lines match the expected results; 1 differs and 1 not expected\n");

    // The same rows last to first, one given twice: each note at its line.
    std::vector<std::vector<std::string>> reversed = {rows.front()};
    // Rows 60000 down to 1 after the header, then row 2 again at the end.
    reversed.insert(reversed.end(), rows.rbegin(), rows.rend() - 1);
    reversed.push_back(rows[2]);
    const std::string backwards = write_file("backwards.csv", results_csv(reversed, "\r\n"));
    const run_result b = run("verify '" + expected + "' '" + backwards + "'");
    EXPECT_EQ(b.status, 1) << b.err;
    // Rows 1, 4, 7 ... take two file lines each: row 2 is at file line
    // 1 + 59998 + 19999 + 1, the copy after row 1's two.
    EXPECT_EQ(b.out, "line 2: given again at file line 80002 of " + backwards +
                         " (first at file line 79999); the first is compared\n"
                         "line 59999: the results are not in line order from here (it follows line 60000, at file "
                         "line 3 of " + backwards + ")\n"
                         "FAIL: 60000 of 60000 lines match the expected results; 1 given twice and not in line order\n");
}

TEST_F(Ltcgroup, VerifySaysInKoreanThatLinesEndInCrAlone) {
    // The expected file has CR-only line ends. The Korean message names that file and says how to
    // fix it; the status is 2 and nothing goes to standard output.
    const std::string expected = write_file("expected.csv", "line,result,group,message\r1,1,A11,\r");
    const std::string results = write_file("results.csv", "line,result,group,message\n1,1,A11,\n");
    const run_result r = run_in("LANG=ko_KR.UTF-8", "verify '" + expected + "' '" + results + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "ltcgroup: " + expected + ": 줄이 LF 없이 CR로만 끝납니다. 줄 끝을 LF나 CR LF로 바꾸어 저장하십시오\n");
    EXPECT_EQ(r.out, "");
}
