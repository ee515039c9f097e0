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
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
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

// Whether a text given in pieces is well-formed UTF-8 (a sequence cut by
// the end of the text is not).
class utf8_check {
public:
    void feed(const char *bytes, std::size_t n) {
        for (std::size_t k = 0; k < n && valid_; ++k) {
            const auto b = static_cast<unsigned char>(bytes[k]);
            if (need_ == 0) {
                if (b < 0x80) continue;
                low_ = 0x80, high_ = 0xBF;
                if (b >= 0xC2 && b <= 0xDF) {
                    need_ = 1;
                } else if (b >= 0xE0 && b <= 0xEF) {
                    need_ = 2;
                    if (b == 0xE0) low_ = 0xA0;   // overlong
                    if (b == 0xED) high_ = 0x9F;  // surrogates
                } else if (b >= 0xF0 && b <= 0xF4) {
                    need_ = 3;
                    if (b == 0xF0) low_ = 0x90;   // overlong
                    if (b == 0xF4) high_ = 0x8F;  // past U+10FFFF
                } else {
                    valid_ = false;
                }
            } else if (b < low_ || b > high_) {
                valid_ = false;
            } else {
                --need_;
                low_ = 0x80, high_ = 0xBF;
            }
        }
    }
    bool valid() const { return valid_ && need_ == 0; }

private:
    bool valid_ = true;
    int need_ = 0;
    unsigned char low_ = 0x80, high_ = 0xBF;
};

// A file read a block at a time, with a look at the next two bytes.  It
// keeps track of whether the bytes so far are UTF-8.
class byte_source {
public:
    explicit byte_source(const std::string &path) : name_(shown_name(path)), standard_input_(path == "-") {
#ifdef _WIN32
        constexpr int flags = O_RDONLY | O_BINARY | O_NOINHERIT;
#else
        constexpr int flags = O_RDONLY | O_CLOEXEC;
#endif
        fd_ = standard_input_ ? STDIN_FILENO : file_names::open_file(path.c_str(), flags);
        if (fd_ < 0) throw io_error(say(text_id::cannot_open, name_, error_reason(errno)));
    }
    byte_source(const byte_source &) = delete;
    byte_source &operator=(const byte_source &) = delete;
    ~byte_source() {
        if (!standard_input_) ::close(fd_);
    }

    const std::string &name() const { return name_; }

    // The byte `ahead` places on, or -1 past the end.
    int peek(std::size_t ahead = 0) {
        if (pos_ + ahead >= len_ && !fill(ahead + 1)) return -1;
        return static_cast<unsigned char>(buffer_[pos_ + ahead]);
    }
    void skip(std::size_t n) { pos_ += n; }
    int get() {
        const int c = peek();
        if (c >= 0) ++pos_;
        return c;
    }
    // Reads to the end, so that utf8() speaks of the whole file.
    void drain() {
        pos_ = len_;
        while (fill(1)) pos_ = len_;
    }
    bool utf8() const { return check_.valid(); }

private:
    // Reads until the buffer holds `want` bytes from pos_ (at most a block);
    // false when the file ends first.
    bool fill(std::size_t want) {
        if (pos_ > 0) {
            std::memmove(buffer_.get(), buffer_.get() + pos_, len_ - pos_);
            len_ -= pos_;
            pos_ = 0;
        }
        while (len_ < want) {
            if (at_end_) return false;
            const auto n = ::read(fd_, buffer_.get() + len_, block - len_);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw io_error(say(text_id::cannot_read, name_, error_reason(errno)));
            if (n == 0) {
                at_end_ = true;
                return false;
            }
            check_.feed(buffer_.get() + len_, static_cast<std::size_t>(n));
            len_ += static_cast<std::size_t>(n);
        }
        return true;
    }

    static constexpr std::size_t block = 1 << 16;
    std::string name_;
    bool standard_input_;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_{new char[block]};
    std::size_t pos_ = 0, len_ = 0;
    bool at_end_ = false;
    utf8_check check_;
};

// ---- CSV records -------------------------------------------------------------

// The records of an RFC 4180 text, one at a time; empty lines are skipped.
class record_reader {
public:
    explicit record_reader(byte_source &in) : in_(in) {}

