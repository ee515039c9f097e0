// ltcgrouper._core: the library's calls for Python.
//
// One line is grouped or explained on the caller's thread.  Batches (a list
// of lines, or a whole file read from a descriptor) are grouped without the
// GIL on worker threads, each worker taking a contiguous slice of the lines,
// and come back in input order: the same rows for any number of threads.
// Python objects are made only after the work, with the GIL held; texts that
// repeat (messages, field names, codes) become one str object each.
#include "ltcgrouper.h"
#include "version.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <iconv.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace py = pybind11;

namespace {

// A line that never reached the library: UTF-8 input it could not convert.
constexpr std::int8_t stage_input = 3;

const char *stage_name(int stage) {
    switch (stage) {
    case LTC_STAGE_PARSING: return "parsing";
    case LTC_STAGE_VALIDATION: return "validation";
    case LTC_STAGE_CLASSIFIED: return "classified";
    case stage_input: return "input";
    default: return "unknown";
    }
}

// Bytes of a file's line that are kept: the library reads 600 at most, and a
// UTF-8 line needs at most half as many again before it is converted.  The
// same limit as the command-line program's, so that both read alike.
constexpr std::size_t kept_line_bytes = 4096;

// Lines grouped per round of the worker threads.
constexpr std::size_t lines_per_chunk = 65536;
// Below this many lines per thread, fewer threads are started.
constexpr std::size_t min_lines_per_thread = 256;

constexpr std::uint32_t no_text = UINT32_MAX;

// Texts met while grouping (messages, field names), each stored once.
class text_table {
public:
    std::uint32_t id(std::string_view text) {
        if (const auto it = ids_.find(text); it != ids_.end()) return it->second;
        const auto n = static_cast<std::uint32_t>(texts_.size());
        ids_.emplace(std::string(text), n);
        texts_.emplace_back(text);
        return n;
    }
    const std::string &text(std::uint32_t id) const { return texts_[id]; }
    std::size_t size() const { return texts_.size(); }

private:
    struct hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::uint32_t, hash, std::equal_to<>> ids_;
    std::vector<std::string> texts_;
};

// A message is kept as its UTF-8 text, a NUL, and its CP949 bytes.
std::string message_key(const char *utf8, const char *cp949) {
    std::string key(utf8);
    key += '\0';
    key += cp949;
    return key;
}

std::string_view message_utf8_of(const std::string &key) { return std::string_view(key.c_str()); }
std::string_view message_cp949_of(const std::string &key) {
    const std::size_t nul = key.find('\0');
    return nul == std::string::npos ? std::string_view() : std::string_view(key).substr(nul + 1);
}

// One result row: a line, or with every finding, one finding of a line.
struct row {
    std::uint64_t line = 0;    // 1-based line number (files)
    std::uint64_t length = 0;  // the line's full length in bytes (files)
    std::int8_t result = 0;
    std::int8_t stage = 0;
    std::int16_t finding = 0;  // 1-based finding number, 0 for none
    char code[4] = {};
    std::int32_t position = -1;  // -1: not given
    std::int32_t width = -1;
    std::uint32_t field = no_text;
    std::uint32_t message = no_text;
    // Classification, when stage is classified.
    std::int32_t numbers[7] = {};  // rule_set .. parenteral_nutrition_indicator, category1_tier_count
    std::int8_t met[6] = {};
    char subgroup[6][3] = {};
    char major[2] = {};
};

constexpr const char *number_names[7] = {"rule_set",
                                         "adl_score",
                                         "ulcer_total",
                                         "skin_care_count",
                                         "tube_feeding_indicator",
                                         "parenteral_nutrition_indicator",
                                         "category1_tier_count"};

// UTF-8 to CP949 as the command-line program converts (glibc iconv).
class utf8_to_cp949 {
public:
    utf8_to_cp949() : cd_(iconv_open("CP949", "UTF-8")) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("this system's iconv cannot convert UTF-8 to CP949");
    }
    utf8_to_cp949(const utf8_to_cp949 &) = delete;
    utf8_to_cp949 &operator=(const utf8_to_cp949 &) = delete;
    ~utf8_to_cp949() { iconv_close(cd_); }

