#include "verify.h"

#include "file_names.h"
#include "input.h"
#include "console.h"
#include "input_text.h"
#include "output.h"
#include "shown_text.h"
#include "texts.h"

#include "ltcgrouper_batch.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

namespace ltcgroup {

namespace {

// A file that is not a results file; the message names the file and the line.
struct bad_file : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string shown_name(const std::string &path) { return path == "-" ? "standard input" : path; }

std::string read_whole(const std::string &path) {
    const std::string name = shown_name(path);
#ifdef _WIN32
    constexpr int flags = O_RDONLY | O_BINARY | O_NOINHERIT;
#else
    constexpr int flags = O_RDONLY | O_CLOEXEC;
#endif
    const bool standard_input = path == "-";
    const int fd = standard_input ? STDIN_FILENO : file_names::open_file(path.c_str(), flags);
    if (fd < 0) throw io_error(say(text_id::cannot_open, name, error_reason(errno)));
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const auto n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            if (!standard_input) ::close(fd);
            throw io_error(say(text_id::cannot_read, name, error_reason(error)));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (!standard_input) ::close(fd);
    return bytes;
}

// ---- CSV records -------------------------------------------------------------

struct record {
    std::uint64_t file_line = 0;  // where it starts in its file, from 1
    std::vector<std::string> fields;
};

// The length of the line end at text[i] (LF, CR LF, or a CR that ends the
// text), or 0.
std::size_t line_end(std::string_view text, std::size_t i) {
    if (i >= text.size()) return 0;
    if (text[i] == '\n') return 1;
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] == '\n')) return i + 1 == text.size() ? 1 : 2;
    return 0;
}

// The records of an RFC 4180 text; empty lines are skipped.
std::vector<record> parse_records(std::string_view text, const std::string &name) {
    std::vector<record> records;
    std::uint64_t line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t end = line_end(text, i)) {
            i += end;
            ++line;
            continue;
        }
        record r{line, {}};
        for (;;) {
            std::string field;
            if (i < text.size() && text[i] == '"') {
                const std::uint64_t start = line;
                ++i;
                for (;;) {
                    if (i >= text.size())
                        throw bad_file(fmt::format("{}, line {}: a quoted field has no closing quote", name, start));
                    const char c = text[i++];
                    if (c == '"') {
                        if (i < text.size() && text[i] == '"') {
                            field += '"';
                            ++i;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n') ++line;
                    field += c;
                }
                if (i < text.size() && text[i] != ',' && line_end(text, i) == 0)
                    throw bad_file(fmt::format("{}, line {}: text after the closing quote of a field", name, line));
            } else {
                while (i < text.size() && text[i] != ',' && line_end(text, i) == 0) {
                    if (text[i] == '"')
                        throw bad_file(
                            fmt::format("{}, line {}: a quote within a field that is not quoted", name, line));
                    field += text[i++];
                }
            }
            r.fields.push_back(std::move(field));
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            if (const std::size_t end = line_end(text, i)) {
                i += end;
                ++line;
            }
            break;
        }
        records.push_back(std::move(r));
    }
    return records;
}

// ---- Results files -------------------------------------------------------------

// One row: its texts as they stand in the file.
struct row {
    std::uint64_t number = 0;     // the assessment's line in the test file
    std::uint64_t file_line = 0;  // where the row is in its own file
    std::string result, group, message;
    // The group and the message as CP949 bytes, the way the library gives
    // them; nothing when a UTF-8 text has characters that CP949 lacks.
    std::optional<std::string> group_cp949, message_cp949;
};

struct results_file {
    std::string name;
    text_encoding encoding = text_encoding::utf8;
    std::vector<row> rows;
};

// A text for people: control characters and bytes that are not text are
// shown as \xNN.
std::string for_display(const std::string &text, text_encoding encoding) {
    return shown_text(text, encoding);
}

constexpr const char *header_text = "line,result,group,message";

