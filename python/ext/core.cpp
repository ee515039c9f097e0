// ltcgrouper._core: the library's calls for Python.
//
// One line is grouped or explained on the caller's thread by the library's
// one-line calls.  Many lines (a list of them, or a whole file read from a
// descriptor) go through one of the library's batches, which splits,
// converts and groups them on its own worker threads and hands the rows back
// in input order: the same rows for any number of threads.  This module only
// moves bytes in, without the GIL, and turns the rows into Python objects:
// result tuples for a list, numpy columns (texts as categorical codes) for a
// file.  A text becomes a Python object once: the rows point at the
// library's static texts, so they are told apart by their ids.
#include "ltcgrouper.h"
#include "ltcgrouper_batch.h"
#include "version.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

const char *stage_name(int stage) {
    switch (stage) {
    case LTC_STAGE_PARSING: return "parsing";
    case LTC_STAGE_VALIDATION: return "validation";
    case LTC_STAGE_CLASSIFIED: return "classified";
    case LTC_STAGE_INPUT: return "input";
    default: return "unknown";
    }
}

// Threads a call accepts (as ltcgroup); the batch starts at most 64.
constexpr int max_threads = 1024;

// Below this many lines a list is grouped on the calling thread.
constexpr std::size_t lines_for_threads = 512;

// Bytes of a file read at a time.
constexpr std::size_t read_size = 1 << 20;

// ---- Ctrl-C ---------------------------------------------------------------

// Thrown where a long call stops for a signal, with the Python error (the
// KeyboardInterrupt of Python's handler) set; the call turns it into that
// error once it holds the GIL again.
struct interrupted {};

// Python's signal handlers only note a signal; it is acted on when someone
// holding the GIL asks.  A call that works without the GIL asks here, every
// `interval` at most, from the thread that called (between the chunks it
// feeds, and from the batch's deliver callback, which runs on that thread).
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
        return true;
    }
    void check() {
        if (signalled()) throw interrupted{};
    }
    bool raised() const { return raised_; }

private:
    bool raised_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// ---- Batches ----------------------------------------------------------------

// A batch function's failure, raised as a Python error once the GIL is held.
struct batch_failure {
    std::int32_t code;
};

struct read_failure {
    int error;
};

struct batch_deleter {
    void operator()(ltc_batch *b) const { ltc_batch_destroy(b); }
};
using batch_ptr = std::unique_ptr<ltc_batch, batch_deleter>;

// What receives a batch's rows: `take` runs in the deliver callback, on the
// feeding thread, without the GIL.  An exception it throws, or a signal,
// stops the batch; `finish` then throws it on.
class row_sink {
public:
    explicit row_sink(signal_watch &watch) : watch_(watch) {}
    virtual ~row_sink() = default;

    static int LTC_CALL deliver(void *user, const ltc_batch_block *block) {
        auto *sink = static_cast<row_sink *>(user);
        try {
            if (sink->watch_.signalled()) return 1;
            sink->take(*block);
            return 0;
        } catch (...) {
            sink->failure_ = std::current_exception();
            return 1;
        }
    }

    // Throws what stopped a batch call that returned `result`, if anything.
    void check(std::int32_t result) {
        if (result == LTC_BATCH_OK) return;
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
        if (watch_.raised()) throw interrupted{};
        throw batch_failure{result};
    }

protected:
    virtual void take(const ltc_batch_block &block) = 0;

private:
    signal_watch &watch_;
    std::exception_ptr failure_;
};

batch_ptr make_batch(std::int32_t encoding, bool all_findings, int threads, row_sink &sink) {
    ltc_batch_options o;
    ltc_batch_options_init(&o);
    o.input_encoding = encoding;
    o.explain_options = all_findings ? LTC_EXPLAIN_ALL_FINDINGS : 0u;
    o.threads = threads <= 1 ? 0 : threads;
    std::int32_t error = LTC_BATCH_OK;
    batch_ptr b(ltc_batch_create(&o, &row_sink::deliver, nullptr, &sink, &error));
    if (!b) throw batch_failure{error};
    return b;
}

// Runs a call's work; turns what stopped it into the Python error.
template <typename Work> auto guarded(Work &&work) {
    try {
        return work();
    } catch (const interrupted &) {
        throw py::error_already_set();
    } catch (const batch_failure &f) {
        if (f.code == LTC_BATCH_ERROR_MEMORY) throw std::bad_alloc();
        throw std::runtime_error(std::string("ltcgrouper: ") + ltc_batch_error_text(f.code));
    }
}