    // Converts text into out; on failure returns the offset of the first byte
    // that could not be converted.  cut: the text is the kept start of a
    // longer line, so a sequence cut at its end is no error.
    std::optional<std::size_t> convert(std::string_view text, bool cut, std::string &out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.resize(text.size() * 2 + 8);
        char *in = const_cast<char *>(text.data());
        std::size_t in_left = text.size();
        char *o = out.data();
        std::size_t out_left = out.size();
        while (in_left > 0) {
            if (iconv(cd_, &in, &in_left, &o, &out_left) != static_cast<std::size_t>(-1)) break;
            if (errno == EINVAL && cut) break;
            out.resize(static_cast<std::size_t>(o - out.data()));
            return static_cast<std::size_t>(in - text.data());
        }
        out.resize(static_cast<std::size_t>(o - out.data()));
        return std::nullopt;
    }

private:
    iconv_t cd_;
};

// What one worker thread owns: its explanation, its texts and its rows.
struct worker {
    std::unique_ptr<ltc_explanation> e = std::make_unique<ltc_explanation>();
    text_table fields, messages;
    std::vector<std::uint32_t> field_map, message_map;  // local id -> id of the whole run
    std::optional<utf8_to_cp949> converter;
    std::string converted;
    std::vector<row> rows;

    void describe(row &r, const ltc_finding &f) {
        const bool named = f.field_name[0] != '\0';
        if (named) r.field = fields.id(f.field_name);
        if (named && f.field_position >= 0) {
            r.position = f.field_position;
            r.width = f.field_width;
        }
        r.message = messages.id(message_key(f.message_utf8, f.message_cp949));
    }

    // The rows of one explained line.
    void add(const ltc_explanation &x, std::uint64_t line, std::uint64_t length, bool all_findings) {
        row base;
        base.line = line;
        base.length = length;
        base.result = static_cast<std::int8_t>(x.result);
        base.stage = static_cast<std::int8_t>(x.stage);
        std::memcpy(base.code, x.group_code, sizeof base.code);
        base.code[3] = '\0';
        if (x.stage == LTC_STAGE_CLASSIFIED) {
            const std::int32_t numbers[7] = {x.rule_set,
                                             x.adl_score,
                                             x.ulcer_total,
                                             x.skin_care_count,
                                             x.tube_feeding_indicator,
                                             x.parenteral_nutrition_indicator,
                                             x.category1_tier_count};
            std::memcpy(base.numbers, numbers, sizeof numbers);
            for (int k = 0; k < 6; ++k) {
                base.met[k] = x.category_met[k] != 0;
                std::memcpy(base.subgroup[k], x.subgroup_code[k], 3);
                base.subgroup[k][2] = '\0';
            }
            base.major[0] = x.major_category[0];
        }
        if (x.result == 1) {
            rows.push_back(base);
            return;
        }
        if (!all_findings) {
            base.finding = 1;
            describe(base, x.failure);
            rows.push_back(base);
            return;
        }
        const int count = std::clamp(x.finding_count, 0, LTC_MAX_FINDINGS);
        for (int i = 0; i < count; ++i) {
            row r = base;
            r.finding = static_cast<std::int16_t>(i + 1);
            describe(r, x.findings[i]);
            rows.push_back(r);
        }
        if (x.more_findings) {
            row r = base;
            const std::string more = "more findings than the " + std::to_string(LTC_MAX_FINDINGS) + " shown";
            r.message = messages.id(message_key(more.c_str(), ""));
            rows.push_back(r);
        }
    }

