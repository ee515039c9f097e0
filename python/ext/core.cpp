// ltcgrouper._core: the library's calls for Python.
//
// One line is grouped on the caller's thread by the library's one-line call.
// Many lines (a list of them, or a whole file read from a Python file
// object) go through one of the library's batches, which splits, converts
// and groups them on its own worker threads and hands the rows back in input
// order: the same rows for any number of threads.  This module only moves
// bytes in and turns the rows into Python objects: result tuples for a list,
// numpy columns (texts as categorical codes) for a file, made from the rows
// on the batch's workers.  A text becomes a Python object once: the rows
// point at the library's static texts, so they are told apart by their ids.
#include "ltcgrouper.h"
#include "ltcgrouper_batch.h"
#include "ltcgrouper_format.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

using ltcgroup::stage_name;

// Threads a call accepts (as ltcgroup); the batch starts at most 64.
constexpr int max_threads = 1024;

// Below this many lines a list is grouped on the calling thread.
constexpr std::size_t lines_for_threads = 512;

// ---- Ctrl-C ---------------------------------------------------------------

// Thrown where a long call stops for a signal, with the Python error (the
// KeyboardInterrupt of Python's handler) set; the call turns it into that
// error once it holds the GIL again.
struct interrupted {};

// Python's signal handlers only note a signal; it is acted on when someone
// holding the GIL asks.  A call that works without the GIL asks here, every
// `interval` at most, from the thread that called (from the batch's deliver
// callback, which runs on that thread).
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

batch_ptr make_batch(std::int32_t encoding, bool all_findings, int threads, row_sink &sink,
                     ltc_batch_prepare_fn prepare = nullptr, std::uint32_t row_contents = 0) {
    ltc_batch_options o;
    ltc_batch_options_init(&o);
    o.input_encoding = encoding;
    o.explain_options = all_findings ? LTC_EXPLAIN_ALL_FINDINGS : 0u;
    o.threads = threads <= 1 ? 0 : threads;
    o.row_contents = row_contents;
    std::int32_t error = LTC_BATCH_OK;
    batch_ptr b(ltc_batch_create(&o, &row_sink::deliver, prepare, &sink, &error));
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

// A rule id of an explanation, NUL-terminated within its room.
py::object rule_or_none(const char (&rule)[LTC_RULE_ID_SIZE]) {
    const std::size_t n = strnlen(rule, LTC_RULE_ID_SIZE);
    if (n == 0) return py::none();
    return py::str(rule, n);
}

// The ids of the rules that met categories 1 to 6 (None where not met).
py::tuple category_rule_tuple(const char (&rules)[6][LTC_RULE_ID_SIZE]) {
    return py::make_tuple(rule_or_none(rules[0]), rule_or_none(rules[1]), rule_or_none(rules[2]),
                          rule_or_none(rules[3]), rule_or_none(rules[4]), rule_or_none(rules[5]));
}

// The hint for a failed check on the line (plain Korean), None when the
// rule has none.  `line`: NUL-terminated, as ltc_explain read it.
py::object hint_or_none(const char (&rule)[LTC_RULE_ID_SIZE], const char *line) {
    if (strnlen(rule, LTC_RULE_ID_SIZE) == LTC_RULE_ID_SIZE) return py::none();
    char hint[LTC_RULE_TEXT_SIZE];
    hint[0] = '\0';
    if (ltc_rule_hint(rule, line, hint, static_cast<std::int32_t>(sizeof hint)) <= 0) return py::none();
    hint[sizeof hint - 1] = '\0';
    return str_or_none(hint);
}

// (message, message_cp949, field, position, width, label, rule, hint)
py::tuple finding_tuple(const ltc_finding &f, const char *label, const char (&rule)[LTC_RULE_ID_SIZE],
                        const char *line) {
    return py::make_tuple(py::str(f.message_utf8), py::bytes(f.message_cp949), str_or_none(f.field_name),
                          place_or_none(placed(f), f.field_position), place_or_none(placed(f), f.field_width),
                          str_or_none(f.field_name[0] == '\0' ? "" : label), rule_or_none(rule),
                          hint_or_none(rule, line));
}

PyObject *stage_object(int stage) {
    static PyObject *const names[5] = {PyUnicode_InternFromString(stage_name(0)), PyUnicode_InternFromString(stage_name(1)),
                                       PyUnicode_InternFromString(stage_name(2)), PyUnicode_InternFromString(stage_name(3)),
                                       PyUnicode_InternFromString(stage_name(-1))};
    return names[stage >= 0 && stage < 4 ? stage : 4];
}

// ---- Lines the library cannot be given --------------------------------------

// The row a batch makes of one whole line, its texts copied: for the lines
// that never reach the library (a NUL byte), whose rows only a batch makes.
struct lone_row {
    ltc_batch_row row{};
    std::vector<std::pair<std::string, std::string>> messages;  // (UTF-8, CP949) of each finding
    std::vector<std::string> rules;                              // the rule id of each finding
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
            result.rules.clear();
            for (std::int32_t k = 0; k < result.row.finding_count; ++k) {
                const ltc_batch_finding &f = block.rows[i].findings[k];
                result.messages.emplace_back(f.message_utf8, f.message_cp949);
                result.rules.emplace_back(f.rule);
            }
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

// (accepted, code, message, message_cp949, field, position, width, stage, label, rule, category_rules)
py::tuple group_one(const py::bytes &line) {
    const std::string_view bytes = line_bytes(line);
    if (holds_nul(bytes)) {
        const lone_row r = guarded([&] { return batch_row_of(bytes, false); });
        const auto &[utf8, cp949] = r.messages.at(0);
        return py::make_tuple(false, py::none(), py::str(utf8), py::bytes(cp949), py::none(), py::none(), py::none(),
                              stage_name(r.row.stage), py::none(), str_or_none(r.rules.at(0).c_str()), py::none());
    }
    ltc_explanation e;
    e.size = sizeof e;
    {
        py::gil_scoped_release unlocked;
        ltc_explain(bytes.data(), 0, &e);
    }
    if (e.result == 1)
        return py::make_tuple(true, str_or_none(e.group_code), py::none(), py::none(), py::none(), py::none(),
                              py::none(), stage_name(e.stage), py::none(), py::none(),
                              category_rule_tuple(e.category_rules));
    const ltc_finding &f = e.failure;
    return py::make_tuple(false, py::none(), py::str(f.message_utf8), py::bytes(f.message_cp949),
                          str_or_none(f.field_name), place_or_none(placed(f), f.field_position),
                          place_or_none(placed(f), f.field_width), stage_name(e.stage),
                          str_or_none(f.field_name[0] == '\0' ? "" : e.failure_label_utf8),
                          rule_or_none(e.failure_rule), py::none());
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
        const py::tuple failure = py::make_tuple(py::str(utf8), py::bytes(cp949), py::none(), py::none(), py::none(),
                                                 py::none(), str_or_none(r.rules.at(0).c_str()), py::none());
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
    if (e->result != 1) failure = finding_tuple(e->failure, e->failure_label_utf8, e->failure_rule, bytes.data());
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
                                        e->category1_tier_count, category_rule_tuple(e->category_rules));
    }
    py::list findings;
    const int count = std::clamp(e->finding_count, 0, LTC_MAX_FINDINGS);
    for (int i = 0; i < count; ++i)
        findings.append(finding_tuple(e->findings[i], e->finding_labels_utf8[i], e->finding_rules[i], bytes.data()));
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
    const char *rule = nullptr;                 // the library's static text; nullptr: accepted
    std::array<const char *, 6> category_rules; // accepted: of each category ("" not met)
};

