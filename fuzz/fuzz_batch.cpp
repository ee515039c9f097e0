// Fuzz target for the ways a host drives a batch: the input fed in chunks
// the fuzzer sizes, through lent room with reads it sizes, or line by line;
// loans ended by other calls; a deliver callback that stops at a chosen
// block; a reset and the same batch used again; with or without worker
// threads, a small or the default budget, rows with or without their lines
// and hints, and a prepare callback that says it made bytes for each block
// (a few, many, more than the budget).
//
// The rows delivered must be those of the same input fed as one chunk to a
// new batch without threads (all of them, or the first ones up to a stop),
// and the batch must keep its word: nothing delivered after a stop, room
// lent and then voided not taken, memory_peak within the budget, after a
// reset as much memory in use as a new batch.
#include "ltcgrouper_batch.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, std::uint64_t at = 0) {
    std::fprintf(stderr, "fuzz_batch: %s (%llu)\n", what, static_cast<unsigned long long>(at));
    std::abort();
}

// ---- Rows kept past their callback -----------------------------------------------

// The target's own bookkeeping is left without coverage instrumentation: the
// rows are copied and compared byte by byte, and with a comparison hook on
// each step the copying would cost more than the batch that made them (and
// tell the fuzzer nothing about the library).
#define NOT_COVERED __attribute__((no_sanitize("coverage")))

// Bytes appended to one block of memory that grows and is kept (cleared,
// not freed): std::string's append, compiled into this file with coverage,
// would be instrumented.
template <typename T> struct kept_array {
    std::unique_ptr<T[]> data;
    std::size_t size = 0, capacity = 0;
    NOT_COVERED void append(const T *from, std::size_t n) {
        if (size + n > capacity) {
            const std::size_t grown = std::max(size + n, capacity * 2 + 4096 / sizeof(T));
            std::unique_ptr<T[]> more(new T[grown]);
            if (size > 0) std::memcpy(more.get(), data.get(), size * sizeof(T));
            data = std::move(more);
            capacity = grown;
        }
        std::memcpy(data.get() + size, from, n * sizeof(T));
        size += n;
    }
};

// The rows of a run, each written as its bytes (pointers cleared) and the
// texts it points to, so that runs compare as bytes and keeping them costs
// few allocations.
struct kept_rows {
    kept_array<char> bytes;
    kept_array<std::size_t> ends;  // of each row in bytes
    std::size_t count() const { return ends.size; }
    void clear() { bytes.size = ends.size = 0; }
    NOT_COVERED void add_text(const char *text, std::uint64_t line) {
        if (text == nullptr) fail("a text is NULL", line);
        bytes.append(text, std::strlen(text) + 1);
    }
    NOT_COVERED void add(const ltc_batch_row &r) {
        ltc_batch_row head;
        std::memcpy(static_cast<void *>(&head), &r, sizeof head);
        head.findings = nullptr;
        head.line_cp949 = nullptr;
        for (const char *&rule : head.category_rules) rule = nullptr;
        bytes.append(reinterpret_cast<const char *>(&head), sizeof head);
        for (const char *rule : r.category_rules) add_text(rule, r.line);
        if (r.line_cp949 == nullptr || r.line_cp949[r.line_cp949_size] != '\0') fail("a line not ended", r.line);
        bytes.append(r.line_cp949, r.line_cp949_size);
        for (int j = 0; j < r.finding_count; ++j) {
            ltc_batch_finding f = r.findings[j];
            add_text(f.message_cp949, r.line);
            add_text(f.message_utf8, r.line);
            add_text(f.field_name, r.line);
            add_text(f.field_label_utf8, r.line);
            add_text(f.rule, r.line);
            add_text(f.hint_utf8, r.line);
            f.message_cp949 = f.message_utf8 = f.field_name = f.field_label_utf8 = f.rule = f.hint_utf8 = nullptr;
            bytes.append(reinterpret_cast<const char *>(&f), sizeof f);
        }
        ends.append(&bytes.size, 1);
    }
};