    // A UTF-8 line that could not become CP949, as the command-line program
    // reports it.
    void add_unconvertible(std::size_t offset, std::uint64_t line, std::uint64_t length) {
        row r;
        r.line = line;
        r.length = length;
        r.result = -1;
        r.stage = stage_input;
        r.finding = 1;
        const std::string text =
            "input line is not UTF-8 text that CP949 can hold (byte " + std::to_string(offset + 1) + ")";
        r.message = messages.id(message_key(text.c_str(), ""));
        rows.push_back(r);
    }
};

// Runs work(worker, begin, end) over [0, n) on up to `threads` threads, each
// on one contiguous slice, the first slice to the first worker.
void run_parallel(std::vector<worker> &workers, std::size_t n,
                  const std::function<void(worker &, std::size_t, std::size_t)> &work) {
    const std::size_t wanted = std::max<std::size_t>(1, (n + min_lines_per_thread - 1) / min_lines_per_thread);
    const std::size_t count = std::min(workers.size(), wanted);
    if (count <= 1) {
        work(workers[0], 0, n);
        return;
    }
    std::vector<std::exception_ptr> failures(count);
    std::vector<std::thread> pool;
    pool.reserve(count);
    for (std::size_t t = 0; t < count; ++t)
        pool.emplace_back([&, t] {
            try {
                work(workers[t], n * t / count, n * (t + 1) / count);
            } catch (...) {
                failures[t] = std::current_exception();
            }
        });
    for (auto &thread : pool) thread.join();
    for (auto &failure : failures)
        if (failure) std::rethrow_exception(failure);
}

// The rows of a whole run, in input order, with the texts of all workers.
struct run_rows {
    std::vector<row> rows;
    text_table fields, messages;

    // Moves the workers' rows here, in worker order, and renumbers their texts.
    void collect(std::vector<worker> &workers) {
        for (worker &w : workers) {
            for (std::size_t i = w.field_map.size(); i < w.fields.size(); ++i)
                w.field_map.push_back(fields.id(w.fields.text(static_cast<std::uint32_t>(i))));
            for (std::size_t i = w.message_map.size(); i < w.messages.size(); ++i)
                w.message_map.push_back(messages.id(w.messages.text(static_cast<std::uint32_t>(i))));
            for (row &r : w.rows) {
                if (r.field != no_text) r.field = w.field_map[r.field];
                if (r.message != no_text) r.message = w.message_map[r.message];
            }
            rows.insert(rows.end(), w.rows.begin(), w.rows.end());
            w.rows.clear();
        }
    }
};

std::vector<worker> make_workers(unsigned threads, bool utf8) {
    std::vector<worker> workers(std::max(1u, threads));
    if (utf8)
        for (worker &w : workers) w.converter.emplace();
    return workers;
}

// ---- Lines of a file ------------------------------------------------------

// Lines as the command-line program reads them: each ends at LF (a last line
// without LF counts, an empty end does not); the CR before an LF stays on the
// line for the library to cut; of a long line the first kept_line_bytes are
// kept and its full length counted.
struct line_block {
    struct line {
        std::size_t offset;
        std::size_t kept;
        std::uint64_t length;
    };
    std::vector<char> bytes;  // each line's kept bytes and a NUL
    std::vector<line> lines;

    const char *text(const line &l) const { return bytes.data() + l.offset; }
};

struct read_failure {
    int error;
};

class line_reader {
public:
    line_reader(int fd, bool skip_bom) : fd_(fd), skip_bom_(skip_bom), buffer_(1 << 20) {}