class result_sink final : public row_sink {
public:
    result_sink(signal_watch &watch, std::size_t n) : row_sink(watch) { rows.reserve(n); }

    std::vector<result_row> rows;
    message_table messages;
    std::vector<const char *> field_names;  // by field id; nullptr: not met
    std::vector<const char *> field_labels; // by field id, with the names

private:
    void take(const ltc_batch_block &block) override {
        for (std::size_t i = 0; i < block.row_count; ++i) {
            const ltc_batch_row &r = block.rows[i];
            result_row &out = rows.emplace_back();
            out.accepted = r.result == 1;
            out.stage = static_cast<std::int8_t>(r.stage);
            std::memcpy(out.code, r.group_code, sizeof out.code);
            std::copy(std::begin(r.category_rules), std::end(r.category_rules), out.category_rules.begin());
            if (r.result == 1 || r.finding_count < 1) continue;
            const ltc_batch_finding &f = r.findings[0];
            out.rule = f.rule;
            out.message = messages.of(f);
            if (f.field_id >= 0 && f.field_name[0] != '\0') {
                const auto id = static_cast<std::size_t>(f.field_id);
                if (id >= field_names.size()) {
                    field_names.resize(id + 1, nullptr);
                    field_labels.resize(id + 1, nullptr);
                }
                field_names[id] = f.field_name;
                field_labels[id] = f.field_label_utf8;
                out.field = f.field_id;
            }
            if (placed(f)) {
                out.position = f.position;
                out.width = f.width;
            }
        }
    }
};

// The results as instances of result_type, a tuple subclass of 11 fields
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
    std::vector<py::object> messages, messages_cp949, fields(sink.field_names.size()), labels(fields.size());
    for (const auto &m : sink.messages.entries()) {
        messages.push_back(py::str(m.utf8));
        messages_cp949.push_back(py::bytes(m.cp949));
    }
    for (std::size_t id = 0; id < fields.size(); ++id)
        if (sink.field_names[id] != nullptr) {
            fields[id] = py::str(sink.field_names[id]);
            labels[id] = str_or_none(sink.field_labels[id]);
        }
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
    // Rule ids are the library's static texts: one object each, and one
    // tuple for each set of category rules.
    std::unordered_map<const char *, py::object> rules;
    const auto rule_object = [&](const char *rule) -> PyObject * {
        if (rule == nullptr || rule[0] == '\0') return Py_None;
        auto it = rules.find(rule);
        if (it == rules.end()) it = rules.emplace(rule, py::str(rule)).first;
        return it->second.ptr();
    };
    std::map<std::array<const char *, 6>, py::tuple> category_rule_sets;
    const auto category_rules_object = [&](const result_row &r) -> PyObject * {
        if (!r.accepted) return Py_None;
        auto it = category_rule_sets.find(r.category_rules);
        if (it == category_rule_sets.end()) {
            py::tuple t(6);
            for (std::size_t k = 0; k < 6; ++k)
                t[k] = py::reinterpret_borrow<py::object>(rule_object(r.category_rules[k]));
            it = category_rule_sets.emplace(r.category_rules, std::move(t)).first;
        }
        return it->second.ptr();
    };
    py::list out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const result_row &r = sink.rows[i];
        if (i % 16384 == 0 && PyErr_CheckSignals() != 0) throw py::error_already_set();
        PyObject *const items[11] = {new_ref(r.accepted ? Py_True : Py_False),
                                    new_ref(code_object(r.code)),
                                    new_ref(text(messages, r.message)),
                                    new_ref(text(messages_cp949, r.message)),
                                    new_ref(text(fields, r.field)),
                                    place(r.position),
                                    place(r.width),
                                    new_ref(stage_object(r.stage)),
                                    new_ref(text(labels, r.field)),
                                    new_ref(rule_object(r.rule)),
                                    new_ref(category_rules_object(r))};
        PyObject *result = type->tp_alloc(type, 11);
        if (result == nullptr || items[5] == nullptr || items[6] == nullptr) {
            for (PyObject *item : items) Py_XDECREF(item);
            Py_XDECREF(result);
            throw py::error_already_set();
        }
        for (int k = 0; k < 11; ++k) PyTuple_SET_ITEM(result, k, items[k]);
        PyList_SET_ITEM(out.ptr(), static_cast<py::ssize_t>(i), result);
    }
    return out;
}

// ---- Files as columns -----------------------------------------------------

// The distinct texts of one column kind, numbered as first met, from any
// thread: the numbers of ids and short codes are looked up without a lock,
// and only a text not met before takes one.
class text_numbers {
public:
    static constexpr std::int16_t unseen = -2;

    // A text by a small id (a message or field id); text() gives it the first time.
    template <typename Text> std::int16_t of_id(std::int32_t id, Text text) {
        if (id < 0 || id >= max_id) return of_text(text());
        std::atomic<std::int16_t> &slot = ids_[static_cast<std::size_t>(id)];
        const std::int16_t known = slot.load(std::memory_order_acquire);
        if (known != unseen) return known;
        std::lock_guard lock(m_);
        const std::int16_t number = add(text());
        slot.store(number, std::memory_order_release);
        return number;
    }