// A UTF-8 text in CP949, or nothing when CP949 cannot hold it.
std::optional<std::string> to_cp949(const std::string &utf8) {
    std::string out(2 * utf8.size(), '\0');
    const std::int64_t n = ltc_utf8_to_cp949(utf8.data(), utf8.size(), out.data(), out.size(), nullptr);
    if (n < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

results_file read_results(const std::string &path) {
    results_file file;
    file.name = shown_name(path);
    const std::string bytes = read_whole(path);
    std::string_view text = bytes;
    if (text.starts_with("\xff\xfe") || text.starts_with("\xfe\xff"))
        throw bad_file(fmt::format("{}, line 1: the file is UTF-16; save it as UTF-8 or CP949", file.name));
    if (starts_with_utf8_bom(text)) {
        text.remove_prefix(3);
        file.encoding = text_encoding::utf8;
    } else {
        file.encoding = scan_utf8(text, false).valid ? text_encoding::utf8 : text_encoding::cp949;
    }
    const std::vector<record> records = parse_records(text, file.name);
    if (records.empty()) throw bad_file(fmt::format("{}: no header row ({})", file.name, header_text));

    // The columns by name, in any order; a rule column is not compared.
    const record &header = records.front();
    enum { line_column, result_column, group_column, message_column, rule_column, column_count };
    const char *const names[column_count] = {"line", "result", "group", "message", "rule"};
    std::size_t columns[column_count];
    std::fill(std::begin(columns), std::end(columns), std::string::npos);
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const auto known = std::find(std::begin(names), std::end(names), header.fields[i]);
        if (known == std::end(names))
            throw bad_file(fmt::format("{}, line {}: the header has a column \"{}\"; it must be {} (and rule, if any)",
                                       file.name, header.file_line, for_display(header.fields[i], file.encoding),
                                       header_text));
        std::size_t &column = columns[known - std::begin(names)];
        if (column != std::string::npos)
            throw bad_file(
                fmt::format("{}, line {}: the header has the column {} twice", file.name, header.file_line, *known));
        column = i;
    }
    for (int c = line_column; c <= message_column; ++c) {
        if (columns[c] == std::string::npos)
            throw bad_file(fmt::format("{}, line {}: the header has no column {} (a header row {} is needed)",
                                       file.name, header.file_line, names[c], header_text));
    }

    for (auto r = records.begin() + 1; r != records.end(); ++r) {
        if (r->fields.size() != header.fields.size())
            throw bad_file(fmt::format("{}, line {}: {} fields where the header has {}", file.name, r->file_line,
                                       r->fields.size(), header.fields.size()));
        row x;
        x.file_line = r->file_line;
        const std::string &number = r->fields[columns[line_column]];
        const char *const end = number.data() + number.size();
        const bool digits =
            !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || std::from_chars(number.data(), end, x.number).ptr != end || x.number == 0)
            throw bad_file(fmt::format("{}, line {}: the line number \"{}\" is not a whole number from 1 up", file.name,
                                       r->file_line, for_display(number, file.encoding)));
        x.result = r->fields[columns[result_column]];
        x.group = r->fields[columns[group_column]];
        x.message = r->fields[columns[message_column]];
        if (file.encoding == text_encoding::cp949) {
            x.group_cp949 = x.group;
            x.message_cp949 = x.message;
        } else {
            x.group_cp949 = to_cp949(x.group);
            x.message_cp949 = to_cp949(x.message);
        }
        file.rows.push_back(std::move(x));
    }
    return file;
}

// ---- The comparison -------------------------------------------------------------

// The form item a message names: its bracketed labels, such as
// "[A.일반적사항][3.입원일]", or nothing.
std::string form_item(const std::string &shown_message) {
    const std::size_t start = shown_message.find('[');
    if (start == std::string::npos) return {};
    std::size_t end = start;
    while (end < shown_message.size() && shown_message[end] == '[') {
        const std::size_t close = shown_message.find(']', end);
        if (close == std::string::npos) break;
        end = close + 1;
    }
    return shown_message.substr(start, end - start);
}

std::string describe(const row &r, text_encoding encoding) {
    std::string text = "result " + for_display(r.result, encoding);
    if (!r.group.empty())
        text += ", group " + for_display(r.group, encoding);
    else if (r.result == "1")
        text += ", no group (no group applies)";
    if (!r.message.empty() || r.result != "1") text += ", message \"" + for_display(r.message, encoding) + "\"";
    return text;
}

std::string line_range(std::uint64_t first, std::uint64_t last) {
    return first == last ? fmt::format("line {}", first)
                         : fmt::format("lines {} to {} ({} lines)", first, last, last - first + 1);
}

struct report {
    std::uint64_t line;
    std::string text;
};

// Reports of consecutive numbers as ranges; `single` describes a range of one.
template <typename Single>
void add_ranges(std::vector<report> &reports, const std::vector<std::uint64_t> &numbers, const char *what,
                Single single) {
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        std::string text = line_range(numbers[i], numbers[j]) + ": " + what;
        if (i == j) text += " (" + single(i) + ")";
        reports.push_back({numbers[i], text + "\n"});
        i = j + 1;
    }
}

