// ltcgrouper._core: the library's calls for Python.
//
// One line is grouped or explained on the caller's thread.  Batches (a list
// of lines, or a whole file read from a descriptor) are grouped without the
// GIL on worker threads, each worker taking a contiguous slice of the lines,
// and come back in input order: the same rows for any number of threads.
// Python objects are made only after the work, with the GIL held; texts that
// repeat (messages, field names, codes) become one object each, and a file
// becomes numpy columns (texts as categorical codes) written in place.
#include "input_text.h"
#include "ltcgrouper.h"
#include "version.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <iconv.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

// A line that never reached the library: one that holds a NUL byte, or
// UTF-8 input it could not convert.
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
constexpr std::size_t lines_per_chunk = 16384;

// Threads a call accepts (as ltcgroup), and the most it starts.
constexpr int max_threads = 1024;
constexpr unsigned max_threads_used = 64;

// ---- Ctrl-C ---------------------------------------------------------------

// Thrown where a long call stops for a signal, with the Python error (the
// KeyboardInterrupt of Python's handler) set; the call turns it into that
// error once it holds the GIL again.
struct interrupted {};

// Python's signal handlers only note a signal; it is acted on when someone
// holding the GIL asks.  A call that works without the GIL asks here, every
// `interval` at most, from the thread that called; worker threads only read
// `stop`.
class signal_watch {
public:
    static constexpr std::chrono::milliseconds interval{20};

    // True, with the Python error set, when a handler raised.
    bool signalled() {
        if (raised_) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < interval) return false;
        last_ = now;
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() == 0) return false;
        raised_ = true;
        stop = true;
        return true;
    }
    void check() {
        if (signalled()) throw interrupted{};
    }
    bool raised() const { return raised_; }

    std::atomic<bool> stop{false};  // the workers give up their slices

private:
    bool raised_ = false;
    std::chrono::steady_clock::time_point last_{};
};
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
    std::int32_t position = -1;  // -1: not given
    std::int32_t width = -1;
    // Texts, as ids in the worker's tables (no_text: none).
    std::uint32_t field = no_text;
    std::uint32_t message = no_text;
    std::uint32_t group = no_text;
    // Classification, when stage is classified.
    std::uint32_t subgroup[6] = {no_text, no_text, no_text, no_text, no_text, no_text};
    std::uint32_t major = no_text;
    std::int32_t numbers[7] = {};  // rule_set .. parenteral_nutrition_indicator, category1_tier_count
    std::uint8_t met = 0;          // bit k: category k + 1 met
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

// A UTF-8 message of this module with its CP949 bytes, as the library gives
// its own (see message_key).
std::string korean_message_key(const std::string &utf8) {
    std::string cp949;
    if (utf8_to_cp949().convert(utf8, false, cp949)) throw std::logic_error("a message that CP949 cannot hold");
    return message_key(utf8.c_str(), cp949.c_str());
}

// The first NUL byte of a line, if it holds one.
std::optional<std::size_t> nul_offset(std::string_view line) {
    const void *nul = std::memchr(line.data(), '\0', line.size());
    if (nul == nullptr) return std::nullopt;
    return static_cast<std::size_t>(static_cast<const char *>(nul) - line.data());
}

// What one worker thread owns: its explanation, its texts and its rows.
struct worker {
    std::unique_ptr<ltc_explanation> e = std::make_unique<ltc_explanation>();
    text_table fields, messages, groups, labels, majors;
    std::optional<utf8_to_cp949> converter;
    std::string converted;
    std::vector<row> rows;
    // The message ids of lines with a NUL byte, by the NUL's offset.
    std::unordered_map<std::size_t, std::uint32_t> nul_messages;
    // The first line (1-based) that reads as the other encoding (0: none).
    std::uint64_t contradiction = 0;
    // Per kind of text: the worker's ids -> the run's ids (see shared_texts).
    std::vector<std::uint32_t> global[5];

    text_table &table(int kind) {
        text_table *const tables[5] = {&fields, &messages, &groups, &labels, &majors};
        return *tables[kind];
    }

    // A code of at most `size` characters (group code, rule label, major
    // category); no_text when empty.
    static std::uint32_t code_id(text_table &table, const char *code, std::size_t size) {
        const std::size_t n = strnlen(code, size);
        return n == 0 ? no_text : table.id(std::string_view(code, n));
    }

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
        base.group = code_id(groups, x.group_code, LTC_CODE_SIZE);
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
                if (x.category_met[k] != 0) base.met |= static_cast<std::uint8_t>(1u << k);
                base.subgroup[k] = code_id(labels, x.subgroup_code[k], sizeof x.subgroup_code[k] - 1);
            }
            base.major = code_id(majors, x.major_category, sizeof x.major_category - 1);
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
        add_input_rejection(messages.id(message_key(ltcgroup::unconvertible_message(offset).c_str(), "")), line,
                            length);
    }

    // A line that holds a NUL byte at `offset`: rejected whole, as the
    // command-line program rejects it.
    void add_nul(std::size_t offset, std::uint64_t line, std::uint64_t length) {
        auto it = nul_messages.find(offset);
        if (it == nul_messages.end())
            it = nul_messages.emplace(offset, messages.id(korean_message_key(ltcgroup::nul_byte_message(offset)))).first;
        add_input_rejection(it->second, line, length);
    }

    void note_contradiction(std::uint64_t line) {
        if (contradiction == 0 || line < contradiction) contradiction = line;
    }