    // A code of up to 3 bytes (a group code, a rule label, a major
    // category), NUL-terminated within `size`; -1 when empty.
    std::int16_t of_code(const char *code, std::size_t size) {
        std::uint32_t key = 0;
        std::size_t n = 0;
        for (; n < size && code[n] != '\0'; ++n) key = key << 8 | static_cast<unsigned char>(code[n]);
        if (n == 0) return -1;
        key |= static_cast<std::uint32_t>(n) << 24;  // "A" and "\0A" apart
        std::atomic<std::int16_t> *page = pages_[(key >> 16) & 0x3ff].load(std::memory_order_acquire);
        if (page != nullptr) {
            const std::int16_t known = page[key & 0xffff].load(std::memory_order_acquire);
            if (known != unseen) return known;
        }
        std::lock_guard lock(m_);
        std::unique_ptr<std::atomic<std::int16_t>[]> &owned = owned_pages_[(key >> 16) & 0x3ff];
        if (!owned) {
            owned = std::make_unique<std::atomic<std::int16_t>[]>(1 << 16);
            for (std::size_t k = 0; k < 1 << 16; ++k) owned[k].store(unseen, std::memory_order_relaxed);
            pages_[(key >> 16) & 0x3ff].store(owned.get(), std::memory_order_release);
        }
        const std::int16_t number = add(std::string_view(code, n));
        owned[key & 0xffff].store(number, std::memory_order_release);
        return number;
    }

    std::int16_t of_text(std::string_view text) {
        std::lock_guard lock(m_);
        return add(text);
    }

    text_numbers() = default;
    // The texts from first to last numbered before any other, in that order.
    text_numbers(const std::string_view *first, const std::string_view *last) {
        for (; first != last; ++first) add(*first);
    }

    // The texts in number order (once no thread adds any).
    const std::vector<std::string> &texts() const { return texts_; }

private:
    static constexpr std::int32_t max_id = 1 << 16;

    std::int16_t add(std::string_view text) {
        const auto [it, added] = numbers_.emplace(std::string(text), static_cast<std::int16_t>(texts_.size()));
        if (added) {
            if (texts_.size() >= 32767) throw std::length_error("too many different texts in one column");
            texts_.emplace_back(text);
        }
        return it->second;
    }

    std::mutex m_;
    std::unordered_map<std::string, std::int16_t> numbers_;
    std::vector<std::string> texts_;
    std::unique_ptr<std::atomic<std::int16_t>[]> ids_ = [] {
        auto ids = std::make_unique<std::atomic<std::int16_t>[]>(max_id);
        for (std::int32_t k = 0; k < max_id; ++k) ids[k].store(unseen, std::memory_order_relaxed);
        return ids;
    }();
    std::atomic<std::atomic<std::int16_t> *> pages_[1024] = {};
    std::unique_ptr<std::atomic<std::int16_t>[]> owned_pages_[1024];
};

// The columns of a frame, in the order read_file gives them; masked columns
// are followed by their mask.
enum column_id : int {
    c_line, c_length, c_result, c_stage, c_group, c_finding, c_finding_mask, c_field, c_position, c_position_mask,
    c_width, c_width_mask, c_message,
    c_numbers,                          // 7 numbers, each with its mask (number_names)
    c_met = c_numbers + 14,             // 6 flags, each with its mask
    c_labels = c_met + 12,              // 6 rule labels
    c_major = c_labels + 6,
    c_field_label,
    c_rule,
    column_count
};

constexpr std::size_t column_width(int c) {
    if (c == c_line || c == c_length) return 8;
    if (c == c_result || c == c_stage) return 1;
    if (c == c_finding_mask || c == c_position_mask || c == c_width_mask) return 1;
    if (c >= c_numbers && c < c_met) return (c - c_numbers) % 2 == 0 ? 2 : 1;
    if (c >= c_met && c < c_labels) return 1;
    return 2;
}

// The memory of a frame's columns: one block, each column a fixed part of
// it, so that numpy takes the columns over without a copy.  It is not
// cleared: only the rows written are read, and the pages beyond them are
// never touched.
class column_memory {
public:
    explicit column_memory(std::size_t rows) : rows_(rows) {
        std::size_t total = 0;
        for (int c = 0; c < column_count; ++c) {
            offsets_[c] = total;
            total += (rows * column_width(c) + 63) / 64 * 64;
        }
        bytes_.reset(new std::byte[total + 64]);
        std::byte *const start = bytes_.get() + (64 - reinterpret_cast<std::uintptr_t>(bytes_.get()) % 64) % 64;
        for (int c = 0; c < column_count; ++c) columns_[c] = start + offsets_[c];
    }
    column_memory(const column_memory &) = delete;
    column_memory &operator=(const column_memory &) = delete;

    std::size_t rows() const { return rows_; }
    template <typename T> T *at(int c) { return reinterpret_cast<T *>(columns_[c]); }
    void copy_from(column_memory &old, std::size_t rows) {
        for (int c = 0; c < column_count; ++c) std::memcpy(columns_[c], old.columns_[c], rows * column_width(c));
    }

private:
    std::size_t rows_, offsets_[column_count] = {};
    std::unique_ptr<std::byte[]> bytes_;
    std::byte *columns_[column_count] = {};
};

constexpr const char *number_names[7] = {"rule_set",
                                         "adl_score",
                                         "ulcer_total",
                                         "skin_care_count",
                                         "tube_feeding_indicator",
                                         "parenteral_nutrition_indicator",
                                         "category1_tier_count"};

// A text column's renumbering: its numbers as first met (-1: none) become
// the numbers of its texts in sorted order.
struct recoding {
    int column;
    std::int16_t *codes;
    std::vector<std::int16_t> to;  // by number as first met
    py::list categories;           // the texts in sorted order
};

// pandas keeps the codes of a categorical with fewer than 127 categories as
// int8 and copies any others into int8; such a column is written as int8
// from the start of its own memory, so that it is taken over as it is.
bool narrow(const recoding &r) { return r.to.size() < 127; }

void renumber_one(const recoding &r, std::size_t n) {
    std::int16_t *const v = r.codes;
    const std::int16_t *const to = r.to.data();
    if (!narrow(r)) {
        for (std::size_t i = 0; i < n; ++i)
            if (v[i] >= 0) v[i] = to[v[i]];
        return;
    }
    // Byte i is written after the number at bytes 2i, 2i + 1 has been read,
    // block by block: a block of k numbers from number s on is read whole
    // before its bytes s .. s + k are written, and k <= s past the first.
    constexpr std::size_t block = 4096;
    auto *const out = reinterpret_cast<unsigned char *>(v);
    std::int16_t in[block];
    for (std::size_t s = 0; s < n; s += block) {
        const std::size_t k = std::min(block, n - s);
        std::memcpy(in, v + s, k * sizeof *in);
        for (std::size_t j = 0; j < k; ++j)
            out[s + j] = static_cast<unsigned char>(static_cast<std::int8_t>(in[j] < 0 ? -1 : to[in[j]]));
    }
}