    // Fills the block with up to max_lines lines; false when none were left.
    bool read(line_block &block, std::size_t max_lines) {
        block.bytes.clear();
        block.lines.clear();
        while (block.lines.size() < max_lines) {
            if (pos_ == end_ && !fill()) {
                if (started_) finish(block);
                break;
            }
            const char *begin = buffer_.data() + pos_;
            const std::size_t available = end_ - pos_;
            const void *nl = std::memchr(begin, '\n', available);
            const std::size_t chunk =
                nl != nullptr ? static_cast<std::size_t>(static_cast<const char *>(nl) - begin) : available;
            if (!started_) {
                started_ = true;
                start_ = block.bytes.size();
                kept_ = 0;
                length_ = 0;
            }
            const std::size_t keep = std::min(chunk, kept_line_bytes - kept_);
            block.bytes.insert(block.bytes.end(), begin, begin + keep);
            kept_ += keep;
            length_ += chunk;
            pos_ += chunk;
            if (nl != nullptr) {
                ++pos_;
                finish(block);
            }
        }
        return !block.lines.empty();
    }

private:
    bool fill() {
        if (eof_) return false;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throw read_failure{errno};
            }
            pos_ = 0;
            end_ = static_cast<std::size_t>(n);
            if (n == 0) eof_ = true;
            return n > 0;
        }
    }

    void finish(line_block &block) {
        std::size_t offset = start_, kept = kept_;
        std::uint64_t length = length_;
        if (first_ && skip_bom_ && kept >= 3 && std::memcmp(block.bytes.data() + start_, "\xef\xbb\xbf", 3) == 0) {
            offset += 3;
            kept -= 3;
            length -= 3;
        }
        first_ = false;
        block.bytes.push_back('\0');
        block.lines.push_back({offset, kept, length});
        started_ = false;
    }

    int fd_;
    bool skip_bom_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    bool first_ = true;
    bool started_ = false;  // a line has begun and not yet ended
    std::size_t start_ = 0, kept_ = 0;
    std::uint64_t length_ = 0;
};

// ---- Python values --------------------------------------------------------

py::object str_or_none(const char *text) {
    if (text[0] == '\0') return py::none();
    return py::str(text);
}

py::object place_or_none(const ltc_finding &f, std::int32_t value) {
    if (f.field_name[0] == '\0' || f.field_position < 0) return py::none();
    return py::int_(value);
}

py::tuple finding_tuple(const ltc_finding &f) {
    return py::make_tuple(py::str(f.message_utf8), py::bytes(f.message_cp949), str_or_none(f.field_name),
                          place_or_none(f, f.field_position), place_or_none(f, f.field_width));
}

const char *checked_text(const py::bytes &line) { return PyBytes_AS_STRING(line.ptr()); }

unsigned thread_count(int threads) {
    if (threads < 1) throw py::value_error("threads must be at least 1");
    return static_cast<unsigned>(std::min(threads, 1024));
}

// One str object per text of the run, made on first use.
class str_cache {
public:
    explicit str_cache(const text_table &texts, bool cp949_part = false)
        : texts_(texts), cp949_(cp949_part), made_(texts.size()) {}
    py::object get(std::uint32_t id) {
        if (id == no_text) return py::none();
        if (!made_[id]) {
            const std::string &key = texts_.text(id);
            if (cp949_) {
                const std::string_view bytes = message_cp949_of(key);
                made_[id] = bytes.empty() ? py::object(py::none()) : py::object(py::bytes(bytes.data(), bytes.size()));
            } else {
                const std::string_view text = message_utf8_of(key);
                made_[id] = py::str(text.data(), text.size());
            }
        }
        return made_[id];
    }

private:
    const text_table &texts_;
    bool cp949_;
    std::vector<py::object> made_;
};

class code_cache {
public:
    py::object get(const char *code) {
        if (code[0] == '\0') return py::none();
        auto it = made_.find(code);
        if (it == made_.end()) it = made_.emplace(code, py::str(code)).first;
        return it->second;
    }

private:
    std::unordered_map<std::string, py::object> made_;
};

// ---- The module's functions -----------------------------------------------