int checked_threads(int threads) {
    if (threads < 1 || threads > max_threads)
        throw py::value_error("threads must be from 1 to " + std::to_string(max_threads) + ", not " +
                              std::to_string(threads));
    return threads;
}

std::string_view line_bytes(const py::bytes &line) {
    return std::string_view(PyBytes_AS_STRING(line.ptr()), static_cast<std::size_t>(PyBytes_GET_SIZE(line.ptr())));
}

// ---- Texts -------------------------------------------------------------------

// The texts of a batch's findings, each kept once: a library message by its
// id, an input-stage message (which names its line's byte) by its text.
class message_table {
public:
    struct entry {
        std::string utf8, cp949;
    };

    std::int32_t of(const ltc_batch_finding &f) {
        if (f.message_id >= 1) {
            const auto id = static_cast<std::size_t>(f.message_id);
            if (id >= by_id_.size()) by_id_.resize(id + 1, -1);
            if (by_id_[id] < 0) by_id_[id] = of_text(f.message_utf8, f.message_cp949);
            return by_id_[id];
        }
        return of_text(f.message_utf8, f.message_cp949);
    }
    const std::vector<entry> &entries() const { return entries_; }

private:
    std::int32_t of_text(const char *utf8, const char *cp949) {
        std::string key(utf8);
        key += '\0';
        key += cp949;
        const auto [it, added] = by_text_.emplace(std::move(key), static_cast<std::int32_t>(entries_.size()));
        if (added) entries_.push_back({utf8, cp949});
        return it->second;
    }

    std::vector<std::int32_t> by_id_;
    std::unordered_map<std::string, std::int32_t> by_text_;
    std::vector<entry> entries_;
};

// ---- Python values --------------------------------------------------------

py::object str_or_none(const char *text) {
    if (text[0] == '\0') return py::none();
    return py::str(text);
}

// A finding's place on the line, when it names an item that has one.
bool placed(const ltc_finding &f) { return f.field_name[0] != '\0' && f.field_position >= 0; }
bool placed(const ltc_batch_finding &f) { return f.field_name[0] != '\0' && f.position >= 0; }

py::object place_or_none(bool has_place, std::int32_t value) {
    return has_place ? py::object(py::int_(value)) : py::object(py::none());
}

py::tuple finding_tuple(const ltc_finding &f) {
    return py::make_tuple(py::str(f.message_utf8), py::bytes(f.message_cp949), str_or_none(f.field_name),
                          place_or_none(placed(f), f.field_position), place_or_none(placed(f), f.field_width));
}

PyObject *stage_object(int stage) {
    static PyObject *const names[5] = {PyUnicode_InternFromString("parsing"), PyUnicode_InternFromString("validation"),
                                       PyUnicode_InternFromString("classified"), PyUnicode_InternFromString("input"),
                                       PyUnicode_InternFromString("unknown")};
    return names[stage >= 0 && stage < 4 ? stage : 4];
}

// ---- Lines the library cannot be given --------------------------------------

// The row a batch makes of one whole line, its texts copied: for the lines
// that never reach the library (a NUL byte), whose rows only a batch makes.
struct lone_row {
    ltc_batch_row row{};
    std::vector<std::pair<std::string, std::string>> messages;  // (UTF-8, CP949) of each finding
};

class lone_row_sink final : public row_sink {
public:
    using row_sink::row_sink;
    lone_row result;

private:
    void take(const ltc_batch_block &block) override {
        for (std::size_t i = 0; i < block.row_count; ++i) {
            result.row = block.rows[i];
            result.messages.clear();
            for (std::int32_t k = 0; k < result.row.finding_count; ++k)
                result.messages.emplace_back(block.rows[i].findings[k].message_utf8,
                                             block.rows[i].findings[k].message_cp949);
            result.row.findings = nullptr;
        }
    }
};

lone_row batch_row_of(std::string_view line, bool all_findings) {
    signal_watch watch;
    lone_row_sink sink(watch);
    batch_ptr b = make_batch(LTC_BATCH_ENCODING_CP949, all_findings, 0, sink);
    sink.check(ltc_batch_feed_line(b.get(), line.data(), line.size()));
    sink.check(ltc_batch_feed(b.get(), nullptr, 0, 1));
    return std::move(sink.result);
}