// What the callbacks see of one run.
struct context {
    kept_rows rows;
    std::uint64_t next_sequence = 0;
    std::int64_t stop_at = -1;     // the sequence whose deliver returns 1
    bool stopped = false;          // deliver returned non-zero
    bool prepared = false;         // the batch has a prepare callback
    std::size_t made = 0;          // what prepare says it made for each block
    void start(std::size_t bytes_made, std::int64_t stop) {
        rows.clear();
        next_sequence = 0;
        stop_at = stop;
        stopped = false;
        made = bytes_made;
    }
};

int marker;

void LTC_CALL prepare(void *user, ltc_batch_block *block) {
    auto &c = *static_cast<context *>(user);
    block->user_data = &marker;
    block->user_bytes = c.made;
}

int LTC_CALL deliver(void *user, const ltc_batch_block *block) {
    auto &c = *static_cast<context *>(user);
    if (c.stopped) fail("a block delivered after a stop", block->sequence);
    if (block->sequence != c.next_sequence++) fail("blocks out of order", block->sequence);
    if (c.prepared && block->user_data != &marker) fail("a block not prepared", block->sequence);
    if (block->user_bytes != c.made) fail("prepare's bytes lost", block->sequence);
    for (std::size_t i = 0; i < block->row_count; ++i) c.rows.add(block->rows[i]);
    if (static_cast<std::int64_t>(block->sequence) == c.stop_at) {
        c.stopped = true;
        return 1;
    }
    return 0;
}

struct settings {
    int32_t encoding;
    uint32_t explain;
    int32_t max_findings;
    int32_t threads;
    uint64_t budget;
    bool prepared;
    uint32_t row_contents;
    bool operator<(const settings &o) const {
        return std::tie(encoding, explain, max_findings, threads, budget, prepared, row_contents) <
               std::tie(o.encoding, o.explain, o.max_findings, o.threads, o.budget, o.prepared, o.row_contents);
    }
};

// The room for the rows of the batch in use, lent to its context while it
// is used and taken back after: one room for every batch rather than one
// each, so that the heap, which every leak check scans, stays small.
kept_rows room_for_rows;

// A batch and the context its callbacks are given.
struct runner {
    std::unique_ptr<context> c = std::make_unique<context>();
    ltc_batch *b = nullptr;
    uint64_t fresh_in_use = 0;
    bool over = false;  // prepare made more than fits for an input (memory_peak is the batch's life's)
    ~runner() { ltc_batch_destroy(b); }
};

ltc_batch_info info_of(const ltc_batch *b) {
    ltc_batch_info info{};
    info.size = sizeof info;
    if (ltc_batch_get_info(b, &info) != LTC_BATCH_OK) fail("no info");
    return info;
}

std::unique_ptr<runner> make_runner(const settings &s) {
    ltc_batch_options o;
    ltc_batch_options_init(&o);
    o.input_encoding = s.encoding;
    o.explain_options = s.explain;
    o.max_findings = s.max_findings;
    o.threads = s.threads;
    o.memory_budget = s.budget;
    o.row_contents = s.row_contents;
    auto r = std::make_unique<runner>();
    int32_t error = 0;
    r->b = ltc_batch_create(&o, deliver, s.prepared ? prepare : nullptr, r->c.get(), &error);
    r->c->prepared = s.prepared;
    if (r->b == nullptr) fail(ltc_batch_error_text(error));
    r->fresh_in_use = info_of(r->b).memory_in_use;
    return r;
}

// Batches are kept from one input to the next, one for each setting, and
// reset before each use: making one costs more than the rest of a run (its
// threads, and memory the first blocks take afresh).  So each input also
// checks that a reset batch works as a new one.
runner &runner_for(const settings &s) {
    static std::map<settings, std::unique_ptr<runner>> kept;
    std::unique_ptr<runner> &r = kept[s];
    if (!r) r = make_runner(s);
    if (ltc_batch_reset(r->b) != LTC_BATCH_OK) fail("reset refused");
    std::swap(r->c->rows, room_for_rows);
    r->c->start(0, -1);
    return *r;
}

// The batch's context gives back the room for rows.
void done_with(runner &r) {
    r.c->rows.clear();
    std::swap(r.c->rows, room_for_rows);
}