// (accepted, code, message, message_cp949, field, position, width, stage)
py::tuple group_one(const py::bytes &line) {
    const char *text = checked_text(line);
    ltc_explanation e;
    e.size = sizeof e;
    {
        py::gil_scoped_release unlocked;
        ltc_explain(text, 0, &e);
    }
    const bool accepted = e.result == 1;
    if (accepted)
        return py::make_tuple(true, str_or_none(e.group_code), py::none(), py::none(), py::none(), py::none(),
                              py::none(), stage_name(e.stage));
    const ltc_finding &f = e.failure;
    return py::make_tuple(false, py::none(), py::str(f.message_utf8), py::bytes(f.message_cp949),
                          str_or_none(f.field_name), place_or_none(f, f.field_position),
                          place_or_none(f, f.field_width), stage_name(e.stage));
}

py::list group_many(const py::list &lines, int threads) {
    const std::size_t n = lines.size();
    std::vector<const char *> texts(n);
    std::vector<py::object> held(n);  // the lines stay alive while the GIL is released
    for (std::size_t i = 0; i < n; ++i) {
        py::object item = lines[i];
        if (!PyBytes_Check(item.ptr()))
            throw py::type_error("line " + std::to_string(i) + ": expected bytes, not " +
                                 std::string(Py_TYPE(item.ptr())->tp_name));
        texts[i] = PyBytes_AS_STRING(item.ptr());
        held[i] = std::move(item);
    }
    std::vector<worker> workers = make_workers(thread_count(threads), false);
    run_rows all;
    {
        py::gil_scoped_release unlocked;
        run_parallel(workers, n, [&](worker &w, std::size_t begin, std::size_t end) {
            w.rows.reserve(end - begin);
            for (std::size_t i = begin; i < end; ++i) {
                w.e->size = sizeof *w.e;
                ltc_explain(texts[i], 0, w.e.get());
                w.add(*w.e, i + 1, 0, false);
            }
        });
        all.collect(workers);
    }
    str_cache fields(all.fields), messages(all.messages), messages_cp949(all.messages, true);
    code_cache codes;
    py::str stages[4] = {py::str("parsing"), py::str("validation"), py::str("classified"), py::str("input")};
    py::list out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const row &r = all.rows[i];
        const auto place = [](std::int32_t v) { return v < 0 ? py::object(py::none()) : py::object(py::int_(v)); };
        const py::object stage = r.stage >= 0 && r.stage < 4 ? py::object(stages[r.stage]) : py::object(py::str("unknown"));
        out[i] = py::make_tuple(r.result == 1, codes.get(r.code), messages.get(r.message),
                                messages_cp949.get(r.message), fields.get(r.field), place(r.position),
                                place(r.width), stage);
    }
    return out;
}

// (result, stage, code, layout, line_length, failure, classification, findings, more_findings)
py::tuple explain_one(const py::bytes &line, bool all_findings) {
    const char *text = checked_text(line);
    auto e = std::make_unique<ltc_explanation>();
    e->size = sizeof *e;
    {
        py::gil_scoped_release unlocked;
        ltc_explain(text, all_findings ? LTC_EXPLAIN_ALL_FINDINGS : 0u, e.get());
    }
    py::object failure = py::none();
    if (e->result != 1) failure = finding_tuple(e->failure);
    py::object classification = py::none();
    if (e->stage == LTC_STAGE_CLASSIFIED) {
        py::list met, labels;
        for (int k = 0; k < 6; ++k) {
            met.append(py::bool_(e->category_met[k] != 0));
            const char label[3] = {e->subgroup_code[k][0], e->subgroup_code[k][1], '\0'};
            labels.append(str_or_none(label));
        }
        const char major[2] = {e->major_category[0], '\0'};
        classification = py::make_tuple(e->rule_set, e->adl_score, e->ulcer_total, e->skin_care_count,
                                        e->tube_feeding_indicator, e->parenteral_nutrition_indicator,
                                        py::tuple(met), py::tuple(labels), str_or_none(major),
                                        e->category1_tier_count);
    }
    py::list findings;
    const int count = std::clamp(e->finding_count, 0, LTC_MAX_FINDINGS);
    for (int i = 0; i < count; ++i) findings.append(finding_tuple(e->findings[i]));
    const char code[4] = {e->group_code[0], e->group_code[1], e->group_code[2], '\0'};
    const char layout[4] = {e->layout[0], e->layout[1], e->layout[2], '\0'};
    return py::make_tuple(e->result, stage_name(e->stage), str_or_none(code), py::str(layout), e->line_length,
                          failure, classification, findings, e->more_findings != 0);
}