private:
    void add_input_rejection(std::uint32_t message, std::uint64_t line, std::uint64_t length) {
        row r;
        r.line = line;
        r.length = length;
        r.result = -1;
        r.stage = stage_input;
        r.finding = 1;
        r.message = message;
        rows.push_back(r);
    }
};

// Worker threads that live for one call and group one block of lines per
// round, each worker one contiguous slice of it, the first slice to the
// first worker.  The caller's thread meanwhile reads the next block.
class worker_pool {
public:
    using task = std::function<void(worker &, std::size_t, std::size_t)>;

    explicit worker_pool(std::vector<worker> &workers) : workers_(workers) {
        threads_.reserve(workers.size());
        for (std::size_t t = 0; t < workers.size(); ++t) threads_.emplace_back([this, t] { serve(t); });
    }
    worker_pool(const worker_pool &) = delete;
    worker_pool &operator=(const worker_pool &) = delete;
    ~worker_pool() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        start_.notify_all();
        for (auto &thread : threads_) thread.join();
    }

    // Begins a round over [0, n); returns the number of slices (workers used).
    std::size_t start(std::size_t n, task work, std::size_t min_per_thread = min_lines_per_thread) {
        const std::size_t wanted = std::max<std::size_t>(1, (n + min_per_thread - 1) / min_per_thread);
        std::lock_guard lock(m_);
        n_ = n;
        work_ = std::move(work);
        active_ = std::min(workers_.size(), wanted);
        pending_ = active_;
        ++round_;
        start_.notify_all();
        return active_;
    }

    // Waits for the round to end; rethrows what a worker threw.  Meanwhile
    // asks the watch for signals: after one the workers stop early (their
    // tasks read watch.stop), and once they have, throws interrupted.
    void wait(signal_watch &watch) {
        std::unique_lock lock(m_);
        while (!done_.wait_for(lock, signal_watch::interval, [this] { return pending_ == 0; })) {
            lock.unlock();
            watch.signalled();
            lock.lock();
        }
        if (watch.raised()) {
            failure_ = nullptr;
            throw interrupted{};
        }
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    void serve(std::size_t t) {
        std::uint64_t seen = 0;
        for (;;) {
            std::size_t n, active;
            {
                std::unique_lock lock(m_);
                start_.wait(lock, [&] { return stop_ || round_ != seen; });
                if (stop_) return;
                seen = round_;
                n = n_;
                active = active_;
            }
            if (t >= active) continue;
            std::exception_ptr failure;
            try {
                work_(workers_[t], n * t / active, n * (t + 1) / active);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(m_);
            if (failure && !failure_) failure_ = failure;
            if (--pending_ == 0) done_.notify_one();
        }
    }

    std::vector<worker> &workers_;
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable start_, done_;
    bool stop_ = false;
    std::uint64_t round_ = 0;
    std::size_t n_ = 0, active_ = 0, pending_ = 0;
    task work_;
    std::exception_ptr failure_;
};

// The rows of a run in input order: each round's rows, worker by worker.
// Texts are numbered per worker and translated when the rows are read.
struct run_rows {
    struct segment {
        std::size_t worker;
        std::vector<row> rows;
    };
    std::vector<segment> segments;
    std::size_t size = 0;

    // Takes the rows of the first `used` workers after a round.
    void collect(std::vector<worker> &workers, std::size_t used) {
        for (std::size_t w = 0; w < used; ++w) {
            size += workers[w].rows.size();
            segments.push_back({w, std::move(workers[w].rows)});
            workers[w].rows = {};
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
    static constexpr std::uint64_t no_nul = UINT64_MAX;
    struct line {
        std::size_t offset;
        std::size_t kept;
        std::uint64_t length;
        std::uint64_t nul;  // offset of the line's first NUL byte, kept or not; no_nul for none
    };
    std::vector<char> bytes;  // each line's kept bytes and a NUL
    std::vector<line> lines;

    const char *text(const line &l) const { return bytes.data() + l.offset; }
};

struct read_failure {
    int error;
};

// Reads a descriptor in blocks of lines.  It asks for signals between reads,
// and waits for a pipe or device only as long as `interval`, so that Ctrl-C
// ends a read that never returns a line (/dev/zero, a silent pipe).  Only a
// line's first kept_line_bytes are kept, so an endless line takes no more
// memory than that.
class line_reader {
public:
    line_reader(int fd, signal_watch &watch) : fd_(fd), watch_(watch), buffer_(1 << 20) {
        struct stat st {};
        regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    }

    // Drop a UTF-8 byte order mark that starts the first line.
    void skip_bom() { skip_bom_ = true; }

    // The encoding of the text, from its first encoding_sample_bytes, read
    // ahead without taking them.
    ltcgroup::text_encoding detect_encoding() {
        while (end_ < ltcgroup::encoding_sample_bytes && !eof_) {
            const std::size_t got = read_some(buffer_.data() + end_, buffer_.size() - end_);
            if (got == 0) eof_ = true;
            end_ += got;
        }
        const bool whole = eof_ && end_ <= ltcgroup::encoding_sample_bytes;
        return ltcgroup::detect_encoding(
            std::string_view(buffer_.data(), std::min(end_, ltcgroup::encoding_sample_bytes)), whole);
    }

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
                nul_ = line_block::no_nul;
            }
            if (nul_ == line_block::no_nul)
                if (const auto at = nul_offset(std::string_view(begin, chunk))) nul_ = length_ + *at;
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
        pos_ = 0;
        end_ = read_some(buffer_.data(), buffer_.size());
        if (end_ == 0) eof_ = true;
        return end_ > 0;
    }

    // Bytes read into `to` (0 at the end); throws read_failure, or
    // interrupted after a signal.
    std::size_t read_some(char *to, std::size_t room) {
        for (;;) {
            watch_.check();
            if (!regular_) {
                pollfd p{fd_, POLLIN, 0};
                const int ready = ::poll(&p, 1, static_cast<int>(signal_watch::interval.count()));
                if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
            }
            const ssize_t n = ::read(fd_, to, room);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw read_failure{errno};
            }
            return static_cast<std::size_t>(n);
        }
    }

    void finish(line_block &block) {
        std::size_t offset = start_, kept = kept_;
        std::uint64_t length = length_, nul = nul_;
        if (first_ && skip_bom_ && kept >= 3 && std::memcmp(block.bytes.data() + start_, "\xef\xbb\xbf", 3) == 0) {
            offset += 3;
            kept -= 3;
            length -= 3;
            if (nul != line_block::no_nul) nul -= 3;
        }
        first_ = false;
        block.bytes.push_back('\0');
        block.lines.push_back({offset, kept, length, nul});
        started_ = false;
    }

    int fd_;
    signal_watch &watch_;
    bool regular_ = false;
    bool skip_bom_ = false;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    bool first_ = true;
    bool started_ = false;  // a line has begun and not yet ended
    std::size_t start_ = 0, kept_ = 0;
    std::uint64_t length_ = 0, nul_ = line_block::no_nul;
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
    if (threads < 1 || threads > max_threads)
        throw py::value_error("threads must be from 1 to " + std::to_string(max_threads) + ", not " +
                              std::to_string(threads));
    return std::min(static_cast<unsigned>(threads), max_threads_used);
}