// The number of each rule id in the library's catalogue (-1: not there),
// so that a row's rule is looked up without a lock.
std::int32_t rule_number(const char *rule) {
    static const struct numbers {
        std::vector<std::string> ids;
        std::unordered_map<std::string_view, std::int32_t> of;
        numbers() {
            ltc_rule r;
            for (std::int32_t i = 0;; ++i) {
                r.size = sizeof r;
                if (ltc_rule_get(i, &r) != 1) break;
                ids.emplace_back(r.id);
            }
            for (std::size_t i = 0; i < ids.size(); ++i) of.emplace(ids[i], static_cast<std::int32_t>(i));
        }
    } table;
    const auto it = table.of.find(rule);
    return it == table.of.end() ? -1 : it->second;
}

// The group codes, in order: every one is a category of the group column.
constexpr std::string_view group_codes[15] = {"A11", "A12", "A21", "A22", "A23", "A31", "A32", "A33",
                                              "A41", "A51", "A61", "A62", "A71", "A72", "A73"};

// ---- Chosen fields of each line ----------------------------------------------

// The record field names of every layout, each once, in the order of the
// layouts (that of the library's form versions) and of their fields on the
// line.
std::vector<std::string> all_field_names() {
    ltc_field f;
    f.size = sizeof f;
    std::vector<std::string> names;
    if (ltc_layout_field("", 0, &f) != 1) return names;
    const int at = f.position, width = f.width;
    // A version code of each layout, in the library's order of versions.
    std::vector<std::string> codes, layouts;
    for (std::int32_t i = 0;; ++i) {
        ltc_form_version_info v{};
        v.size = sizeof v;
        if (ltc_form_version_get(i, &v) != 1) break;
        if (std::find(layouts.begin(), layouts.end(), v.layout) != layouts.end()) continue;
        layouts.emplace_back(v.layout);
        codes.emplace_back(v.code);
    }
    for (const std::string &code_text : codes) {
        const char *code = code_text.c_str();
        std::string line(LTC_MAX_LINE, ' ');
        line.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(width),
                     std::string(code).append(static_cast<std::size_t>(width) - std::strlen(code), ' '));
        for (std::int32_t i = 0; ; ++i) {
            f.size = sizeof f;
            if (ltc_layout_field(line.c_str(), i, &f) != 1) break;
            if (std::find(names.begin(), names.end(), f.name) == names.end()) names.emplace_back(f.name);
        }
    }
    return names;
}

// The chosen fields' values of rows, one line after another: each the bytes
// the line holds in the field, as UTF-8 (or as the CP949 bytes, when they are not
// CP949 text, for Python to show), or none when the line holds none of them.
struct field_values {
    enum kind : std::uint8_t { none, utf8, cp949 };
    std::string bytes;
    std::vector<std::uint32_t> ends;  // of each value in bytes, row by row, field by field
    std::vector<std::uint8_t> kinds;
};

class field_reader {
public:
    // The first version of ltc_field: the labels are not written.
    static constexpr std::uint32_t without_labels = offsetof(ltc_field, label_utf8);

    explicit field_reader(const std::vector<std::string> &names) : names_(names) {}