// [(name, position, width, present, raw bytes)] of the line's layout.
py::list layout_fields(const py::bytes &line) {
    const char *text = checked_text(line);
    py::list out;
    ltc_field f;
    for (std::int32_t i = 0; i < 100000; ++i) {
        f.size = sizeof f;
        if (ltc_layout_field(text, i, &f) != 1) break;
        const std::size_t present = static_cast<std::size_t>(std::clamp(f.present, 0, LTC_FIELD_RAW_SIZE - 1));
        out.append(py::make_tuple(py::str(f.name), f.position, f.width, f.present, py::bytes(f.raw, present)));
    }
    return out;
}

py::array object_array(std::size_t n) {
    // Kept for the life of the process: no destructor runs after Python ends.
    static const py::object *const empty = new py::object(py::module_::import("numpy").attr("empty"));
    return (*empty)(n, py::arg("dtype") = "object");
}

// Sets element i of an object array made by numpy.empty (filled with None).
void put(py::array &a, std::size_t i, const py::object &value) {
    auto **slots = static_cast<PyObject **>(a.mutable_data());
    PyObject *old = slots[i];
    slots[i] = value.inc_ref().ptr();
    Py_XDECREF(old);
}

// Groups every line read from fd.  Returns {column: values} with, for the
// columns that may be missing, {column: (values, missing)}.
py::dict read_fd(int fd, const std::string &name, bool utf8, int threads, bool all_findings) {
    std::vector<worker> workers = make_workers(thread_count(threads), utf8);
    run_rows all;
    int error = 0;
    {
        py::gil_scoped_release unlocked;
        try {
            line_reader reader(fd, utf8);
            line_block block;
            std::uint64_t first_line = 1;
            const std::uint32_t options = all_findings ? LTC_EXPLAIN_ALL_FINDINGS : 0u;
            while (reader.read(block, lines_per_chunk)) {
                run_parallel(workers, block.lines.size(), [&](worker &w, std::size_t begin, std::size_t end) {
                    for (std::size_t i = begin; i < end; ++i) {
                        const line_block::line &l = block.lines[i];
                        const char *text = block.text(l);
                        if (w.converter) {
                            const auto bad =
                                w.converter->convert(std::string_view(text, l.kept), l.length > l.kept, w.converted);
                            if (bad) {
                                w.add_unconvertible(*bad, first_line + i, l.length);
                                continue;
                            }
                            text = w.converted.c_str();
                        }
                        w.e->size = sizeof *w.e;
                        ltc_explain(text, options, w.e.get());
                        w.add(*w.e, first_line + i, l.length, all_findings);
                    }
                });
                all.collect(workers);
                first_line += block.lines.size();
            }
        } catch (const read_failure &f) {
            error = f.error;
        }
    }
    if (error != 0) {
        errno = error;
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, name.c_str());
        throw py::error_already_set();
    }

    const std::size_t n = all.rows.size();
    py::array_t<std::int64_t> line(n), length(n), result(n), position(n), width(n), finding(n);
    py::array_t<bool> position_missing(n), width_missing(n), finding_missing(n), unclassified(n);
    py::array group = object_array(n), stage = object_array(n), field = object_array(n),
              message = object_array(n), major = object_array(n);
    std::vector<py::array_t<std::int64_t>> numbers;
    for (int k = 0; k < 7; ++k) numbers.emplace_back(n);
    std::vector<py::array_t<bool>> met;
    std::vector<py::array> labels;
    for (int k = 0; k < 6; ++k) {
        met.emplace_back(n);
        labels.push_back(object_array(n));
    }

    str_cache fields(all.fields), messages(all.messages);
    code_cache codes;
    py::str stages[4] = {py::str("parsing"), py::str("validation"), py::str("classified"), py::str("input")};
    auto *line_v = line.mutable_data(), *length_v = length.mutable_data(), *result_v = result.mutable_data(),
         *position_v = position.mutable_data(), *width_v = width.mutable_data(), *finding_v = finding.mutable_data();
    auto *position_m = position_missing.mutable_data(), *width_m = width_missing.mutable_data(),
         *finding_m = finding_missing.mutable_data(), *unclassified_m = unclassified.mutable_data();
    for (std::size_t i = 0; i < n; ++i) {
        const row &r = all.rows[i];
        line_v[i] = static_cast<std::int64_t>(r.line);
        length_v[i] = static_cast<std::int64_t>(r.length);
        result_v[i] = r.result;
        put(group, i, codes.get(r.code));
        put(stage, i, r.stage >= 0 && r.stage < 4 ? py::object(stages[r.stage]) : py::object(py::str("unknown")));
        finding_v[i] = r.finding;
        finding_m[i] = r.finding == 0;
        put(field, i, fields.get(r.field));
        position_v[i] = r.position < 0 ? 0 : r.position;
        position_m[i] = r.position < 0;
        width_v[i] = r.width < 0 ? 0 : r.width;
        width_m[i] = r.position < 0;
        put(message, i, messages.get(r.message));
        const bool classified = r.stage == LTC_STAGE_CLASSIFIED;
        unclassified_m[i] = !classified;
        for (int k = 0; k < 7; ++k) numbers[k].mutable_data()[i] = r.numbers[k];
        for (int k = 0; k < 6; ++k) {
            met[k].mutable_data()[i] = r.met[k] != 0;
            if (classified) put(labels[k], i, codes.get(r.subgroup[k]));
        }
        if (classified) put(major, i, codes.get(r.major));
    }

    py::dict out;
    out["line"] = line;
    out["length"] = length;
    out["result"] = result;
    out["group"] = group;
    out["stage"] = stage;
    out["finding"] = py::make_tuple(finding, finding_missing);
    out["field"] = field;
    out["position"] = py::make_tuple(position, position_missing);
    out["width"] = py::make_tuple(width, width_missing);
    out["message"] = message;
    for (int k = 0; k < 6; ++k) {
        out[number_names[k]] = py::make_tuple(numbers[k], unclassified);
    }
    for (int k = 0; k < 6; ++k) {
        out[("category" + std::to_string(k + 1) + "_met").c_str()] = py::make_tuple(met[k], unclassified);
        out[("category" + std::to_string(k + 1) + "_subgroup_code").c_str()] = labels[k];
    }
    out["major_category"] = major;
    out[number_names[6]] = py::make_tuple(numbers[6], unclassified);
    return out;
}

} // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The ltcgrouper library's calls; use the ltcgrouper package instead.";
    m.attr("version") = LTC_VERSION_TEXT;
    m.attr("max_line") = LTC_MAX_LINE;
    m.attr("max_findings") = LTC_MAX_FINDINGS;
    m.def("library_version", [] { return std::string(ltc_version()); });
    m.def("group", &group_one, py::arg("line"));
    m.def("group_many", &group_many, py::arg("lines"), py::arg("threads"));
    m.def("explain", &explain_one, py::arg("line"), py::arg("all_findings"));
    m.def("layout_fields", &layout_fields, py::arg("line"));
    m.def("read_fd", &read_fd, py::arg("fd"), py::arg("name"), py::arg("utf8"), py::arg("threads"),
          py::arg("all_findings"));
}