// The Python objects of every worker's texts: one object per distinct text.
class text_objects {
public:
    enum part { whole, utf8_message, cp949_message };

    text_objects(const std::vector<worker> &workers, text_table worker::*table, part which) {
        std::unordered_map<std::string_view, py::object> made;
        per_worker_.resize(workers.size());
        for (std::size_t w = 0; w < workers.size(); ++w) {
            const text_table &texts = workers[w].*table;
            for (std::uint32_t i = 0; i < texts.size(); ++i) {
                const std::string &key = texts.text(i);
                auto it = made.find(key);
                if (it == made.end()) {
                    py::object value;
                    if (which == whole) {
                        value = py::str(key);
                    } else if (which == utf8_message) {
                        const std::string_view text = message_utf8_of(key);
                        value = py::str(text.data(), text.size());
                    } else {
                        const std::string_view bytes = message_cp949_of(key);
                        value = bytes.empty() ? py::object(py::none()) : py::object(py::bytes(bytes.data(), bytes.size()));
                    }
                    it = made.emplace(key, std::move(value)).first;
                }
                per_worker_[w].push_back(it->second);
            }
        }
    }
    PyObject *get(std::size_t worker, std::uint32_t id) const {
        return id == no_text ? Py_None : per_worker_[worker][id].ptr();
    }

private:
    std::vector<std::vector<py::object>> per_worker_;
};

PyObject *stage_object(int stage) {
    static PyObject *const names[5] = {PyUnicode_InternFromString("parsing"), PyUnicode_InternFromString("validation"),
                                       PyUnicode_InternFromString("classified"), PyUnicode_InternFromString("input"),
                                       PyUnicode_InternFromString("unknown")};
    return names[stage >= 0 && stage < 4 ? stage : 4];
}

// Groups [0, n) with work(worker, begin, end): on the caller's thread, a
// block at a time, when one worker is enough, else on the pool's threads
// (whose work stops early once watch.stop is set).  Throws interrupted
// after a signal, with no thread left running.
void group_all(std::vector<worker> &workers, std::size_t n, run_rows &all, const worker_pool::task &work,
               signal_watch &watch) {
    if (workers.size() == 1 || n < 2 * min_lines_per_thread) {
        for (std::size_t begin = 0; begin < n; begin += lines_per_chunk) {
            watch.check();
            work(workers[0], begin, std::min(n, begin + lines_per_chunk));
        }
        all.collect(workers, 1);
        return;
    }
    worker_pool pool(workers);
    const std::size_t used = pool.start(n, work);
    pool.wait(watch);
    all.collect(workers, used);
}