// The rows of the input fed whole; false when the input's start reads as
// UTF-16 without a byte order mark, which a batch left to decide the
// encoding refuses.
bool whole_feed(const settings &s, const std::string &text, kept_rows &out) {
    settings plain = s;
    plain.threads = 0;
    plain.prepared = false;
    runner &r = runner_for(plain);
    const int32_t result = ltc_batch_feed(r.b, text.data(), text.size(), 1);
    if (result == LTC_BATCH_ERROR_UTF16_WITHOUT_BOM && s.encoding == LTC_BATCH_ENCODING_AUTO) {
        if (r.c->rows.count() != 0) fail("rows of a refused input");
        done_with(r);
        return false;
    }
    if (result != LTC_BATCH_OK) fail("a whole feed refused", static_cast<std::uint64_t>(-result));
    std::swap(out, r.c->rows);
    done_with(r);
    return true;
}

// An input refused as UTF-16 without a byte order mark is refused however it
// is cut: once, with no row, and every feeding call after that is refused
// until a reset.
void check_refused(runner &r, const std::string &text, const std::vector<std::pair<int, std::size_t>> &steps) {
    bool refused = false;
    std::size_t at = 0;
    for (std::size_t k = 0; at < text.size(); ++k) {
        const std::size_t n = std::min(std::max<std::size_t>(steps[k % steps.size()].second, 1), text.size() - at);
        const int32_t result = ltc_batch_feed(r.b, text.data() + at, n, 0);
        at += n;
        if (result == LTC_BATCH_OK && !refused) continue;
        if (result == LTC_BATCH_ERROR_UTF16_WITHOUT_BOM && !refused) {
            refused = true;
            continue;
        }
        if (!refused || result != LTC_BATCH_ERROR_STATE) fail("a chunk of a refused input", static_cast<std::uint64_t>(-result));
    }
    const int32_t end = ltc_batch_feed(r.b, nullptr, 0, 1);
    if (refused ? end != LTC_BATCH_ERROR_STATE : end != LTC_BATCH_ERROR_UTF16_WITHOUT_BOM) fail("the end of a refused input");
    if (r.c->rows.count() != 0) fail("rows of a refused input", r.c->rows.count());
    if (ltc_batch_reset(r.b) != LTC_BATCH_OK) fail("reset refused");
    done_with(r);
}

// Feeds the lines as ltc_batch_feed_line takes them: LF ends a line, a
// last line without LF counts.  Each call's result goes to fed.
template <typename F> void feed_lines(ltc_batch *b, const std::string &text, F &&fed) {
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string::npos ? text.size() : lf;
        fed(ltc_batch_feed_line(b, text.data() + start, end - start));
        start = end + 1;
    }
}