    // Decodes the chosen fields of the row's line (the line as the library
    // read it, which the batch gives with LTC_BATCH_WITH_LINE) into out.
    void read(const ltc_batch_row &r, field_values &out) {
        // A line that could not be converted has no values.
        const char *text = r.stage == LTC_STAGE_INPUT && r.line_cp949_size == 0 ? nullptr : r.line_cp949;
        grouped_length_ = r.stage == LTC_STAGE_INPUT ? -1 : r.line_length;
        for (std::size_t c = 0; c < names_.size(); ++c) {
            field_values::kind kind = field_values::none;
            if (text != nullptr) kind = value(find(text, c), out.bytes);
            out.ends.push_back(static_cast<std::uint32_t>(out.bytes.size()));
            out.kinds.push_back(kind);
        }
    }

private:
    // Chosen field c of the line: the bytes the line holds there, without a
    // line end (none when its layout has no such field).
    std::string_view find(const char *text, std::size_t c) {
        std::string_view bytes = place_of(text, c);
        // Grouping reads a line of no other bytes as its CR: no value.
        while (!bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n')) bytes.remove_suffix(1);
        return bytes;
    }

    std::string_view place_of(const char *text, std::size_t c) {
        if (c == 0) {
            // The layout follows the version code, the first field: the
            // chosen fields' places are looked up once per code met.
            field_.size = without_labels;
            if (ltc_layout_field(text, 0, &field_) != 1) return {};
            std::string key(field_.name);
            key.append(1, '\0').append(field_.raw, static_cast<std::size_t>(std::max(field_.present, 0)));
            auto it = places_.find(key);
            if (it == places_.end()) {
                std::vector<place> places(names_.size(), place{0, 0, -1});
                for (std::int32_t i = 0; ; ++i) {
                    field_.size = without_labels;
                    if (ltc_layout_field(text, i, &field_) != 1) break;
                    for (std::size_t k = 0; k < names_.size(); ++k)
                        if (names_[k] == field_.name)
                            places[k] = place{static_cast<std::size_t>(field_.position),
                                              static_cast<std::size_t>(field_.width), i};
                }
                if (places_.size() >= 64) places_.clear();  // lines of many different codes
                it = places_.emplace(std::move(key), std::move(places)).first;
            }
            current_ = &it->second;
        }
        const place &p = (*current_)[c];
        if (p.width == 0) return {};
        if (grouped_length_ < 0) {
            // A line that was not grouped (a NUL byte): the library reads it here.
            field_.size = without_labels;
            if (ltc_layout_field(text, p.index, &field_) != 1) return {};
            const int present = std::clamp(field_.present, 0, LTC_FIELD_RAW_SIZE - 1);
            return std::string_view(field_.raw, static_cast<std::size_t>(present));
        }
        // The bytes of the field that grouping read (the line without its
        // end, at most LTC_MAX_LINE bytes).
        const std::size_t length = static_cast<std::size_t>(grouped_length_);
        if (p.position >= length) return {};
        return std::string_view(text + p.position,
                                std::min({p.width, length - p.position, std::size_t{LTC_FIELD_RAW_SIZE - 1}}));
    }

    static field_values::kind value(std::string_view raw, std::string &bytes) {
        if (raw.empty()) return field_values::none;
        const std::size_t at = bytes.size();
        bytes.resize(at + 3 * raw.size() / 2 + 1);
        const std::int64_t n = ltc_cp949_to_utf8(raw.data(), raw.size(), bytes.data() + at, bytes.size() - at, nullptr);
        if (n >= 0) {
            bytes.resize(at + static_cast<std::size_t>(n));
            return field_values::utf8;
        }
        bytes.resize(at);
        bytes.append(raw);
        return field_values::cp949;
    }

    struct place {
        std::size_t position, width;  // width 0: the layout has no such field
        std::int32_t index;
    };

    const std::vector<std::string> &names_;
    ltc_field field_;
    std::unordered_map<std::string, std::vector<place>> places_;
    const std::vector<place> *current_ = nullptr;
    std::int32_t grouped_length_ = 0;
};

// The chosen fields as lists of str (None where the line holds none of the
// field), a value for each row of the frame: the values of its line, from
// `lines` (the values of every line, in order).
py::dict field_columns(const std::vector<std::string> &names, const std::vector<const field_values *> &lines,
                       const std::int64_t *line_of_row, std::size_t n) {
    const std::size_t k = names.size();
    std::vector<py::list> columns;
    for (std::size_t c = 0; c < k; ++c) columns.emplace_back(n);
    // The same text once per column.
    std::vector<std::unordered_map<std::string_view, py::object>> seen(k);
    // Rows come in line order; lines of several rows (findings) repeat their values.
    std::size_t part = 0, first_line = 1;  // the part holding the row's line, the number of its first line
    for (std::size_t row = 0; row < n; ++row) {
        if (row % 16384 == 0 && PyErr_CheckSignals() != 0) throw py::error_already_set();
        const auto line = static_cast<std::size_t>(line_of_row[row]);
        while (part < lines.size() && line >= first_line + lines[part]->kinds.size() / std::max<std::size_t>(k, 1)) {
            first_line += lines[part]->kinds.size() / std::max<std::size_t>(k, 1);
            ++part;
        }
        if (part == lines.size()) throw std::logic_error("a row of a line without its fields");
        const field_values &v = *lines[part];
        const std::size_t i = line - first_line;
        for (std::size_t c = 0; c < k; ++c) {
            const std::size_t at = i * k + c;
            const std::uint32_t begin = at == 0 ? 0 : v.ends[at - 1];
            const std::string_view text(v.bytes.data() + begin, v.ends[at] - begin);
            py::object value = py::none();
            if (v.kinds[at] != field_values::none) {
                // A field of many different values (a resident number)
                // is not worth the table: past 65536, each its own text.
                auto found = seen[c].size() < 65536 ? seen[c].find(text) : seen[c].end();
                if (found == seen[c].end()) {
                    const auto size = static_cast<py::ssize_t>(text.size());
                    PyObject *o = v.kinds[at] == field_values::utf8
                                      ? PyUnicode_DecodeUTF8(text.data(), size, "strict")
                                      : PyUnicode_Decode(text.data(), size, "cp949", "backslashreplace");
                    if (o == nullptr) throw py::error_already_set();
                    value = py::reinterpret_steal<py::object>(o);
                    if (seen[c].size() < 65536) seen[c].emplace(text, value);
                } else {
                    value = found->second;
                }
            }
            PyList_SET_ITEM(columns[c].ptr(), static_cast<py::ssize_t>(row), value.release().ptr());
        }
    }
    py::dict out;
    for (std::size_t c = 0; c < k; ++c) out[py::str(names[c])] = columns[c];
    return out;
}

// The columns of read_file, a row for each line or, with every finding, for
// each finding of a rejected line (and one more when the library left
// findings out).  With one row a line, a line's row has its own place (its
// number less one), and the batch's worker threads write it there in its
// prepare callback; otherwise deliver appends the rows in order.  The
// chosen fields of each line are decoded in prepare too, from the line the
// row carries.
class frame_sink final : public row_sink {
public:
    // size: of a regular file, 0 otherwise.  The room for its rows is made
    // when the first block shows how long its lines are; without a size,
    // for 65536 rows.  Either way it grows as needed.  fields: the chosen
    // fields' names.
    frame_sink(signal_watch &watch, bool all_findings, std::uint64_t size, const std::vector<std::string> &fields)
        : row_sink(watch), all_findings_(all_findings), file_size_(size), chosen_(fields) {}

    // The batch's prepare callback, if it needs one, and the contents its rows must carry.
    ltc_batch_prepare_fn prepare_callback() const {
        return all_findings_ && chosen_.empty() ? nullptr : &frame_sink::prepare;
    }
    std::uint32_t row_contents() const { return chosen_.empty() ? 0u : LTC_BATCH_WITH_LINE; }

    static void LTC_CALL prepare(void *user, ltc_batch_block *block) {
        auto *sink = static_cast<frame_sink *>(static_cast<row_sink *>(user));
        if (block->row_count == 0 || sink->failed_.load(std::memory_order_relaxed)) return;
        try {
            if (!sink->chosen_.empty()) {
                field_values *values = sink->decode_fields(*block);
                block->user_data = values;
                block->user_bytes = values->bytes.capacity() + values->ends.capacity() * sizeof(std::uint32_t) +
                                    values->kinds.capacity();  // held against the budget until delivered
            }
            if (sink->all_findings_) return;  // deliver writes the rows
            const std::size_t last = static_cast<std::size_t>(block->rows[block->row_count - 1].line);
            std::shared_lock lock(sink->growing_);
            while (!sink->memory_ || last > sink->memory_->rows()) {
                lock.unlock();
                {
                    std::unique_lock exclusive(sink->growing_);
                    if (!sink->memory_) sink->memory_ = std::make_shared<column_memory>(sink->rows_expected(*block, 0));
                    sink->make_room(last, sink->memory_->rows());
                }
                lock.lock();
            }
            column_memory &m = *sink->memory_;
            for (std::size_t i = 0; i < block->row_count; ++i) {
                const ltc_batch_row &r = block->rows[i];
                sink->put(m, static_cast<std::size_t>(r.line - 1), r, r.result == 1 ? 0 : 1,
                          r.result == 1 || r.finding_count < 1 ? nullptr : &r.findings[0], false);
            }
        } catch (...) {
            std::lock_guard lock(sink->failure_lock_);
            if (!sink->prepare_failure_) sink->prepare_failure_ = std::current_exception();
            sink->failed_ = true;
        }
    }