// ---- The module's functions -----------------------------------------------

std::string_view line_bytes(const py::bytes &line) {
    return std::string_view(PyBytes_AS_STRING(line.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(line.ptr())));
}

// The rejection of a line with a NUL byte as Python values:
// (message, message_cp949).
py::tuple nul_message(std::size_t offset) {
    const std::string key = korean_message_key(ltcgroup::nul_byte_message(offset));
    const std::string_view utf8 = message_utf8_of(key), cp949 = message_cp949_of(key);
    return py::make_tuple(py::str(utf8.data(), utf8.size()), py::bytes(cp949.data(), cp949.size()));
}

// (accepted, code, message, message_cp949, field, position, width, stage)
py::tuple group_one(const py::bytes &line) {
    if (const auto nul = nul_offset(line_bytes(line))) {
        const py::tuple message = nul_message(*nul);
        return py::make_tuple(false, py::none(), message[0], message[1], py::none(), py::none(), py::none(),
                              stage_name(stage_input));
    }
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

// The results as instances of result_type, a tuple subclass of 8 fields
// (the package's Result), made as tuple.__new__ makes them.
py::list group_many(const py::list &lines, int threads, const py::type &result_type) {
    auto *type = reinterpret_cast<PyTypeObject *>(result_type.ptr());
    if (!PyType_IsSubtype(type, &PyTuple_Type)) throw py::type_error("result_type must be a tuple type");
    const std::size_t n = lines.size();
    std::vector<std::string_view> texts(n);
    std::vector<py::object> held(n);  // the lines stay alive while the GIL is released
    for (std::size_t i = 0; i < n; ++i) {
        py::object item = lines[i];
        if (!PyBytes_Check(item.ptr()))
            throw py::type_error("line " + std::to_string(i) + ": expected bytes, not " +
                                 std::string(Py_TYPE(item.ptr())->tp_name));
        texts[i] = line_bytes(py::reinterpret_borrow<py::bytes>(item));
        held[i] = std::move(item);
    }
    std::vector<worker> workers = make_workers(thread_count(threads), false);
    run_rows all;
    signal_watch watch;
    try {
        py::gil_scoped_release unlocked;
        group_all(workers, n, all, [&](worker &w, std::size_t begin, std::size_t end) {
            w.rows.reserve(end - begin);
            for (std::size_t i = begin; i < end && !watch.stop.load(std::memory_order_relaxed); ++i) {
                if (const auto nul = nul_offset(texts[i])) {
                    w.add_nul(*nul, i + 1, 0);
                    continue;
                }
                w.e->size = sizeof *w.e;
                ltc_explain(texts[i].data(), 0, w.e.get());
                w.add(*w.e, i + 1, 0, false);
            }
        }, watch);
    } catch (const interrupted &) {
        throw py::error_already_set();
    }
    const text_objects fields(workers, &worker::fields, text_objects::whole);
    const text_objects messages(workers, &worker::messages, text_objects::utf8_message);
    const text_objects messages_cp949(workers, &worker::messages, text_objects::cp949_message);
    const text_objects codes(workers, &worker::groups, text_objects::whole);
    const auto new_ref = [](PyObject *o) {
        Py_INCREF(o);
        return o;
    };
    const auto place = [&](std::int32_t v) { return v < 0 ? new_ref(Py_None) : PyLong_FromLong(v); };
    py::list out(n);
    std::size_t i = 0;
    for (const auto &segment : all.segments)
        for (const row &r : segment.rows) {
            if (i % lines_per_chunk == 0 && PyErr_CheckSignals() != 0) throw py::error_already_set();
            const std::size_t w = segment.worker;
            PyObject *const items[8] = {new_ref(r.result == 1 ? Py_True : Py_False),
                                        new_ref(codes.get(w, r.group)),
                                        new_ref(messages.get(w, r.message)),
                                        new_ref(messages_cp949.get(w, r.message)),
                                        new_ref(fields.get(w, r.field)),
                                        place(r.position),
                                        place(r.width),
                                        new_ref(stage_object(r.stage))};
            PyObject *result = type->tp_alloc(type, 8);
            if (result == nullptr || items[5] == nullptr || items[6] == nullptr) {
                for (PyObject *item : items) Py_XDECREF(item);
                Py_XDECREF(result);
                throw py::error_already_set();
            }
            for (int k = 0; k < 8; ++k) PyTuple_SET_ITEM(result, k, items[k]);
            PyList_SET_ITEM(out.ptr(), static_cast<py::ssize_t>(i++), result);
        }
    return out;
}

// (result, stage, code, layout, line_length, failure, classification, findings, more_findings)
py::tuple explain_one(const py::bytes &line, bool all_findings) {
    const std::string_view bytes = line_bytes(line);
    if (const auto nul = nul_offset(bytes)) {
        // Rejected whole; its layout and length are those the library finds
        // with each NUL read as another byte.
        std::string whole(bytes);
        std::replace(whole.begin(), whole.end(), '\0', '?');
        auto e = std::make_unique<ltc_explanation>();
        e->size = sizeof *e;
        ltc_explain(whole.c_str(), 0, e.get());
        const py::tuple message = nul_message(*nul);
        const py::tuple failure = py::make_tuple(message[0], message[1], py::none(), py::none(), py::none());
        py::list findings;
        if (all_findings) findings.append(failure);
        const char layout[4] = {e->layout[0], e->layout[1], e->layout[2], '\0'};
        return py::make_tuple(-1, stage_name(stage_input), py::none(), py::str(layout), e->line_length, failure,
                              py::none(), findings, false);
    }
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

// [(name, position, width, present, raw bytes, Korean label)] of the line's layout.
py::list layout_fields(const py::bytes &line) {
    const char *text = checked_text(line);
    py::list out;
    ltc_field f;
    for (std::int32_t i = 0; i < 100000; ++i) {
        f.size = sizeof f;
        if (ltc_layout_field(text, i, &f) != 1) break;
        const std::size_t present = static_cast<std::size_t>(std::clamp(f.present, 0, LTC_FIELD_RAW_SIZE - 1));
        out.append(py::make_tuple(py::str(f.name), f.position, f.width, f.present, py::bytes(f.raw, present),
                                  py::str(f.label_utf8)));
    }
    return out;
}

// ---- Files as columns -----------------------------------------------------

enum text_kind { field_texts, message_texts, group_texts, label_texts, major_texts };

// The texts of a whole run.  Each worker numbers its texts itself and asks
// here, under the lock, only for a text it has not met before.
struct shared_texts {
    std::mutex m;
    text_table tables[5];

    // The run's id of a worker's text.
    std::uint32_t id(worker &w, int kind, std::uint32_t local) {
        if (local == no_text) return no_text;
        std::vector<std::uint32_t> &map = w.global[kind];
        if (local >= map.size()) {
            std::lock_guard lock(m);
            const text_table &own = w.table(kind);
            for (std::size_t i = map.size(); i < own.size(); ++i)
                map.push_back(tables[kind].id(own.text(static_cast<std::uint32_t>(i))));
        }
        return map[local];
    }
    // Gives every text of the worker its run's id, so that id() then only reads.
    void translate_all(worker &w) {
        for (int kind = 0; kind < 5; ++kind)
            if (w.table(kind).size() > 0) id(w, kind, static_cast<std::uint32_t>(w.table(kind).size() - 1));
    }
};

// One numpy array that holds every column of a frame, each column a view
// of its own part.  One large allocation is backed by huge pages (numpy asks
// for them), which makes its first touch far cheaper than that of many
// separate arrays.
class column_arena {
public:
    explicit column_arena(std::size_t rows)
        : block_(static_cast<py::ssize_t>(rows * bytes_per_row + columns * alignment)) {}
    template <typename T> py::array_t<T> take(std::size_t n) {
        offset_ = (offset_ + alignment - 1) / alignment * alignment;
        if (offset_ + n * sizeof(T) > static_cast<std::size_t>(block_.size()))
            throw std::logic_error("column_arena: more columns than planned");
        T *at = reinterpret_cast<T *>(block_.mutable_data() + offset_);
        offset_ += n * sizeof(T);
        return py::array_t<T>(static_cast<py::ssize_t>(n), at, block_);
    }

private:
    // Bytes of one row over every column of a frame, and room to align them.
    static constexpr std::size_t bytes_per_row = 96;
    static constexpr std::size_t columns = 64;
    static constexpr std::size_t alignment = 64;
    py::array_t<std::uint8_t> block_;
    std::size_t offset_ = 0;
};

template <typename T> struct number_column {
    py::array_t<T> array;
    T *values;
    number_column(std::size_t n, column_arena &arena) : array(arena.take<T>(n)), values(array.mutable_data()) {}
};

// A column of numbers that may be missing: values and a mask.
template <typename T> struct masked_column {
    number_column<T> data;
    number_column<bool> missing;
    masked_column(std::size_t n, column_arena &arena) : data(n, arena), missing(n, arena) {}
    void set(std::size_t i, T value, bool absent) {
        data.values[i] = absent ? T{} : value;
        missing.values[i] = absent;
    }
    py::tuple value() const {
        return py::make_tuple(std::is_same_v<T, bool> ? "bool" : "int", data.array, missing.array);
    }
};

// A column of texts: per row the run's id of its text (-1 for none), made a
// pandas categorical at the end with the distinct texts sorted.
struct category_column {
    number_column<std::int16_t> codes;
    int kind;
    category_column(std::size_t n, int kind_of_text, column_arena &arena) : codes(n, arena), kind(kind_of_text) {}
    void set(std::size_t i, std::uint32_t id) { codes.values[i] = id == no_text ? -1 : static_cast<std::int16_t>(id); }

    py::tuple value(const text_table &texts) {
        if (texts.size() > 32767) throw std::length_error("too many different texts in one column");
        const auto shown = [&](std::uint32_t id) {
            const std::string &t = texts.text(id);
            return kind == message_texts ? message_utf8_of(t) : std::string_view(t);
        };
        std::vector<std::uint32_t> order(texts.size());
        for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return shown(a) < shown(b); });
        std::vector<std::int16_t> sorted_index(texts.size());
        py::list categories;
        for (std::size_t k = 0; k < order.size(); ++k) {
            sorted_index[order[k]] = static_cast<std::int16_t>(k);
            const std::string_view text = shown(order[k]);
            categories.append(py::str(text.data(), text.size()));
        }
        std::int16_t *v = codes.values;
        for (py::ssize_t i = 0; i < codes.array.size(); ++i)
            if (v[i] >= 0) v[i] = sorted_index[static_cast<std::size_t>(v[i])];
        return py::make_tuple("category", codes.array, categories);
    }
};