    // The fields of the next record, and the file line where it starts
    // (from 1); false at the end of the file.  The fields stay valid until
    // the next call.
    bool next(std::vector<std::string> &fields, std::size_t &count, std::uint64_t &file_line) {
        while (const std::size_t end = line_end()) end_line(end);
        if (in_.peek() < 0) return false;
        file_line = line_;
        count = 0;
        for (;;) {
            if (count == fields.size()) fields.emplace_back();
            std::string &field = fields[count++];
            field.clear();
            if (in_.peek() == '"') {
                const std::uint64_t start = line_;
                in_.skip(1);
                for (;;) {
                    const int c = in_.get();
                    if (c < 0)
                        throw bad_file(
                            fmt::format("{}, line {}: a quoted field has no closing quote", in_.name(), start));
                    if (c == '"') {
                        if (in_.peek() == '"') {
                            field += '"';
                            in_.skip(1);
                            continue;
                        }
                        break;
                    }
                    if (c == '\n') ++line_;
                    field += static_cast<char>(c);
                }
                if (in_.peek() >= 0 && in_.peek() != ',' && line_end() == 0) {
                    lone_cr();
                    throw bad_file(
                        fmt::format("{}, line {}: text after the closing quote of a field", in_.name(), line_));
                }
            } else {
                for (int c = in_.peek(); c >= 0 && c != ',' && line_end() == 0; c = in_.peek()) {
                    if (c == '"')
                        throw bad_file(
                            fmt::format("{}, line {}: a quote within a field that is not quoted", in_.name(), line_));
                    if (c == '\r') lone_cr();
                    field += static_cast<char>(c);
                    in_.skip(1);
                }
            }
            if (in_.peek() == ',') {
                in_.skip(1);
                continue;
            }
            if (const std::size_t end = line_end()) end_line(end);
            return true;
        }
    }

private:
    // The length of the line end at the next byte (LF, CR LF, or a CR that
    // ends the file), or 0.
    std::size_t line_end() {
        const int c = in_.peek();
        if (c == '\n') return 1;
        if (c == '\r') {
            const int after = in_.peek(1);
            if (after < 0) return 1;
            if (after == '\n') return 2;
        }
        return 0;
    }
    void end_line(std::size_t end) {
        in_.skip(end);
        ++line_;
        line_ended_ = true;
    }
    // A CR that is not followed by LF, outside quotes, before any line has
    // ended: the lines end in CR alone.
    void lone_cr() {
        if (!line_ended_ && in_.peek() == '\r') throw bad_file(say(text_id::verify_cr_line_ends, in_.name()));
    }

    byte_source &in_;
    std::uint64_t line_ = 1;
    bool line_ended_ = false;
};

// ---- Results files -------------------------------------------------------------

// The texts of a row (its result, group and message), held once for all
// the rows that have them: a results file has few different ones.
struct content {
    std::string result, group, message;
    // The group and the message as CP949 bytes, the way the library gives
    // them; nothing when a UTF-8 text has characters that CP949 lacks.
    std::optional<std::string> group_cp949, message_cp949;
    std::uint64_t first_line = 0;  // the file line of its first row
};

// A row: the assessment's line in the test file and its texts.
struct expected_row {
    std::uint64_t number;
    std::uint32_t content;
};
struct got_row {
    std::uint64_t number;
    std::uint64_t file_line;  // where the row is in its own file
    std::uint32_t content;
};