    // {column: values} and, for the others, {column: (kind, values, extra)}.
    // Once the batch is gone.
    py::dict columns() {
        const std::size_t n = size_;
        if (!memory_) memory_ = std::make_shared<column_memory>(1);
        column_memory &m = *memory_;
        // The arrays keep the memory alive.
        auto *keep = new std::shared_ptr<column_memory>(memory_);
        py::capsule owner(keep, [](void *p) { delete static_cast<std::shared_ptr<column_memory> *>(p); });
        const auto array = [&]<typename T>(int c, T) {
            return py::array_t<T>(static_cast<py::ssize_t>(n), m.at<T>(c), owner);
        };
        const auto masked = [&]<typename T>(int c, T zero, const char *kind) {
            return py::make_tuple(kind, array(c, zero), array(c + 1, bool{}));
        };
        // The texts of a column become categories in sorted order, its
        // numbers renumbered to match, all columns at once.
        std::vector<recoding> recodings;
        const auto sorted = [&](int c, text_numbers &numbers) {
            const std::vector<std::string> &texts = numbers.texts();
            std::vector<std::uint32_t> order(texts.size());
            for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
            std::sort(order.begin(), order.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
            recoding r{c, m.at<std::int16_t>(c), std::vector<std::int16_t>(texts.size()), py::list()};
            for (std::size_t k = 0; k < order.size(); ++k) {
                r.to[order[k]] = static_cast<std::int16_t>(k);
                r.categories.append(py::str(texts[order[k]]));
            }
            recodings.push_back(std::move(r));
        };
        sorted(c_group, groups_);
        sorted(c_field, fields_);
        sorted(c_field_label, field_labels_);
        sorted(c_message, messages_);
        sorted(c_rule, rules_);
        for (int k = 0; k < 6; ++k) sorted(c_labels + k, labels_);
        sorted(c_major, majors_);
        {
            py::gil_scoped_release unlocked;
            for (const recoding &r : recodings) renumber_one(r, n);
        }
        std::unordered_map<int, py::tuple> categorical;
        for (recoding &r : recodings) {
            py::object codes = narrow(r) ? py::object(py::array_t<std::int8_t>(static_cast<py::ssize_t>(n),
                                                                                 m.at<std::int8_t>(r.column), owner))
                                         : py::object(array(r.column, std::int16_t{}));
            categorical[r.column] = py::make_tuple("category", codes, r.categories);
        }
        py::list stage_names;
        for (int k = 0; k <= LTC_STAGE_INPUT; ++k) stage_names.append(stage_name(k));
        py::dict out;
        out["line"] = array(c_line, std::int64_t{});
        out["length"] = array(c_length, std::int64_t{});
        out["result"] = array(c_result, std::int8_t{});
        out["group"] = categorical.at(c_group);
        out["stage"] = py::make_tuple("category", array(c_stage, std::int8_t{}), stage_names);
        out["finding"] = masked(c_finding, std::int16_t{}, "int");
        out["rule"] = categorical.at(c_rule);
        out["field"] = categorical.at(c_field);
        out["label"] = categorical.at(c_field_label);
        out["position"] = masked(c_position, std::int16_t{}, "int");
        out["width"] = masked(c_width, std::int16_t{}, "int");
        out["message"] = categorical.at(c_message);
        for (int k = 0; k < 6; ++k) out[number_names[k]] = masked(c_numbers + 2 * k, std::int16_t{}, "int");
        for (int k = 0; k < 6; ++k) {
            out[("category" + std::to_string(k + 1) + "_met").c_str()] = masked(c_met + 2 * k, bool{}, "bool");
            out[("category" + std::to_string(k + 1) + "_subgroup_code").c_str()] = categorical.at(c_labels + k);
        }
        out["major_category"] = categorical.at(c_major);
        out[number_names[6]] = masked(c_numbers + 12, std::int16_t{}, "int");
        if (!chosen_.empty()) {
            const py::dict chosen = field_columns(chosen_, lines_, m.at<std::int64_t>(c_line), n);
            for (const auto item : chosen) out[item.first] = item.second;
        }
        return out;
    }

private:
    // The chosen fields of the block's lines, kept by the sink until it goes
    // (a block prepared but never delivered included).
    field_values *decode_fields(const ltc_batch_block &block) {
        auto values = std::make_unique<field_values>();
        std::unique_ptr<field_reader> reader;
        {
            std::lock_guard lock(fields_lock_);
            if (!free_readers_.empty()) {
                reader = std::move(free_readers_.back());
                free_readers_.pop_back();
            }
        }
        if (!reader) reader = std::make_unique<field_reader>(chosen_);
        for (std::size_t i = 0; i < block.row_count; ++i) reader->read(block.rows[i], *values);
        std::lock_guard lock(fields_lock_);
        free_readers_.push_back(std::move(reader));
        made_.push_back(std::move(values));
        return made_.back().get();
    }

    void take(const ltc_batch_block &block) override {
        if (failed_) {
            std::lock_guard lock(failure_lock_);
            std::rethrow_exception(prepare_failure_);
        }
        if (block.row_count == 0) return;
        if (!chosen_.empty()) {
            if (block.user_data == nullptr) throw std::logic_error("a block without its lines' fields");
            lines_.push_back(static_cast<const field_values *>(block.user_data));
        }
        if (!all_findings_) {
            size_ = static_cast<std::size_t>(block.rows[block.row_count - 1].line);
            return;
        }
        std::size_t rows = 0;
        for (std::size_t i = 0; i < block.row_count; ++i) {
            const ltc_batch_row &r = block.rows[i];
            rows += r.result == 1 ? 1
                                  : static_cast<std::size_t>(std::max(r.finding_count, 1)) + (r.more_findings != 0);
        }
        if (!memory_) memory_ = std::make_shared<column_memory>(rows_expected(block, rows));
        make_room(size_ + rows, size_);
        column_memory &m = *memory_;
        for (std::size_t i = 0; i < block.row_count; ++i) {
            const ltc_batch_row &r = block.rows[i];
            if (r.result == 1) {
                put(m, size_++, r, 0, nullptr, false);
                continue;
            }
            for (std::int32_t k = 0; k < std::max(r.finding_count, 1); ++k)
                put(m, size_++, r, static_cast<std::int16_t>(k + 1), k < r.finding_count ? &r.findings[k] : nullptr,
                    false);
            if (r.more_findings != 0) put(m, size_++, r, 0, nullptr, true);
        }
    }

    // The rows a file will give, from the lines of its first block (and
    // their rows, when a line may have several): the memory of a frame is
    // what costs most, and the fewer pages it spans the better.
    std::size_t rows_expected(const ltc_batch_block &block, std::size_t rows) const {
        if (file_size_ == 0) return std::size_t{1} << 16;
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < block.row_count; ++i) bytes += block.rows[i].length + 1;
        const double lines = static_cast<double>(file_size_) * static_cast<double>(block.row_count) /
                             static_cast<double>(std::max<std::uint64_t>(bytes, 1));
        const double per_line = rows == 0 ? 1.0 : static_cast<double>(rows) / static_cast<double>(block.row_count);
        return static_cast<std::size_t>(lines * per_line * 1.05) + 4096;
    }

    // Room for `rows` rows, keeping the first `kept`; with no thread writing.
    void make_room(std::size_t rows, std::size_t kept) {
        if (rows <= memory_->rows()) return;
        auto bigger = std::make_shared<column_memory>(std::max(rows, memory_->rows() * 2));
        bigger->copy_from(*memory_, kept);
        memory_ = std::move(bigger);
    }