// The columns of read_file, written row by row from any thread (each row
// index by one thread only).
struct frame {
    std::size_t size;
    column_arena arena;
    number_column<std::int64_t> line, length;
    number_column<std::int8_t> result, stage;
    masked_column<std::int16_t> position, width, finding;
    std::vector<masked_column<std::int16_t>> numbers;
    std::vector<masked_column<bool>> met;
    category_column group, field, message, major;
    std::vector<category_column> labels;

    explicit frame(std::size_t n)
        : size(n), arena(n), line(n, arena), length(n, arena), result(n, arena), stage(n, arena), position(n, arena),
          width(n, arena), finding(n, arena), group(n, group_texts, arena), field(n, field_texts, arena),
          message(n, message_texts, arena), major(n, major_texts, arena) {
        for (int k = 0; k < 7; ++k) numbers.emplace_back(n, arena);
        for (int k = 0; k < 6; ++k) {
            met.emplace_back(n, arena);
            labels.emplace_back(n, label_texts, arena);
        }
    }

    void put(std::size_t i, const row &r, worker &w, shared_texts &texts) {
        line.values[i] = static_cast<std::int64_t>(r.line);
        length.values[i] = static_cast<std::int64_t>(r.length);
        result.values[i] = r.result;
        stage.values[i] = static_cast<std::int8_t>(r.stage >= 0 && r.stage <= stage_input ? r.stage : -1);
        group.set(i, texts.id(w, group_texts, r.group));
        field.set(i, texts.id(w, field_texts, r.field));
        message.set(i, texts.id(w, message_texts, r.message));
        finding.set(i, r.finding, r.finding == 0);
        position.set(i, static_cast<std::int16_t>(r.position), r.position < 0);
        width.set(i, static_cast<std::int16_t>(r.width), r.position < 0);
        const bool unclassified = r.stage != LTC_STAGE_CLASSIFIED;
        for (int k = 0; k < 7; ++k) numbers[k].set(i, static_cast<std::int16_t>(r.numbers[k]), unclassified);
        for (int k = 0; k < 6; ++k) {
            met[k].set(i, (r.met >> k & 1u) != 0, unclassified);
            labels[k].set(i, texts.id(w, label_texts, r.subgroup[k]));
        }
        major.set(i, texts.id(w, major_texts, r.major));
    }