bool holds_nul(std::string_view line) { return std::memchr(line.data(), '\0', line.size()) != nullptr; }

// ---- The one-line functions ----------------------------------------------------

// (accepted, code, message, message_cp949, field, position, width, stage)
py::tuple group_one(const py::bytes &line) {
    const std::string_view bytes = line_bytes(line);
    if (holds_nul(bytes)) {
        const lone_row r = guarded([&] { return batch_row_of(bytes, false); });
        const auto &[utf8, cp949] = r.messages.at(0);
        return py::make_tuple(false, py::none(), py::str(utf8), py::bytes(cp949), py::none(), py::none(), py::none(),
                              stage_name(r.row.stage));
    }
    ltc_explanation e;
    e.size = sizeof e;
    {
        py::gil_scoped_release unlocked;
        ltc_explain(bytes.data(), 0, &e);
    }
    if (e.result == 1)
        return py::make_tuple(true, str_or_none(e.group_code), py::none(), py::none(), py::none(), py::none(),
                              py::none(), stage_name(e.stage));
    const ltc_finding &f = e.failure;
    return py::make_tuple(false, py::none(), py::str(f.message_utf8), py::bytes(f.message_cp949),
                          str_or_none(f.field_name), place_or_none(placed(f), f.field_position),
                          place_or_none(placed(f), f.field_width), stage_name(e.stage));
}