    // Row i: of line r, its finding number (0: none) and that finding, or
    // (more) the note of findings left out.
    void put(column_memory &m, std::size_t i, const ltc_batch_row &r, std::int16_t finding,
             const ltc_batch_finding *f, bool more) {
        m.at<std::int64_t>(c_line)[i] = static_cast<std::int64_t>(r.line);
        m.at<std::int64_t>(c_length)[i] = static_cast<std::int64_t>(r.length);
        m.at<std::int8_t>(c_result)[i] = static_cast<std::int8_t>(r.result);
        m.at<std::int8_t>(c_stage)[i] =
            static_cast<std::int8_t>(r.stage >= 0 && r.stage <= LTC_STAGE_INPUT ? r.stage : -1);
        m.at<std::int16_t>(c_group)[i] = groups_.of_code(r.group_code, LTC_CODE_SIZE);
        set(m, c_finding, i, finding, finding == 0);
        std::int16_t field = -1, label = -1, message = -1, rule = -1;
        bool has_place = false;
        if (f != nullptr) {
            if (f->field_id >= 0 && f->field_name[0] != '\0') {
                field = fields_.of_id(f->field_id, [f] { return std::string_view(f->field_name); });
                if (f->field_label_utf8[0] != '\0')
                    label = field_labels_.of_id(f->field_id, [f] { return std::string_view(f->field_label_utf8); });
            }
            // An input-stage message names its line's byte: it is told by its text.
            message = f->message_id >= 1
                          ? messages_.of_id(f->message_id, [f] { return std::string_view(f->message_utf8); })
                          : messages_.of_text(f->message_utf8);
            if (f->rule != nullptr && f->rule[0] != '\0')
                rule = rules_.of_id(rule_number(f->rule), [f] { return std::string_view(f->rule); });
            has_place = placed(*f);
        } else if (more) {
            message = messages_.of_text("more findings than the " + std::to_string(LTC_MAX_FINDINGS) + " shown");
        }
        m.at<std::int16_t>(c_field)[i] = field;
        m.at<std::int16_t>(c_field_label)[i] = label;
        m.at<std::int16_t>(c_message)[i] = message;
        m.at<std::int16_t>(c_rule)[i] = rule;
        set(m, c_position, i, static_cast<std::int16_t>(has_place ? f->position : 0), !has_place);
        set(m, c_width, i, static_cast<std::int16_t>(has_place ? f->width : 0), !has_place);
        const bool unclassified = r.stage != LTC_STAGE_CLASSIFIED;
        const std::int32_t numbers[7] = {r.rule_set,
                                         r.adl_score,
                                         r.ulcer_total,
                                         r.skin_care_count,
                                         r.tube_feeding_indicator,
                                         r.parenteral_nutrition_indicator,
                                         r.category1_tier_count};
        for (int k = 0; k < 7; ++k) set(m, c_numbers + 2 * k, i, static_cast<std::int16_t>(numbers[k]), unclassified);
        for (int k = 0; k < 6; ++k) {
            set(m, c_met + 2 * k, i, r.category_met[k] != 0, unclassified);
            m.at<std::int16_t>(c_labels + k)[i] = labels_.of_code(r.subgroup_code[k], 2);
        }
        m.at<std::int16_t>(c_major)[i] = majors_.of_code(r.major_category, 1);
    }

    // A value that may be missing, and its mask in the next column.
    template <typename T> static void set(column_memory &m, int c, std::size_t i, T value, bool absent) {
        m.at<T>(c)[i] = absent ? T{} : value;
        m.at<bool>(c + 1)[i] = absent;
    }

    bool all_findings_;
    std::uint64_t file_size_;
    const std::vector<std::string> &chosen_;
    std::size_t size_ = 0;  // rows delivered
    std::shared_ptr<column_memory> memory_;
    std::shared_mutex growing_;  // held shared by each worker writing rows
    // Every group code is a category, met or not, in their order.
    text_numbers groups_{std::begin(group_codes), std::end(group_codes)};
    text_numbers fields_, field_labels_, messages_, labels_, majors_, rules_;
    std::atomic<bool> failed_{false};
    std::mutex failure_lock_;
    std::exception_ptr prepare_failure_;
    // The chosen fields: decoded by the workers, kept in made_, and listed
    // in the order of the lines as their blocks are delivered.
    std::mutex fields_lock_;
    std::vector<std::unique_ptr<field_reader>> free_readers_;
    std::vector<std::unique_ptr<field_values>> made_;
    std::vector<const field_values *> lines_;
};


// The words of a space-separated text.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        const std::size_t end = std::min(text.find(' '), text.size());
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return words;
}

std::int32_t parse_encoding(const std::string &name) {
    if (name == "auto") return LTC_BATCH_ENCODING_AUTO;
    if (name == "cp949") return LTC_BATCH_ENCODING_CP949;
    if (name == "utf-8") return LTC_BATCH_ENCODING_UTF8;
    if (name == "utf-16le") return LTC_BATCH_ENCODING_UTF16LE;
    if (name == "utf-16be") return LTC_BATCH_ENCODING_UTF16BE;
    throw py::value_error("encoding must be 'auto', 'cp949', 'utf-8', 'utf-16le' or 'utf-16be', not '" + name + "'");
}

// Reads the next bytes of a binary file object into `to` (room bytes), with
// its readinto, or else its read; 0 at the end.  Needs the GIL.
std::size_t read_into(const py::object &source, char *to, std::size_t room) {
    if (py::hasattr(source, "readinto")) {
        PyObject *view = PyMemoryView_FromMemory(to, static_cast<py::ssize_t>(room), PyBUF_WRITE);
        if (view == nullptr) throw py::error_already_set();
        const auto memory = py::reinterpret_steal<py::object>(view);
        // The room is the batch's: no view of it outlives the call.
        const auto let_go = [&] {
            if (PyObject *r = PyObject_CallMethod(view, "release", nullptr)) Py_DECREF(r);
            else PyErr_Clear();
        };
        py::object got;
        try {
            got = source.attr("readinto")(memory);
        } catch (...) {
            let_go();
            throw;
        }
        let_go();
        if (got.is_none()) throw py::value_error("the file has no bytes to give now (non-blocking): read_file needs a blocking file");
        const auto n = got.cast<py::ssize_t>();
        if (n < 0 || static_cast<std::size_t>(n) > room) throw py::value_error("readinto() gave a count out of range");
        return static_cast<std::size_t>(n);
    }
    const py::object got = source.attr("read")(room);
    if (!PyBytes_Check(got.ptr()))
        throw py::type_error("the file must be opened in binary mode: read() gave " +
                             std::string(Py_TYPE(got.ptr())->tp_name) + ", not bytes");
    const std::size_t n = static_cast<std::size_t>(PyBytes_GET_SIZE(got.ptr()));
    if (n > room) throw py::value_error("read() gave more bytes than asked for");
    std::memcpy(to, PyBytes_AS_STRING(got.ptr()), n);
    return n;
}