// The rows of a file are kept in a deque: no copy of them all as they grow.
template <typename Row>
struct results_file {
    std::string name;
    text_encoding encoding = text_encoding::utf8;
    std::vector<content> contents;
    std::deque<Row> rows;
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

// Reads a results file, row by row: `add(number, content, file_line)` takes
// each row.
template <typename Row, typename Add>
void read_results(const std::string &path, results_file<Row> &file, Add add) {
    byte_source in(path);
    file.name = in.name();
    const bool utf16 = (in.peek() == 0xff && in.peek(1) == 0xfe) || (in.peek() == 0xfe && in.peek(1) == 0xff);
    if (utf16) throw bad_file(fmt::format("{}, line 1: the file is UTF-16; save it as UTF-8 or CP949", file.name));
    const bool bom = in.peek() == 0xef && in.peek(1) == 0xbb && in.peek(2) == 0xbf;
    if (bom) in.skip(3);
    // The file's encoding, once all of it has been read: error messages
    // show its texts the way the comparison reads them.
    const auto encoding = [&] {
        in.drain();
        return bom || in.utf8() ? text_encoding::utf8 : text_encoding::cp949;
    };

    record_reader records(in);
    std::vector<std::string> header, fields;
    std::size_t header_count = 0, count = 0;
    std::uint64_t header_line = 0, file_line = 0;
    if (!records.next(header, header_count, header_line))
        throw bad_file(fmt::format("{}: no header row ({})", file.name, header_text));

    // The columns by name, in any order; a rule column is not compared.
    enum { line_column, result_column, group_column, message_column, rule_column, column_count };
    const char *const names[column_count] = {"line", "result", "group", "message", "rule"};
    std::size_t columns[column_count];
    std::fill(std::begin(columns), std::end(columns), std::string::npos);
    for (std::size_t i = 0; i < header_count; ++i) {
        const auto known = std::find(std::begin(names), std::end(names), header[i]);
        if (known == std::end(names))
            throw bad_file(fmt::format("{}, line {}: the header has a column \"{}\"; it must be {} (and rule, if any)",
                                       file.name, header_line, for_display(header[i], encoding()), header_text));
        std::size_t &column = columns[known - std::begin(names)];
        if (column != std::string::npos)
            throw bad_file(
                fmt::format("{}, line {}: the header has the column {} twice", file.name, header_line, *known));
        column = i;
    }
    for (int c = line_column; c <= message_column; ++c) {
        if (columns[c] == std::string::npos)
            throw bad_file(fmt::format("{}, line {}: the header has no column {} (a header row {} is needed)",
                                       file.name, header_line, names[c], header_text));
    }

    // Each different result, group and message once, by its bytes.
    std::unordered_map<std::string, std::uint32_t> known;
    std::string key;
    while (records.next(fields, count, file_line)) {
        if (count != header_count)
            throw bad_file(fmt::format("{}, line {}: {} fields where the header has {}", file.name, file_line, count,
                                       header_count));
        const std::string &number = fields[columns[line_column]];
        std::uint64_t value = 0;
        const char *const end = number.data() + number.size();
        const bool digits =
            !number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!digits || std::from_chars(number.data(), end, value).ptr != end || value == 0)
            throw bad_file(fmt::format("{}, line {}: the line number \"{}\" is not a whole number from 1 up", file.name,
                                       file_line, for_display(number, encoding())));
        const std::string &result = fields[columns[result_column]], &group = fields[columns[group_column]],
                          &message = fields[columns[message_column]];
        key.clear();
        for (const std::string *text : {&result, &group}) {
            key += std::to_string(text->size());
            key += ':';
            key += *text;
        }
        key += message;
        const auto [at, added] = known.try_emplace(key, static_cast<std::uint32_t>(file.contents.size()));
        if (added) {
            if (file.contents.size() == UINT32_MAX)
                throw bad_file(fmt::format("{}: more different results than ltcgroup can hold", file.name));
            file.contents.push_back({result, group, message, std::nullopt, std::nullopt, file_line});
        }
        add(value, at->second, file_line);
    }

    file.encoding = encoding();
    for (content &c : file.contents) {
        if (file.encoding == text_encoding::cp949) {
            c.group_cp949 = c.group;
            c.message_cp949 = c.message;
        } else {
            c.group_cp949 = to_cp949(c.group);
            c.message_cp949 = to_cp949(c.message);
        }
    }
}

results_file<expected_row> read_expected(const std::string &path) {
    results_file<expected_row> file;
    std::uint64_t previous = 0;
    read_results(path, file, [&](std::uint64_t number, std::uint32_t content, std::uint64_t file_line) {
        if (number <= previous)
            throw bad_file(fmt::format("{}, line {}: line {} comes after line {}; the expected results must be in "
                                       "line order, each line once",
                                       file.name, file_line, number, previous));
        file.rows.push_back({number, content});
        previous = number;
    });
    // The first row with a text that CP949 cannot hold.
    const content *first = nullptr;
    for (const content &c : file.contents) {
        if ((!c.group_cp949 || !c.message_cp949) && (first == nullptr || c.first_line < first->first_line)) first = &c;
    }
    if (first != nullptr)
        throw bad_file(fmt::format("{}, line {}: a text that CP949 cannot hold", file.name, first->first_line));
    return file;
}