// (result, stage, code, layout, line_length, failure, classification, findings, more_findings)
py::tuple explain_one(const py::bytes &line, bool all_findings) {
    const std::string_view bytes = line_bytes(line);
    if (holds_nul(bytes)) {
        const lone_row r = guarded([&] { return batch_row_of(bytes, all_findings); });
        // Rejected whole; its layout and length are those the library finds
        // with each NUL read as another byte.
        std::string whole(bytes);
        std::replace(whole.begin(), whole.end(), '\0', '?');
        auto e = std::make_unique<ltc_explanation>();
        e->size = sizeof *e;
        ltc_explain(whole.c_str(), 0, e.get());
        const auto &[utf8, cp949] = r.messages.at(0);
        const py::tuple failure = py::make_tuple(py::str(utf8), py::bytes(cp949), py::none(), py::none(), py::none());
        py::list findings;
        if (all_findings) findings.append(failure);
        const char layout[4] = {e->layout[0], e->layout[1], e->layout[2], '\0'};
        return py::make_tuple(r.row.result, stage_name(r.row.stage), py::none(), py::str(layout), e->line_length,
                              failure, py::none(), findings, false);
    }
    auto e = std::make_unique<ltc_explanation>();
    e->size = sizeof *e;
    {
        py::gil_scoped_release unlocked;
        ltc_explain(bytes.data(), all_findings ? LTC_EXPLAIN_ALL_FINDINGS : 0u, e.get());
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
    const char *text = PyBytes_AS_STRING(line.ptr());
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

// ---- A list of lines ----------------------------------------------------------

// One line's result, its texts by number: messages in the run's table,
// fields by the library's field id, the group code as its bytes.
struct result_row {
    std::int8_t accepted;
    std::int8_t stage;
    std::int32_t message = -1;
    std::int32_t field = -1;
    std::int32_t position = -1;
    std::int32_t width = -1;
    char code[4] = {};
};

class result_sink final : public row_sink {
public:
    result_sink(signal_watch &watch, std::size_t n) : row_sink(watch) { rows.reserve(n); }

    std::vector<result_row> rows;
    message_table messages;
    std::vector<const char *> field_names;  // by field id; nullptr: not met

private:
    void take(const ltc_batch_block &block) override {
        for (std::size_t i = 0; i < block.row_count; ++i) {
            const ltc_batch_row &r = block.rows[i];
            result_row &out = rows.emplace_back();
            out.accepted = r.result == 1;
            out.stage = static_cast<std::int8_t>(r.stage);
            std::memcpy(out.code, r.group_code, sizeof out.code);
            if (r.result == 1 || r.finding_count < 1) continue;
            const ltc_batch_finding &f = r.findings[0];
            out.message = messages.of(f);
            if (f.field_id >= 0 && f.field_name[0] != '\0') {
                const auto id = static_cast<std::size_t>(f.field_id);
                if (id >= field_names.size()) field_names.resize(id + 1, nullptr);
                field_names[id] = f.field_name;
                out.field = f.field_id;
            }
            if (placed(f)) {
                out.position = f.position;
                out.width = f.width;
            }
        }
    }
};

// The results as instances of result_type, a tuple subclass of 8 fields
// (the package's Result), made as tuple.__new__ makes them.
py::list group_many(const py::list &lines, int threads, const py::type &result_type) {
    auto *type = reinterpret_cast<PyTypeObject *>(result_type.ptr());
    if (!PyType_IsSubtype(type, &PyTuple_Type)) throw py::type_error("result_type must be a tuple type");
    checked_threads(threads);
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
    signal_watch watch;
    result_sink sink(watch, n);
    guarded([&] {
        py::gil_scoped_release unlocked;
        batch_ptr b = make_batch(LTC_BATCH_ENCODING_CP949, false, n < lines_for_threads ? 1 : threads, sink);
        for (const std::string_view line : texts) sink.check(ltc_batch_feed_line(b.get(), line.data(), line.size()));
        sink.check(ltc_batch_feed(b.get(), nullptr, 0, 1));
        return 0;
    });
    if (sink.rows.size() != n) throw std::logic_error("the batch gave a row count other than the lines'");

    // One object per distinct text.
    std::vector<py::object> messages, messages_cp949, fields(sink.field_names.size());
    for (const auto &m : sink.messages.entries()) {
        messages.push_back(py::str(m.utf8));
        messages_cp949.push_back(py::bytes(m.cp949));
    }
    for (std::size_t id = 0; id < fields.size(); ++id)
        if (sink.field_names[id] != nullptr) fields[id] = py::str(sink.field_names[id]);
    std::unordered_map<std::uint32_t, py::object> codes;
    const auto code_object = [&](const char *code) -> PyObject * {
        if (code[0] == '\0') return Py_None;
        std::uint32_t key = 0;
        std::memcpy(&key, code, 3);
        auto it = codes.find(key);
        if (it == codes.end()) it = codes.emplace(key, py::str(code)).first;
        return it->second.ptr();
    };
    const auto new_ref = [](PyObject *o) {
        Py_INCREF(o);
        return o;
    };
    const auto text = [](const std::vector<py::object> &objects, std::int32_t i) {
        return i < 0 ? Py_None : objects[static_cast<std::size_t>(i)].ptr();
    };
    const auto place = [&](std::int32_t v) { return v < 0 ? new_ref(Py_None) : PyLong_FromLong(v); };
    py::list out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const result_row &r = sink.rows[i];
        if (i % 16384 == 0 && PyErr_CheckSignals() != 0) throw py::error_already_set();
        PyObject *const items[8] = {new_ref(r.accepted ? Py_True : Py_False),
                                    new_ref(code_object(r.code)),
                                    new_ref(text(messages, r.message)),
                                    new_ref(text(messages_cp949, r.message)),
                                    new_ref(text(fields, r.field)),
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
        PyList_SET_ITEM(out.ptr(), static_cast<py::ssize_t>(i), result);
    }
    return out;
}

// ---- Files as columns -----------------------------------------------------

// The distinct texts of one column kind, numbered as first met.
class text_set {
public:
    std::int16_t add(std::string_view text) {
        const auto [it, added] = ids_.emplace(std::string(text), static_cast<std::int16_t>(texts_.size()));
        if (added) {
            if (texts_.size() >= 32767) throw std::length_error("too many different texts in one column");
            texts_.emplace_back(text);
        }
        return it->second;
    }
    const std::vector<std::string> &texts() const { return texts_; }

private:
    std::unordered_map<std::string, std::int16_t> ids_;
    std::vector<std::string> texts_;
};

constexpr std::int16_t unseen = -2;

// A text's number by a small id (a message or field id): a look-up in an
// array, the text asked for only the first time.
class id_texts {
public:
    template <typename Text> std::int16_t of(std::int32_t id, text_set &set, Text text) {
        const auto i = static_cast<std::size_t>(id);
        if (i < numbers_.size() && numbers_[i] != unseen) return numbers_[i];
        if (i >= numbers_.size()) numbers_.resize(i + 1, unseen);
        return numbers_[i] = set.add(text());
    }

private:
    std::vector<std::int16_t> numbers_;
};

// A short code's number (1 to 3 bytes: a group code, a rule label, a major
// category) by its bytes: pages of 65536 numbers, one page per first byte
// of a 3-byte code.
class code_texts {
public:
    std::int16_t of(const char *code, std::size_t size, text_set &set) {
        std::uint32_t key = 0;
        std::size_t n = 0;
        for (; n < size && code[n] != '\0'; ++n) key = key << 8 | static_cast<unsigned char>(code[n]);
        if (n == 0) return -1;
        key |= static_cast<std::uint32_t>(n) << 24;  // "A" and "\0A" apart
        std::unique_ptr<std::int16_t[]> &page = pages_[(key >> 16) & 0x3ff];
        if (!page) {
            page = std::make_unique<std::int16_t[]>(1 << 16);
            std::fill_n(page.get(), 1 << 16, unseen);
        }
        std::int16_t &number = page[key & 0xffff];
        if (number == unseen) number = set.add(std::string_view(code, n));
        return number;
    }

private:
    std::unique_ptr<std::int16_t[]> pages_[1024];
};

// A column's values in memory that numpy takes over at the end.
template <typename T> class column {
public:
    column() = default;
    column(const column &) = delete;
    column &operator=(const column &) = delete;
    ~column() { std::free(data_); }

    T *data() { return data_; }
    void grow(std::size_t capacity) {
        void *bigger = std::realloc(data_, capacity * sizeof(T));
        if (bigger == nullptr) throw std::bad_alloc();
        data_ = static_cast<T *>(bigger);
    }
    // The first n values as a numpy array that owns them.
    py::array_t<T> release(std::size_t n) {
        T *const values = std::exchange(data_, nullptr);
        py::capsule owner(values, [](void *p) { std::free(p); });
        return py::array_t<T>(static_cast<py::ssize_t>(n), values, owner);
    }

private:
    T *data_ = nullptr;
};

// A column of numbers that may be missing: values and a mask.
template <typename T> struct masked_column {
    column<T> values;
    column<bool> missing;
    void grow(std::size_t capacity) {
        values.grow(capacity);
        missing.grow(capacity);
    }
    void set(std::size_t i, T value, bool absent) {
        values.data()[i] = absent ? T{} : value;
        missing.data()[i] = absent;
    }
    py::tuple release(std::size_t n) {
        return py::make_tuple(std::is_same_v<T, bool> ? "bool" : "int", values.release(n), missing.release(n));
    }
};

// A column of texts: per row its text's number in a text_set (-1 for none),
// made a pandas categorical at the end with the distinct texts sorted.
struct category_column {
    column<std::int16_t> codes;
    void grow(std::size_t capacity) { codes.grow(capacity); }
    py::tuple release(std::size_t n, const text_set &set) {
        const std::vector<std::string> &texts = set.texts();
        std::vector<std::uint32_t> order(texts.size());
        for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
        std::vector<std::int16_t> sorted_index(texts.size());
        py::list categories;
        for (std::size_t k = 0; k < order.size(); ++k) {
            sorted_index[order[k]] = static_cast<std::int16_t>(k);
            categories.append(py::str(texts[order[k]]));
        }
        std::int16_t *v = codes.data();
        for (std::size_t i = 0; i < n; ++i)
            if (v[i] >= 0) v[i] = sorted_index[static_cast<std::size_t>(v[i])];
        return py::make_tuple("category", codes.release(n), categories);
    }
};

constexpr const char *number_names[7] = {"rule_set",
                                         "adl_score",
                                         "ulcer_total",
                                         "skin_care_count",
                                         "tube_feeding_indicator",
                                         "parenteral_nutrition_indicator",
                                         "category1_tier_count"};

// The columns of read_file, a row for each line or, with every finding, for
// each finding of a rejected line (and one more when the library left
// findings out).  Filled by the deliver callback on the feeding thread.
class frame_sink final : public row_sink {
public:
    frame_sink(signal_watch &watch, bool all_findings) : row_sink(watch), all_findings_(all_findings) {}

    // {column: values} and, for the others, {column: (kind, values, extra)}.
    py::dict columns() {
        if (capacity_ == 0) grow(1);
        py::list stage_names;
        for (int k = 0; k <= LTC_STAGE_INPUT; ++k) stage_names.append(stage_name(k));
        const std::size_t n = size_;
        py::dict out;
        out["line"] = line_.release(n);
        out["length"] = length_.release(n);
        out["result"] = result_.release(n);
        out["group"] = group_.release(n, group_texts_);
        out["stage"] = py::make_tuple("category", stage_.release(n), stage_names);
        out["finding"] = finding_.release(n);
        out["field"] = field_.release(n, field_texts_);
        out["position"] = position_.release(n);
        out["width"] = width_.release(n);
        out["message"] = message_.release(n, message_texts_);
        for (int k = 0; k < 6; ++k) out[number_names[k]] = numbers_[k].release(n);
        for (int k = 0; k < 6; ++k) {
            out[("category" + std::to_string(k + 1) + "_met").c_str()] = met_[k].release(n);
            out[("category" + std::to_string(k + 1) + "_subgroup_code").c_str()] = labels_[k].release(n, label_texts_);
        }
        out["major_category"] = major_.release(n, major_texts_);
        out[number_names[6]] = numbers_[6].release(n);
        return out;
    }

private:
    void take(const ltc_batch_block &block) override {
        std::size_t rows = block.row_count;
        if (all_findings_)
            for (std::size_t i = 0; i < block.row_count; ++i) {
                const ltc_batch_row &r = block.rows[i];
                if (r.result != 1) rows += static_cast<std::size_t>(std::max(r.finding_count, 1)) - 1 +
                                           (r.more_findings != 0 ? 1 : 0);
            }
        if (size_ + rows > capacity_) grow(std::max({capacity_ * 2, size_ + rows, std::size_t{1} << 16}));
        for (std::size_t i = 0; i < block.row_count; ++i) {
            const ltc_batch_row &r = block.rows[i];
            if (r.result == 1) {
                put(r, 0, nullptr);
                continue;
            }
            for (std::int32_t k = 0; k < std::max(r.finding_count, 1); ++k)
                put(r, static_cast<std::int16_t>(k + 1), k < r.finding_count ? &r.findings[k] : nullptr);
            if (r.more_findings != 0) put(r, 0, nullptr, true);
        }
    }

    // One row of line r: its finding number (0: none) and that finding.
    void put(const ltc_batch_row &r, std::int16_t finding, const ltc_batch_finding *f, bool more = false) {
        const std::size_t i = size_++;
        line_.data()[i] = static_cast<std::int64_t>(r.line);
        length_.data()[i] = static_cast<std::int64_t>(r.length);
        result_.data()[i] = static_cast<std::int8_t>(r.result);
        stage_.data()[i] = static_cast<std::int8_t>(r.stage >= 0 && r.stage <= LTC_STAGE_INPUT ? r.stage : -1);
        group_.codes.data()[i] = group_codes_.of(r.group_code, LTC_CODE_SIZE, group_texts_);
        finding_.set(i, finding, finding == 0);
        std::int16_t field = -1, message = -1;
        bool has_place = false;
        if (f != nullptr) {
            if (f->field_id >= 0 && f->field_name[0] != '\0')
                field = fields_.of(f->field_id, field_texts_, [f] { return std::string_view(f->field_name); });
            if (f->message_id >= 1)
                message = messages_.of(f->message_id, message_texts_, [f] { return std::string_view(f->message_utf8); });
            else
                message = message_texts_.add(f->message_utf8);  // names its line's byte
            has_place = placed(*f);
        } else if (more) {
            if (more_message_ < 0)
                more_message_ = message_texts_.add("more findings than the " + std::to_string(LTC_MAX_FINDINGS) +
                                                   " shown");
            message = more_message_;
        }
        field_.codes.data()[i] = field;
        message_.codes.data()[i] = message;
        position_.set(i, static_cast<std::int16_t>(has_place ? f->position : 0), !has_place);
        width_.set(i, static_cast<std::int16_t>(has_place ? f->width : 0), !has_place);
        const bool unclassified = r.stage != LTC_STAGE_CLASSIFIED;
        const std::int32_t numbers[7] = {r.rule_set,
                                         r.adl_score,
                                         r.ulcer_total,
                                         r.skin_care_count,
                                         r.tube_feeding_indicator,
                                         r.parenteral_nutrition_indicator,
                                         r.category1_tier_count};
        for (int k = 0; k < 7; ++k) numbers_[k].set(i, static_cast<std::int16_t>(numbers[k]), unclassified);
        for (int k = 0; k < 6; ++k) {
            met_[k].set(i, r.category_met[k] != 0, unclassified);
            labels_[k].codes.data()[i] = label_codes_.of(r.subgroup_code[k], 2, label_texts_);
        }
        major_.codes.data()[i] = major_codes_.of(r.major_category, 1, major_texts_);
    }

    void grow(std::size_t capacity) {
        line_.grow(capacity);
        length_.grow(capacity);
        result_.grow(capacity);
        stage_.grow(capacity);
        finding_.grow(capacity);
        position_.grow(capacity);
        width_.grow(capacity);
        for (auto &c : numbers_) c.grow(capacity);
        for (auto &c : met_) c.grow(capacity);
        group_.grow(capacity);
        field_.grow(capacity);
        message_.grow(capacity);
        major_.grow(capacity);
        for (auto &c : labels_) c.grow(capacity);
        capacity_ = capacity;
    }

    bool all_findings_;
    std::size_t size_ = 0, capacity_ = 0;
    column<std::int64_t> line_, length_;
    column<std::int8_t> result_, stage_;
    masked_column<std::int16_t> finding_, position_, width_;
    masked_column<std::int16_t> numbers_[7];
    masked_column<bool> met_[6];
    category_column group_, field_, message_, major_, labels_[6];
    text_set group_texts_, field_texts_, message_texts_, major_texts_, label_texts_;
    id_texts fields_, messages_;
    code_texts group_codes_, label_codes_, major_codes_;
    std::int16_t more_message_ = -1;
};

// Bytes read from fd into `to` (0 at the end); throws read_failure, or
// interrupted after a signal.  A pipe or device is waited for only as long
// as the watch's interval at a time, so that Ctrl-C ends a read that never
// returns.
std::size_t read_some(int fd, bool regular, char *to, std::size_t room, signal_watch &watch) {
    for (;;) {
        watch.check();
        if (!regular) {
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(signal_watch::interval.count()));
            if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        }
        const ssize_t n = ::read(fd, to, room);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw read_failure{errno};
        }
        return static_cast<std::size_t>(n);
    }
}