    // {column: values} and, for the others, {column: (kind, values, extra)}.
    py::dict columns(shared_texts &texts) {
        py::list stage_names;
        for (int k = 0; k <= stage_input; ++k) stage_names.append(stage_name(k));
        py::dict out;
        out["line"] = line.array;
        out["length"] = length.array;
        out["result"] = result.array;
        out["group"] = group.value(texts.tables[group_texts]);
        out["stage"] = py::make_tuple("category", stage.array, stage_names);
        out["finding"] = finding.value();
        out["field"] = field.value(texts.tables[field_texts]);
        out["position"] = position.value();
        out["width"] = width.value();
        out["message"] = message.value(texts.tables[message_texts]);
        for (int k = 0; k < 6; ++k) out[number_names[k]] = numbers[k].value();
        for (int k = 0; k < 6; ++k) {
            out[("category" + std::to_string(k + 1) + "_met").c_str()] = met[k].value();
            out[("category" + std::to_string(k + 1) + "_subgroup_code").c_str()] =
                labels[k].value(texts.tables[label_texts]);
        }
        out["major_category"] = major.value(texts.tables[major_texts]);
        out[number_names[6]] = numbers[6].value();
        return out;
    }
};

// Lines of a regular file: its LFs, and a last line without one.
std::uint64_t count_lines(int fd, std::uint64_t size, worker_pool &pool, signal_watch &watch) {
    constexpr std::size_t piece = 4 << 20;
    const std::size_t pieces = static_cast<std::size_t>((size + piece - 1) / piece);
    std::atomic<std::uint64_t> count{0};
    std::atomic<int> failure{0};
    pool.start(pieces, [&](worker &, std::size_t begin, std::size_t end) {
        std::vector<char> buffer(1 << 20);
        std::uint64_t n = 0;
        for (std::uint64_t at = begin * std::uint64_t{piece}; at < std::min<std::uint64_t>(end * piece, size);) {
            if (watch.stop.load(std::memory_order_relaxed)) break;
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), std::min<std::uint64_t>(end * piece, size) - at));
            const ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                if (got < 0) failure = errno;
                break;
            }
            n += static_cast<std::uint64_t>(std::count(buffer.data(), buffer.data() + got, '\n'));
            at += static_cast<std::uint64_t>(got);
        }
        count += n;
    }, 1);
    pool.wait(watch);
    if (failure != 0) throw read_failure{failure};
    char last = '\n';
    if (size > 0 && ::pread(fd, &last, 1, static_cast<off_t>(size - 1)) != 1) throw read_failure{errno != 0 ? errno : EIO};
    return count + (last != '\n' ? 1 : 0);
}