// Groups every line read from a binary file object (size: of a regular
// file, 0 otherwise).  Returns (columns, encoding, line): the columns (see
// frame_sink::columns), the encoding the file was read in, and with
// encoding "auto" the first line that reads as the other encoding (None:
// none does).  The file is read with the GIL held, the bytes going straight
// into the room the batch lends; the batch groups them without it.
py::tuple read_stream(const py::object &source, const std::string &name, const std::string &encoding, int threads,
                      bool all_findings, const std::vector<std::string> &fields, std::uint64_t size) {
    const std::int32_t choice = parse_encoding(encoding);
    checked_threads(threads);
    if (!py::hasattr(source, "readinto") && !py::hasattr(source, "read"))
        throw py::type_error("expected a binary file object (with readinto or read)");
    signal_watch watch;
    frame_sink sink(watch, all_findings, size, fields);
    ltc_batch_info info{};
    info.size = sizeof info;
    bool utf16_without_bom = false;
    guarded([&] {
        batch_ptr b = make_batch(choice, all_findings, threads, sink, sink.prepare_callback(), sink.row_contents());
        try {
            for (;;) {
                std::size_t room = 0;
                char *to = nullptr;
                {
                    py::gil_scoped_release unlocked;
                    to = ltc_batch_get_buffer(b.get(), &room);
                }
                if (to == nullptr) sink.check(LTC_BATCH_ERROR_MEMORY);  // or what stopped it
                const std::size_t n = read_into(source, to, room);
                if (PyErr_CheckSignals() != 0) throw py::error_already_set();
                std::int32_t r = LTC_BATCH_OK;
                {
                    py::gil_scoped_release unlocked;
                    r = ltc_batch_feed_buffer(b.get(), n, n == 0 ? 1 : 0);
                }
                sink.check(r);
                if (n == 0) break;
            }
        } catch (const batch_failure &f) {
            if (f.code != LTC_BATCH_ERROR_UTF16_WITHOUT_BOM) throw;
            utf16_without_bom = true;  // said once, for the file
            return 0;
        }
        sink.check(ltc_batch_get_info(b.get(), &info));
        return 0;
    });
    if (utf16_without_bom) throw py::value_error(name + ": " + ltcgroup::utf16_without_bom_message_en);
    const std::uint64_t contradiction = choice == LTC_BATCH_ENCODING_AUTO ? info.first_contradicting_line : 0;
    return py::make_tuple(sink.columns(), ltcgroup::encoding_name(ltcgroup::text_encoding_of_batch(info.encoding)),
                          contradiction == 0 ? py::object(py::none()) : py::object(py::int_(contradiction)));
}

// ---- The rule catalogue ----------------------------------------------------

// Every rule of the library's catalogue, in its order, as (id, kind,
// section, versions, items, labels, condition, accepts, message, leads_to,
// note, places): kind 1 intake, 2 validation, 3 classification; versions,
// items and labels lists of str; the texts "" when empty; places, with a
// form version, the (0-based position, width) of each item on its line
// ((-1, 0) where that layout has none), else None.
py::list rule_catalogue(const std::optional<std::string> &version) {
    py::list out;
    ltc_rule r;
    struct ltc_rule_item item;
    for (std::int32_t i = 0;; ++i) {
        r.size = sizeof r;
        if (ltc_rule_get(i, &r) != 1) break;
        py::list versions, items, labels, places;
        for (const std::string_view v : split_words(r.versions)) versions.append(py::str(v.data(), v.size()));
        for (std::int32_t k = 0;; ++k) {
            item.size = sizeof item;
            const std::int32_t got = ltc_rule_item(i, k, version ? version->c_str() : "091", &item);
            if (got == 0) break;
            if (got != 1) throw std::logic_error("ltc_rule_item refused rule " + std::string(r.id));
            items.append(py::str(item.name));
            labels.append(py::str(item.label_utf8));
            places.append(py::make_tuple(item.position, item.width));
        }
        out.append(py::make_tuple(py::str(r.id), r.kind, py::str(r.section_utf8), versions, items, labels,
                                  py::str(r.condition_utf8), py::str(r.accepts_utf8), py::str(r.message_utf8),
                                  py::str(r.leads_to_utf8), py::str(r.note_utf8),
                                  version ? py::object(places) : py::object(py::none())));
    }
    return out;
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
    // The version of the header compiled with, which the build holds to the project's.
    m.attr("version") = std::to_string(LTC_VERSION_MAJOR) + "." + std::to_string(LTC_VERSION_MINOR) + "." +
                        std::to_string(LTC_VERSION_PATCH);
    m.attr("max_line") = LTC_MAX_LINE;
    m.attr("max_findings") = LTC_MAX_FINDINGS;
    py::list codes;
    for (const std::string_view code : group_codes) codes.append(py::str(code.data(), code.size()));
    m.attr("group_codes") = codes;
    m.def("library_version", [] { return std::string(ltc_version()); });
    m.def("form_versions", [] {
        py::list out;
        for (const ltc_form_version_info &v : ltcgroup::form_versions()) {
            py::dict d;
            d["code"] = v.code;
            d["label"] = v.label;
            d["layout"] = v.layout;
            d["rule_set"] = v.rule_set;
            d["required_length"] = v.required_length;
            d["maximum_length"] = v.maximum_length;
            d["label_ko"] = py::str(v.label_utf8);
            d["label_en"] = v.label_en;
            d["rule_set_ko"] = py::str(v.rule_set_utf8);
            d["rule_set_en"] = v.rule_set_en;
            out.append(d);
        }
        return out;
    });
    m.def("group", &group_one, py::arg("line"));
    m.def("group_many", &group_many, py::arg("lines"), py::arg("threads"), py::arg("result_type"));
    m.def("explain", &explain_one, py::arg("line"), py::arg("all_findings"));
    m.def("layout_fields", &layout_fields, py::arg("line"));
    m.def("library_seconds", &library_seconds, py::arg("lines"));
    m.def("read_stream", &read_stream, py::arg("source"), py::arg("name"), py::arg("encoding"), py::arg("threads"),
          py::arg("all_findings"), py::arg("fields"), py::arg("size"));
    m.def("field_names", &all_field_names);
    m.def("rules", &rule_catalogue, py::arg("version"));
}