results_file<got_row> read_got(const std::string &path) {
    results_file<got_row> file;
    read_results(path, file, [&](std::uint64_t number, std::uint32_t content, std::uint64_t file_line) {
        file.rows.push_back({number, file_line, content});
    });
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

std::string describe(const content &r, text_encoding encoding) {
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

// The report on standard output, written a block at a time.
class report_writer {
public:
    void add(std::string_view text) {
        if (status_ != 0) return;
        buffer_ += text;
        if (buffer_.size() >= 1 << 16) flush();
    }
    // 0, or the exit status of a failed write (and nothing is written after it).
    int flush() {
        if (status_ == 0 && !buffer_.empty()) status_ = write_report(buffer_);
        buffer_.clear();
        return status_;
    }
    int status() const { return status_; }

private:
    std::string buffer_;
    int status_ = 0;
};

// A report of the consecutive lines first to last; `single` describes a
// range of one.
void add_range(report_writer &out, std::uint64_t first, std::uint64_t last, const char *what,
               const std::string &single) {
    std::string text = line_range(first, last) + ": " + what;
    if (first == last) text += " (" + single + ")";
    out.add(text + "\n");
}

std::string and_list(const std::vector<std::string> &items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

// The differences, in line order, and the verdict; true when every line
// matches.  For a line the notes on its rows in the results (out of order,
// given again) come first, then what differs.
bool compare(const results_file<expected_row> &expected, const results_file<got_row> &got, report_writer &out) {
    // The results by line number: the rows themselves when they are in line
    // order, or else their places sorted by line number.  A line's first row
    // is compared; later ones are duplicates.
    const std::deque<got_row> &rows = got.rows;
    const bool in_order =
        std::is_sorted(rows.begin(), rows.end(), [](const got_row &a, const got_row &b) { return a.number < b.number; });
    std::vector<std::size_t> order;
    if (!in_order) {
        order.resize(rows.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return rows[a].number < rows[b].number; });
    }
    const std::size_t ng = rows.size(), ne = expected.rows.size();
    const auto place = [&](std::size_t k) { return in_order ? k : order[k]; };
    const auto got_at = [&](std::size_t k) -> const got_row & { return rows[place(k)]; };
    const auto group_end = [&](std::size_t k) {
        const std::uint64_t number = got_at(k).number;
        while (k < ng && got_at(k).number == number) ++k;
        return k;
    };

    // The first row that is not in line order and not given before.
    std::size_t out_of_order_row = ng;
    if (!in_order) {
        for (std::size_t i = 1; i < ng && out_of_order_row == ng; ++i) {
            if (rows[i].number >= rows[i - 1].number) continue;
            const auto first = std::lower_bound(order.begin(), order.end(), rows[i].number,
                                                [&](std::size_t a, std::uint64_t n) { return rows[a].number < n; });
            if (*first == i) out_of_order_row = i;
        }
    }

    std::uint64_t matching = 0, differing = 0, missing = 0, extra = 0, duplicated = 0;
    // The notes on the rows of a line: the sorted places k to end.
    const auto notes = [&](std::size_t k, std::size_t end) {
        const got_row &first = got_at(k);
        if (place(k) == out_of_order_row) {
            const got_row &before = rows[out_of_order_row - 1];
            out.add(fmt::format("line {}: the results are not in line order from here (it follows line {}, at file "
                                "line {} of {})\n",
                                first.number, before.number, first.file_line, got.name));
        }
        for (++k; k < end; ++k) {
            ++duplicated;
            out.add(fmt::format("line {}: given again at file line {} of {} (first at file line {}); the first is "
                                "compared\n",
                                first.number, got_at(k).file_line, got.name, first.file_line));
        }
    };
    const auto compare_line = [&](const expected_row &er, const got_row &gr) {
        const content &e = expected.contents[er.content], &g = got.contents[gr.content];
        const bool result_differs = e.result != g.result;
        const bool group_differs = !g.group_cp949 || *e.group_cp949 != *g.group_cp949;
        const bool message_differs = !g.message_cp949 || *e.message_cp949 != *g.message_cp949;
        if (!result_differs && !group_differs && !message_differs) {
            ++matching;
            return;
        }
        ++differing;
        std::vector<std::string> what;
        if (result_differs) what.push_back("the result");
        if (group_differs) what.push_back("the group");
        if (message_differs) what.push_back("the message");
        std::string item = form_item(for_display(e.message, expected.encoding));
        if (item.empty()) item = form_item(for_display(g.message, got.encoding));
        std::string text =
            fmt::format("line {}: {} {}", er.number, and_list(what), what.size() == 1 ? "differs" : "differ");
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
        out.add(text);
    };

    // Every line of either file, in order.
    std::size_t i = 0, k = 0;
    while ((i < ne || k < ng) && out.status() == 0) {
        const std::uint64_t e_number = i < ne ? expected.rows[i].number : UINT64_MAX;
        const std::uint64_t g_number = k < ng ? got_at(k).number : UINT64_MAX;
        if (i < ne && k < ng && e_number == g_number) {
            const std::size_t end = group_end(k);
            notes(k, end);
            compare_line(expected.rows[i], got_at(k));
            ++i;
            k = end;
        } else if (i < ne && (k == ng || e_number < g_number)) {
            // Missing: the consecutive lines from here that the results lack.
            std::size_t last = i;
            while (last + 1 < ne && expected.rows[last + 1].number == expected.rows[last].number + 1 &&
                   (k == ng || expected.rows[last + 1].number < g_number))
                ++last;
            missing += last - i + 1;
            add_range(out, e_number, expected.rows[last].number, "missing from the results",
                      i == last ? "expected " + describe(expected.contents[expected.rows[i].content], expected.encoding)
                                : std::string());
            i = last + 1;
        } else {
            // Not expected: the consecutive lines from here that the expected
            // results lack.
            std::size_t end = group_end(k);
            std::uint64_t last = g_number;
            while (end < ng && got_at(end).number == last + 1 &&
                   (i == ne || got_at(end).number < e_number)) {
                ++last;
                end = group_end(end);
            }
            extra += last - g_number + 1;
            std::size_t next = group_end(k);
            notes(k, next);
            add_range(out, g_number, last, "not in the expected results",
                      g_number == last ? "got " + describe(got.contents[got_at(k).content], got.encoding)
                                       : std::string());
            for (k = next; k < end; k = next) {
                next = group_end(k);
                notes(k, next);
            }
        }
    }

    const std::uint64_t total = ne;
    const bool pass = differing == 0 && missing == 0 && extra == 0 && duplicated == 0 && out_of_order_row == ng;
    if (pass) {
        out.add(fmt::format("PASS: all {} lines match the expected results\n", total));
    } else {
        std::vector<std::string> problems;
        if (differing > 0) problems.push_back(fmt::format("{} {}", differing, differing == 1 ? "differs" : "differ"));
        if (missing > 0) problems.push_back(fmt::format("{} missing", missing));
        if (extra > 0) problems.push_back(fmt::format("{} not expected", extra));
        if (duplicated > 0) problems.push_back(fmt::format("{} given twice", duplicated));
        if (out_of_order_row != ng) problems.push_back("not in line order");
        out.add(
            fmt::format("FAIL: {} of {} lines match the expected results; {}\n", matching, total, and_list(problems)));
    }
    return pass;
}

}  // namespace

int run_verify(const verify_options &options) {
    try {
        if (options.expected == "-" && options.results == "-")
            throw io_error(text(text_id::both_standard_input));
        const results_file<expected_row> expected = read_expected(options.expected);
        const results_file<got_row> got = read_got(options.results);
        report_writer out;
        const bool pass = compare(expected, got, out);
        if (const int status = out.flush(); status != 0) return status;
        return pass ? 0 : 1;
    } catch (const std::bad_alloc &) {
        report_error(text(text_id::out_of_memory));
        return 2;
    } catch (const std::runtime_error &e) {
        report_error(e.what());
        return 2;
    }
}

}  // namespace ltcgroup