// How read_fd takes a file's encoding.
enum class encoding_choice { automatic, cp949, utf8 };

encoding_choice parse_encoding(const std::string &name) {
    if (name == "auto") return encoding_choice::automatic;
    if (name == "cp949") return encoding_choice::cp949;
    if (name == "utf-8") return encoding_choice::utf8;
    throw py::value_error("encoding must be 'auto', 'cp949' or 'utf-8', not '" + name + "'");
}

// One line of a file into the worker's rows.  `detected`: the encoding was
// decided from the file's start, so a line that reads as the other one is
// noted.
void group_file_line(worker &w, const line_block &block, const line_block::line &l, std::uint64_t number,
                     std::uint32_t options, bool all_findings, bool detected) {
    if (l.nul != line_block::no_nul) {
        w.add_nul(static_cast<std::size_t>(l.nul), number, l.length);
        return;
    }
    const char *text = block.text(l);
    const std::string_view kept(text, l.kept);
    const bool cut = l.length > l.kept;
    if (w.converter) {
        if (const auto bad = w.converter->convert(kept, cut, w.converted)) {
            if (detected && !ltcgroup::scan_utf8(kept, cut).valid) w.note_contradiction(number);
            w.add_unconvertible(*bad, number, l.length);
            return;
        }
        text = w.converted.c_str();
    } else if (detected) {
        const ltcgroup::utf8_scan scan = ltcgroup::scan_utf8(kept, cut);
        if (scan.valid && scan.hangul) w.note_contradiction(number);
    }
    w.e->size = sizeof *w.e;
    ltc_explain(text, options, w.e.get());
    w.add(*w.e, number, l.length, all_findings);
}