std::string and_list(const std::vector<std::string> &items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

// The report of the differences and the verdict; true when every line matches.
bool compare(const results_file &expected, const results_file &got, std::string &out) {
    for (std::size_t i = 1; i < expected.rows.size(); ++i) {
        if (expected.rows[i].number <= expected.rows[i - 1].number)
            throw bad_file(fmt::format("{}, line {}: line {} comes after line {}; the expected results must be in "
                                       "line order, each line once",
                                       expected.name, expected.rows[i].file_line, expected.rows[i].number,
                                       expected.rows[i - 1].number));
    }

    std::vector<report> reports;
    // The first row of each line in the results; later ones are duplicates.
    std::map<std::uint64_t, const row *> by_number;
    std::uint64_t duplicated = 0;
    bool out_of_order = false;
    for (std::size_t i = 0; i < got.rows.size(); ++i) {
        const row &r = got.rows[i];
        const auto [at, added] = by_number.emplace(r.number, &r);
        if (!added) {
            ++duplicated;
            reports.push_back(
                {r.number, fmt::format("line {}: given again at file line {} of {} (first at file line {}); "
                                       "the first is compared\n",
                                       r.number, r.file_line, got.name, at->second->file_line)});
        } else if (i > 0 && r.number < got.rows[i - 1].number && !out_of_order) {
            out_of_order = true;
            reports.push_back({r.number, fmt::format("line {}: the results are not in line order from here (it follows "
                                                     "line {}, at file line {} of {})\n",
                                                     r.number, got.rows[i - 1].number, r.file_line, got.name)});
        }
    }

    std::uint64_t matching = 0, differing = 0;
    std::vector<std::uint64_t> missing;
    std::vector<const row *> missing_rows;
    for (const row &e : expected.rows) {
        const auto found = by_number.find(e.number);
        if (found == by_number.end()) {
            missing.push_back(e.number);
            missing_rows.push_back(&e);
            continue;
        }
        const row &g = *found->second;
        const bool result_differs = e.result != g.result;
        const bool group_differs = !g.group_cp949 || *e.group_cp949 != *g.group_cp949;
        const bool message_differs = !g.message_cp949 || *e.message_cp949 != *g.message_cp949;
        if (!result_differs && !group_differs && !message_differs) {
            ++matching;
            continue;
        }
        ++differing;
        std::vector<std::string> what;
        if (result_differs) what.push_back("the result");
        if (group_differs) what.push_back("the group");
        if (message_differs) what.push_back("the message");
        std::string item = form_item(for_display(e.message, expected.encoding));
        if (item.empty()) item = form_item(for_display(g.message, got.encoding));
        std::string text =
            fmt::format("line {}: {} {}", e.number, and_list(what), what.size() == 1 ? "differs" : "differ");
        if (!item.empty()) text += ", form item " + item;
        text += fmt::format("\n  expected: {}\n  got:      {}\n", describe(e, expected.encoding),
                            describe(g, got.encoding));
        if (!g.message_cp949 || !g.group_cp949) {
            text += "  (the results have text that CP949 cannot hold)\n";
        } else if (message_differs && !result_differs) {
            const std::string &a = *e.message_cp949, &b = *g.message_cp949;
            const auto first = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
            text += fmt::format("  (the messages differ from byte {} on, in CP949)\n", first.first - a.begin() + 1);
        }
        reports.push_back({e.number, text});
    }
    add_ranges(reports, missing, "missing from the results",
               [&](std::size_t i) { return "expected " + describe(*missing_rows[i], expected.encoding); });

    std::vector<std::uint64_t> extra;
    std::map<std::uint64_t, const row *> extra_rows;
    for (const auto &[number, r] : by_number) {
        const auto at = std::lower_bound(expected.rows.begin(), expected.rows.end(), number,
                                         [](const row &e, std::uint64_t n) { return e.number < n; });
        const bool known = at != expected.rows.end() && at->number == number;
        if (!known) {
            extra.push_back(number);
            extra_rows[number] = r;
        }
    }
    add_ranges(reports, extra, "not in the expected results",
               [&](std::size_t i) { return "got " + describe(*extra_rows[extra[i]], got.encoding); });

    std::stable_sort(reports.begin(), reports.end(), [](const report &a, const report &b) { return a.line < b.line; });
    for (const report &r : reports) out += r.text;

    const std::uint64_t total = expected.rows.size();
    const bool pass = reports.empty();
    if (pass) {
        out += fmt::format("PASS: all {} lines match the expected results\n", total);
    } else {
        std::vector<std::string> problems;
        if (differing > 0) problems.push_back(fmt::format("{} {}", differing, differing == 1 ? "differs" : "differ"));
        if (!missing.empty()) problems.push_back(fmt::format("{} missing", missing.size()));
        if (!extra.empty()) problems.push_back(fmt::format("{} not expected", extra.size()));
        if (duplicated > 0) problems.push_back(fmt::format("{} given twice", duplicated));
        if (out_of_order) problems.push_back("not in line order");
        out +=
            fmt::format("FAIL: {} of {} lines match the expected results; {}\n", matching, total, and_list(problems));
    }
    return pass;
}

}  // namespace

int run_verify(const verify_options &options) {
    try {
        if (options.expected == "-" && options.results == "-")
            throw io_error(text(text_id::both_standard_input));
        const results_file expected = read_results(options.expected);
        for (const row &r : expected.rows) {
            if (!r.group_cp949 || !r.message_cp949)
                throw bad_file(fmt::format("{}, line {}: a text that CP949 cannot hold", expected.name, r.file_line));
        }
        const results_file got = read_results(options.results);
        std::string out;
        const bool pass = compare(expected, got, out);
        if (const int status = write_report(out); status != 0) return status;
        return pass ? 0 : 1;
    } catch (const std::runtime_error &e) {
        report_error(e.what());
        return 2;
    }
}

}  // namespace ltcgroup