std::int32_t parse_encoding(const std::string &name) {
    if (name == "auto") return LTC_BATCH_ENCODING_AUTO;
    if (name == "cp949") return LTC_BATCH_ENCODING_CP949;
    if (name == "utf-8") return LTC_BATCH_ENCODING_UTF8;
    throw py::value_error("encoding must be 'auto', 'cp949' or 'utf-8', not '" + name + "'");
}

// Groups every line read from fd.  Returns (columns, encoding, line): the
// columns (see frame_sink::columns), the encoding the file was read in, and
// with encoding "auto" the first line that reads as the other encoding
// (None: none does).
py::tuple read_fd(int fd, const std::string &name, const std::string &encoding, int threads, bool all_findings) {
    const std::int32_t choice = parse_encoding(encoding);
    checked_threads(threads);
    signal_watch watch;
    frame_sink sink(watch, all_findings);
    ltc_batch_info info{};
    info.size = sizeof info;
    int error = 0;
    guarded([&] {
        py::gil_scoped_release unlocked;
        batch_ptr b = make_batch(choice, all_findings, threads, sink);
        struct stat st {};
        const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(read_size);
        try {
            for (;;) {
                const std::size_t n = read_some(fd, regular, buffer.get(), read_size, watch);
                sink.check(ltc_batch_feed(b.get(), buffer.get(), n, n == 0 ? 1 : 0));
                if (n == 0) break;
            }
        } catch (const read_failure &f) {
            error = f.error;
            return 0;
        }
        sink.check(ltc_batch_get_info(b.get(), &info));
        return 0;
    });
    if (error != 0) {
        errno = error;
        PyErr_SetFromErrnoWithFilename(PyExc_OSError, name.c_str());
        throw py::error_already_set();
    }
    const bool utf8 = info.encoding == LTC_BATCH_ENCODING_UTF8;
    const std::uint64_t contradiction = choice == LTC_BATCH_ENCODING_AUTO ? info.first_contradicting_line : 0;
    return py::make_tuple(sink.columns(), utf8 ? "utf-8" : "cp949",
                          contradiction == 0 ? py::object(py::none()) : py::object(py::int_(contradiction)));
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