// Groups every line read from fd.  Returns (columns, encoding, line):
// the columns (see frame::columns), the encoding the file was read in, and
// with encoding "auto" the first line that reads as the other encoding
// (None: none does).  A regular file is counted first and each line's row
// written straight into its place; otherwise (and with every finding, where
// a line has several rows) the rows are kept until the end and then copied
// into place.
py::tuple read_fd_columns(int fd, const std::string &name, encoding_choice choice, int threads, bool all_findings,
                          signal_watch &watch) {
    const unsigned thread_total = thread_count(threads);
    shared_texts texts;
    run_rows all;
    std::optional<frame> columns;
    bool changed = false;
    int error = 0;
    line_reader reader(fd, watch);
    bool utf8 = choice == encoding_choice::utf8;
    if (choice == encoding_choice::automatic) {
        py::gil_scoped_release unlocked;
        try {
            utf8 = reader.detect_encoding() == ltcgroup::text_encoding::utf8;
        } catch (const read_failure &f) {
            error = f.error;
        }
    }
    if (utf8) reader.skip_bom();
    std::vector<worker> workers = make_workers(thread_total, utf8);
    line_block blocks[2];
    std::optional<worker_pool> threads_of_call;  // after the blocks: its threads end before the blocks go

    struct stat st {};
    if (error == 0 && ::fstat(fd, &st) != 0) error = errno;
    const bool direct = error == 0 && S_ISREG(st.st_mode) && !all_findings;
    std::uint64_t expected = 0;
    if (direct) {
        {
            py::gil_scoped_release unlocked;
            try {
                expected = count_lines(fd, static_cast<std::uint64_t>(st.st_size), threads_of_call.emplace(workers),
                                       watch);
            } catch (const read_failure &f) {
                error = f.error;
            }
        }
        if (error == 0) columns.emplace(static_cast<std::size_t>(expected));
    }

    std::uint64_t lines_read = 0;
    if (error == 0) {
        py::gil_scoped_release unlocked;
        worker_pool &pool = threads_of_call ? *threads_of_call : threads_of_call.emplace(workers);
        frame *const out = direct ? &*columns : nullptr;
        const std::uint32_t options = all_findings ? LTC_EXPLAIN_ALL_FINDINGS : 0u;
        const bool detected = choice == encoding_choice::automatic;
        try {
            int current = 0;
            bool more = reader.read(blocks[current], lines_per_chunk);
            while (more) {
                const line_block &block = blocks[current];
                const std::uint64_t first_line = lines_read + 1;
                if (out != nullptr && lines_read + block.lines.size() > expected) {
                    changed = true;  // the file grew since it was counted
                    break;
                }
                const std::size_t used = pool.start(block.lines.size(), [&, first_line](worker &w, std::size_t begin,
                                                                                         std::size_t end) {
                    if (out == nullptr) w.rows.reserve(end - begin);
                    for (std::size_t i = begin; i < end && !watch.stop.load(std::memory_order_relaxed); ++i) {
                        group_file_line(w, block, block.lines[i], first_line + i, options, all_findings, detected);
                        if (out != nullptr) {
                            out->put(static_cast<std::size_t>(first_line + i - 1), w.rows.back(), w, texts);
                            w.rows.clear();
                        }
                    }
                });
                // The next block is read while this one is grouped; the round
                // ends before a failure of the read (or Ctrl-C) goes on.
                std::exception_ptr failed;
                try {
                    more = reader.read(blocks[1 - current], lines_per_chunk);
                } catch (...) {
                    failed = std::current_exception();
                    watch.stop = true;
                }
                pool.wait(watch);
                if (failed) std::rethrow_exception(failed);
                if (out == nullptr) all.collect(workers, used);
                lines_read += block.lines.size();
                current = 1 - current;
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
    if (changed || (direct && lines_read != expected)) {
        PyErr_SetString(PyExc_OSError, (name + " changed while it was read").c_str());
        throw py::error_already_set();
    }

    if (!direct) {
        // The kept rows go into place on the same threads, each taking whole
        // segments; every row has its own index, so no two threads write one.
        for (worker &w : workers) texts.translate_all(w);
        columns.emplace(all.size);
        std::vector<std::size_t> first_row(all.segments.size() + 1, 0);
        for (std::size_t k = 0; k < all.segments.size(); ++k)
            first_row[k + 1] = first_row[k] + all.segments[k].rows.size();
        py::gil_scoped_release unlocked;
        worker_pool &pool = *threads_of_call;
        pool.start(all.segments.size(), [&](worker &, std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                worker &owner = workers[all.segments[k].worker];
                std::size_t i = first_row[k];
                for (const row &r : all.segments[k].rows) columns->put(i++, r, owner, texts);
            }
        }, 1);
        pool.wait(watch);
    }
    std::uint64_t contradiction = 0;
    for (const worker &w : workers)
        if (w.contradiction != 0 && (contradiction == 0 || w.contradiction < contradiction))
            contradiction = w.contradiction;
    return py::make_tuple(columns->columns(texts),
                          ltcgroup::encoding_name(utf8 ? ltcgroup::text_encoding::utf8 : ltcgroup::text_encoding::cp949),
                          contradiction == 0 ? py::object(py::none()) : py::object(py::int_(contradiction)));
}

py::tuple read_fd(int fd, const std::string &name, const std::string &encoding, int threads, bool all_findings) {
    const encoding_choice choice = parse_encoding(encoding);
    signal_watch watch;
    try {
        return read_fd_columns(fd, name, choice, threads, all_findings, watch);
    } catch (const interrupted &) {
        throw py::error_already_set();
    }
}

// Seconds the library alone takes for the lines, one after another on this
// thread (ltc_explain without findings, as group() calls it): what the
// benchmark subtracts to find the cost of a call from Python.
double library_seconds(const py::list &lines) {
    std::vector<py::bytes> held;
    for (const py::handle item : lines) {
        if (!PyBytes_Check(item.ptr())) throw py::type_error("library_seconds takes a list of bytes");
        held.push_back(py::reinterpret_borrow<py::bytes>(item));
    }
    auto e = std::make_unique<ltc_explanation>();
    const auto start = std::chrono::steady_clock::now();
    for (const py::bytes &line : held) {
        e->size = sizeof *e;
        ltc_explain(PyBytes_AS_STRING(line.ptr()), 0, e.get());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The ltcgrouper library's calls; use the ltcgrouper package instead.";
    m.attr("version") = LTC_VERSION_TEXT;
    m.attr("max_line") = LTC_MAX_LINE;
    m.attr("max_findings") = LTC_MAX_FINDINGS;
    m.def("library_version", [] { return std::string(ltc_version()); });
    m.def("group", &group_one, py::arg("line"));
    m.def("group_many", &group_many, py::arg("lines"), py::arg("threads"), py::arg("result_type"));
    m.def("explain", &explain_one, py::arg("line"), py::arg("all_findings"));
    m.def("layout_fields", &layout_fields, py::arg("line"));
    m.def("library_seconds", &library_seconds, py::arg("lines"));
    m.def("read_fd", &read_fd, py::arg("fd"), py::arg("name"), py::arg("encoding"), py::arg("threads"),
          py::arg("all_findings"));
}