// The rows got are the expected ones (the first ones, unless all); with
// lines fed whole, their offsets are not compared.
NOT_COVERED void check_rows(const kept_rows &got, const kept_rows &expected, bool all, bool offsets) {
    const std::size_t n = got.count();
    if (n > expected.count() || (all && n != expected.count())) fail("rows lost or added", n);
    if (n == 0) return;
    if (std::memcmp(got.ends.data.get(), expected.ends.data.get(), n * sizeof(std::size_t)) != 0)
        fail("rows differ from the whole feed's in size");
    const char *const got_bytes = got.bytes.data.get(), *const expected_bytes = expected.bytes.data.get();
    if (offsets) {
        if (std::memcmp(got_bytes, expected_bytes, got.ends.data[n - 1]) != 0) fail("rows differ from the whole feed's");
        return;
    }
    constexpr std::size_t at = offsetof(ltc_batch_row, offset), width = sizeof(std::uint64_t);
    for (std::size_t i = 0, start = 0; i < n; start = got.ends.data[i++]) {
        const char *a = got_bytes + start, *b = expected_bytes + start;
        const std::size_t size = got.ends.data[i] - start;
        if (std::memcmp(a, b, at) != 0 || std::memcmp(a + at + width, b + at + width, size - at - width) != 0)
            fail("a row differs from the whole feed's", i + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    settings s{};
    s.encoding = fdp.ConsumeIntegralInRange<int32_t>(LTC_BATCH_ENCODING_AUTO, LTC_BATCH_ENCODING_UTF8);
    s.explain = fdp.ConsumeBool() ? LTC_EXPLAIN_ALL_FINDINGS : 0u;
    s.max_findings = fdp.ConsumeBool() ? 3 : 0;
    // Worker threads for one input in eight: they cost more than the rest
    // (threads 1 means none, as 0).
    s.threads = fdp.ConsumeIntegralInRange<int>(0, 7) == 0 ? fdp.ConsumeIntegralInRange<int32_t>(1, 3) : 0;
    // The default budget in one input in eight: its blocks are large.
    s.budget = fdp.ConsumeIntegralInRange<int>(0, 7) == 0 ? 0 : LTC_BATCH_MIN_BUDGET;
    s.prepared = fdp.ConsumeBool();
    // Lines and hints in half the inputs: they make rows many times larger.
    s.row_contents = fdp.ConsumeBool() ? LTC_BATCH_WITH_LINE | LTC_BATCH_WITH_HINTS : 0u;
    std::size_t made = 0;
    if (s.prepared) {
        switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
        case 0: made = 0; break;
        case 1: made = fdp.ConsumeIntegralInRange<std::size_t>(1, 64 << 10); break;
        case 2: made = 400000; break;
        default: made = std::size_t{3} << 20; break;  // more than a small budget
        }
    }
    const std::int64_t stop_at = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<std::int64_t>(0, 6) : -1;
    const bool by_lines = fdp.ConsumeIntegralInRange<int>(0, 3) == 0;
    // The text may be repeated, for inputs of several blocks: in one input
    // in 32, as such an input costs as much as all its copies.
    const int copies = fdp.ConsumeIntegralInRange<int>(0, 31) == 0 ? fdp.ConsumeIntegralInRange<int>(2, 64) : 1;
    // The ways of feeding, in turn: 0 a chunk, 1 a read into lent room,
    // 2 lent room voided by the next chunk; with a size each.
    std::vector<std::pair<int, std::size_t>> steps(fdp.ConsumeIntegralInRange<std::size_t>(1, 6));
    for (auto &[way, n] : steps) {
        way = fdp.ConsumeIntegralInRange<int>(0, 2);
        n = fdp.ConsumeIntegralInRange<std::size_t>(0, 3000);
    }
    const std::string one = fdp.ConsumeRemainingBytesAsString();
    std::string text;
    for (int i = 0; i < copies; ++i) text += one;

    // Lines fed whole are CP949 unless UTF-8 is asked for, and keep a byte
    // order mark; they are compared with a chunked feed in that encoding.
    settings reference = s;
    if (by_lines) reference.encoding = s.encoding == LTC_BATCH_ENCODING_UTF8 ? s.encoding : LTC_BATCH_ENCODING_CP949;
    if (by_lines && s.encoding == LTC_BATCH_ENCODING_UTF8 && text.rfind("\xef\xbb\xbf", 0) == 0) return 0;
    s.encoding = reference.encoding;
    static kept_rows expected;  // kept for its memory
    if (!whole_feed(reference, text, expected)) {
        check_refused(runner_for(s), text, steps);
        return 0;
    }

    runner *const r = &runner_for(s);
    ltc_batch *const b = r->b;
    context &c = *r->c;
    c.start(made, stop_at);

    // A call's result: fine, or the stop that may come; after a stop every
    // feeding call is refused.
    bool stop_seen = false;
    const auto fed = [&](int32_t result, const char *what) {
        if (stop_seen) {
            if (result != LTC_BATCH_ERROR_STATE) fail(what);
            return;
        }
        if (result == LTC_BATCH_STOPPED && c.stopped) {
            stop_seen = true;
            return;
        }
        if (result != LTC_BATCH_OK) fail(what, static_cast<std::uint64_t>(-result));
    };
    const std::string scribble = "scribbled over lent room\n";

    if (by_lines) {
        feed_lines(b, text, [&](int32_t result) { fed(result, "a line refused"); });
        fed(ltc_batch_feed(b, nullptr, 0, 1), "the end refused");
    } else {
        std::size_t at = 0;
        for (std::size_t k = 0; at < text.size(); ++k) {
            const auto [way, n0] = steps[k % steps.size()];
            const std::size_t n = std::min(n0 == 0 ? std::size_t{1} : n0, text.size() - at);
            if (way == 0) {
                fed(ltc_batch_feed(b, text.data() + at, n, 0), "a chunk refused");
                at += n;
                continue;
            }
            std::size_t room = 0;
            char *to = ltc_batch_get_buffer(b, &room);
            if (stop_seen) {
                if (to != nullptr || room != 0) fail("room lent after a stop");
                at += n;
                continue;
            }
            if (to == nullptr || room < 4096 || room > (128 << 10)) fail("no room lent", room);
            if (way == 1) {
                const std::size_t m = std::min(n, room);
                std::memcpy(to, text.data() + at, m);
                fed(ltc_batch_feed_buffer(b, m, 0), "lent room refused");
                at += m;
            } else {
                // Written, then the loan ended by a chunk: those bytes are not taken.
                const std::size_t m = std::min(scribble.size(), room);
                std::memcpy(to, scribble.data(), m);
                fed(ltc_batch_feed(b, text.data() + at, n, 0), "a chunk after a loan refused");
                at += n;
                if (ltc_batch_feed_buffer(b, m, 0) != LTC_BATCH_ERROR_STATE) fail("voided room taken");
            }
        }
        fed(ltc_batch_feed(b, nullptr, 0, 1), "the end refused");
    }

    const bool stopped = c.stopped;
    if (stopped != stop_seen) fail("a stop not reported");
    if (!stopped) {
        const ltc_batch_info info = info_of(b);
        if (info.lines != expected.count()) fail("info: lines");
    }
    check_rows(c.rows, expected, !stopped, !by_lines);
    const ltc_batch_info info = info_of(b);
    // Bytes prepare makes for one block that fit beside what the batch needs
    // for itself keep it within its budget, with or without worker threads.
    r->over = r->over || made > info.memory_budget / 4;
    if (!r->over && info.memory_peak > info.memory_budget) {
        std::fprintf(stderr, "fuzz_batch: threads %d, budget %llu, made %zu, stop at %lld, %s\n", s.threads,
                     static_cast<unsigned long long>(s.budget), made, static_cast<long long>(stop_at),
                     by_lines ? "lines" : "chunks");
        fail("over the budget", info.memory_peak);
    }

    // Reset: the batch holds what a new one holds, and after a stop takes the
    // same input again, whole; room lent before the reset is not taken after
    // it.  (Every input starts with a reset of a batch used before.)
    std::size_t room = 0;
    char *to = ltc_batch_get_buffer(b, &room);
    if (to != nullptr) std::memcpy(to, scribble.data(), std::min(scribble.size(), room));
    if (ltc_batch_reset(b) != LTC_BATCH_OK) fail("reset refused");
    if (to != nullptr && ltc_batch_feed_buffer(b, std::min(scribble.size(), room), 0) != LTC_BATCH_ERROR_STATE)
        fail("room lent before a reset taken");
    if (info_of(b).memory_in_use != r->fresh_in_use) fail("memory held past a reset", info_of(b).memory_in_use);
    if (stopped) {
        c.start(made, -1);
        if (by_lines) {
            feed_lines(b, text, [](int32_t result) {
                if (result != LTC_BATCH_OK) fail("a line refused after reset");
            });
            if (ltc_batch_feed(b, nullptr, 0, 1) != LTC_BATCH_OK) fail("the end refused after reset");
        } else if (ltc_batch_feed(b, text.data(), text.size(), 1) != LTC_BATCH_OK) {
            fail("a whole feed refused after reset");
        }
        check_rows(c.rows, expected, true, !by_lines);
        if (ltc_batch_reset(b) != LTC_BATCH_OK) fail("reset refused");
    }
    done_with(*r);
    return 0;
}
