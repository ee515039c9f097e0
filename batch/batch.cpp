// Batches: the bytes of a file in, split into lines, converted, grouped on
// worker threads and handed back as rows in input order.
//
// The feeding thread splits the bytes into input blocks (the kept bytes of
// up to some thousand lines, each followed by a NUL) and queues them.  A
// worker takes the oldest block, groups its lines into row parts (one part
// unless its findings outgrow the part's room), and queues the parts for
// delivery, each under its block's index and its own number in the block.
// The feeding thread delivers them in that order and numbers them then, so
// workers never wait for one another.
//
// Every byte the batch holds is accounted against its budget.  A worker
// whose block is the next to be delivered may use a reserve the others may
// not touch, so that the rows that are delivered next can always be made.
#include "ltcgrouper_batch.h"

#include "grouping_call.h"
#include "input_text.h"
#include "labels.h"
#include "line_layouts.h"
#include "result_parts.h"
#include "messages.h"
#include "text_convert.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace ltc {

namespace {

constexpr std::uint64_t no_nul = ~std::uint64_t{0};
constexpr std::size_t kept_bytes = LTC_BATCH_KEPT_BYTES;
constexpr int most_threads = 64;

// One line of an input block.
struct line_ref {
    std::uint64_t offset;  // of its first byte in the input
    std::uint64_t length;  // all its bytes without the LF
    std::uint64_t nul;     // the offset in the line of its first NUL, or no_nul
    std::uint32_t start;   // of its kept bytes in the block's buffer
    std::uint32_t kept;
};

struct input_block {
    std::uint64_t index = 0;       // blocks of the input in order from 0
    std::uint64_t first_line = 0;  // the number of its first line
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
    std::unique_ptr<line_ref[]> lines;
    std::size_t count = 0;
};

// Rows of consecutive lines in one allocation: rows from the front,
// findings and texts from the back.
struct row_part {
    std::unique_ptr<std::byte[]> slab;
    std::size_t size = 0;
    std::size_t front = 0, back = 0;
    ltc_batch_block block{};
    std::uint64_t index = 0;    // of its input block
    std::uint32_t number = 0;   // of the part within its block, from 0
    bool last = false;          // the last part of its input block
    ltc_batch_row *contradicting = nullptr;  // a row that contradicts the encoding, if any
};

constexpr std::size_t align8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

bool is_utf16(std::int32_t encoding) {
    return encoding == LTC_BATCH_ENCODING_UTF16LE || encoding == LTC_BATCH_ENCODING_UTF16BE;
}

// The offset of the first NUL in n bytes of a line (in UTF-16, of the first
// code unit 0), or no_nul.
std::uint64_t first_nul(const char *p, std::size_t n, bool utf16) {
    if (!utf16) {
        const void *at = n > 0 ? std::memchr(p, '\0', n) : nullptr;
        return at ? static_cast<std::uint64_t>(static_cast<const char *>(at) - p) : no_nul;
    }
    for (std::size_t i = 0; i + 1 < n; i += 2)
        if (p[i] == '\0' && p[i + 1] == '\0') return i;
    return no_nul;
}

// What a worker (or the feeding thread, without workers) keeps from one line
// to the next.
struct worker_state {
    grouping_call call;
    finding items[LTC_MAX_FINDINGS];
    char converted[2 * kept_bytes + 8];
    ltc_batch_row row;
    ltc_batch_finding findings[LTC_MAX_FINDINGS];
    std::string text_utf8, text_cp949;  // an input-stage message
    // The row's line (in the input block or in `converted`, NUL-terminated)
    // and its findings' hints, each ending in a NUL, until the row is placed.
    const char *line = "";
    std::size_t line_size = 0;
    std::string hints;
    std::size_t hint_starts[LTC_MAX_FINDINGS];
    std::condition_variable room;       // woken when memory may be had
};

ltc_batch_finding describe(const finding &f, family fam) {
    ltc_batch_finding out{};
    out.message_id = message_number(f.message);
    out.message_cp949 = message_cp949(f.message);
    out.message_utf8 = message_utf8(f.message);
    const bool named = f.field != field_id::count;
    out.field_id = named ? static_cast<std::int32_t>(f.field) : -1;
    out.field_name = named ? field_of(f.field).name : "";
    out.field_label_utf8 = named ? field_label_utf8(f.field) : "";
    const line_place place = place_of(fam, f.field);
    out.position = place.position;
    out.width = place.width;
    out.rule = f.rule;
    out.hint_utf8 = "";
    return out;
}

} // namespace

} // namespace ltc

struct ltc_batch {
    // ---- Settings, fixed at creation ----
    ltc_batch_deliver_fn deliver = nullptr;
    ltc_batch_prepare_fn prepare = nullptr;
    void *user = nullptr;
    std::int32_t encoding_option = LTC_BATCH_ENCODING_AUTO;
    bool collect = false;
    bool with_line = false, with_hints = false;  // row_contents
    // A row and a finding as the caller's version of the header lays them
    // out (see Row layouts): those of the first version, or the current.
    std::size_t row_size = sizeof(ltc_batch_row);
    std::size_t finding_size = sizeof(ltc_batch_finding);
    int max_findings = LTC_MAX_FINDINGS;
    std::uint64_t budget = 0;
    std::size_t block_bytes = 0;  // a block takes no new line past this many bytes
    std::size_t block_lines = 0;
    std::size_t part_bytes = 0;   // the most one row part holds, and the reserve
    std::size_t fixed_cost = 0;

    // ---- The feeding thread's state of the current input ----
    std::int32_t encoding = LTC_BATCH_ENCODING_AUTO;  // once decided
    bool detected = false;
    bool by_lines = false, by_chunks = false;
    bool ended = false;
    std::string sample;  // the start being read to decide the encoding
    // Room handed out by get_buffer: in the current block (the bytes are
    // split where the caller wrote them), or in `stage` (fed as a chunk).
    std::vector<char> stage;
    char *lent = nullptr;
    std::size_t lent_room = 0;
    bool lent_in_place = false;
    bool loan_voided = false;  // a call other than feed_buffer came after get_buffer
    std::uint64_t fed = 0;
    std::uint64_t line_count = 0;  // lines split so far
    bool first_line = true;
    std::unique_ptr<ltc::input_block> current;
    bool in_line = false;  // the last line of `current` goes on
    char unit_first = 0;   // in UTF-16, the first byte of a code unit whose second is still to come
    std::uint64_t blocks_made = 0;
    ltc::worker_state *own = nullptr;  // the feeding thread's, without workers

    // ---- Shared with the workers, under `lock` ----
    std::mutex lock;
    std::condition_variable work_to_do;   // workers without a block: the queue
    // Workers waiting for memory, by the index of their block: the one whose
    // block is delivered next is woken first, and wakes the next once served.
    std::multimap<std::uint64_t, std::condition_variable *> memory_waiters;
    std::condition_variable feeder_turn;  // the feeding thread: rows ready, room, a stop
    std::deque<std::unique_ptr<ltc::input_block>> queue;
    // Parts made and not yet delivered, by (block index, number in block).
    std::map<std::pair<std::uint64_t, std::uint32_t>, std::unique_ptr<ltc::row_part>> ready;
    std::size_t busy = 0;                  // blocks taken by workers and not complete
    std::uint64_t delivered_sequence = 0;  // of the next part to deliver
    std::uint64_t delivered_blocks = 0;    // input blocks whose rows were all delivered
    std::uint32_t delivered_parts = 0;     // of the block delivered next
    std::uint64_t delivered_lines = 0;
    std::atomic<std::uint64_t> first_contradiction{0};  // written in order by the feeding thread
    std::uint64_t held = 0, peak = 0;   // all the batch holds, spares included
    std::uint64_t in_use = 0;           // held less the spares and user_held
    std::uint64_t user_held = 0;        // bytes prepare made for blocks not yet delivered
    // What prepare may make for a part: the most it made for one so far, kept
    // free for each part before its prepare runs.  Until a call has told,
    // the rows of one block are made at a time.
    std::uint64_t user_most = 0;
    std::uint64_t user_pending = 0;     // user_most for each part whose prepare runs
    std::size_t preparing = 0;
    bool user_known = false;
    // Blocks and row slabs that were used and may be again (all of one size
    // each): taking memory afresh for every block costs more than grouping.
    std::vector<std::unique_ptr<ltc::input_block>> spare_blocks;
    std::vector<std::unique_ptr<std::byte[]>> spare_slabs;
    std::size_t block_cost = 0;
    std::atomic<bool> stopped{false};
    std::atomic<std::int32_t> failure{LTC_BATCH_OK};
    bool quit = false;
    std::vector<std::unique_ptr<ltc::worker_state>> states;
    std::vector<std::thread> workers;

    ~ltc_batch();

    // Memory.  `next`: for the block that is delivered next, which may use
    // the reserve, and is not held back by the bytes prepare made for later
    // blocks (those wait for it to be delivered).
    // Others leave room for the next block's part and what its prepare may
    // make.
    bool affordable(std::size_t n, bool next) const {
        if (next) return in_use + n <= budget;
        if (prepare != nullptr && !user_known) return false;  // until prepare tells, one block at a time
        const std::uint64_t keep = part_bytes + user_most;
        return keep <= budget && in_use + user_held + user_pending + user_most + n <= budget - keep;
    }
    // Whether the prepare call of a part of block `index` may run now: when
    // what it may make fits beside everything held, or the part is the next
    // to be delivered (its bytes are let go as soon as it is).
    bool may_prepare(std::uint64_t index, std::uint32_t number) const {
        if (!user_known && preparing > 0) return false;
        if (index == delivered_blocks && number == delivered_parts) return true;
        const std::uint64_t keep = part_bytes + user_most;
        return keep <= budget && in_use + user_held + user_pending + user_most <= budget - keep;
    }
    // Memory taken afresh; spares are let go first when they are in the way.
    // The invariant: held = in_use + user_held + spares <= budget.  The
    // checks above (affordable, may_prepare) keep in_use + user_held within
    // it, the part delivered next using the reserve the others leave; the
    // spares are only a cache and give way to anything new, the bytes
    // prepare made included, or they would carry held past the budget.
    void drop_spares_for(std::size_t n) {
        while (held + n > budget && !spare_blocks.empty()) {
            spare_blocks.pop_back();
            held -= block_cost;
        }
        while (held + n > budget && !spare_slabs.empty()) {
            spare_slabs.pop_back();
            held -= part_bytes;
        }
    }
    void take(std::size_t n) {
        drop_spares_for(n);
        held += n;
        in_use += n;
        peak = std::max(peak, held);
    }
    // Between inputs the batch keeps the spares the start of the next one
    // takes, a block and a row slab for each worker (or for the feeding
    // thread), and lets go of the rest: what a large input took is not held
    // while the batch waits.
    void trim_spares() {
        const std::size_t keep = workers.size() + 1;
        while (spare_blocks.size() > keep) {
            spare_blocks.pop_back();
            held -= block_cost;
        }
        while (spare_slabs.size() > keep) {
            spare_slabs.pop_back();
            held -= part_bytes;
        }
    }
    std::unique_ptr<ltc::input_block> get_block();
    std::unique_ptr<std::byte[]> get_slab();
    void put_block(std::unique_ptr<ltc::input_block> block) {
        in_use -= block_cost;
        spare_blocks.push_back(std::move(block));  // room reserved at creation
    }
    // Bytes a prepare callback made for a block, held until it is delivered.
    void hold_user_bytes(std::size_t n) {
        drop_spares_for(n);
        held += n;
        user_held += n;
        peak = std::max(peak, held);
    }
    void release_user_bytes(std::size_t n) {
        held -= n;
        user_held -= n;
    }
    void put_slab(std::unique_ptr<std::byte[]> slab) {
        in_use -= part_bytes;
        spare_slabs.push_back(std::move(slab));  // room reserved at creation
    }

    // ---- The feeding thread ----
    // Lines a new block takes: as many as the rows (and the bytes prepare
    // makes for them) of the lines delivered last let fit in a part, so that
    // lines with heavy rows come in blocks small enough for every worker to
    // have one within the budget.
    std::size_t line_cost = 0;  // bytes per line delivered last (0: none yet); the feeding thread's
    std::size_t lines_per_block() const {
        if (line_cost == 0) return block_lines;
        return std::clamp<std::size_t>(part_bytes / line_cost, 16, block_lines);
    }
    std::int32_t feed(const char *data, std::size_t size, bool last);
    std::int32_t feed_chunk(const char *data, std::size_t size, bool last);
    // Any call but feed_buffer ends a loan of get_buffer: the room may lie
    // in a block the call hands to the workers.
    void void_loan() {
        if (lent != nullptr) loan_voided = true;
        lent = nullptr;
        lent_room = 0;
    }
    void drop_part(std::unique_ptr<ltc::row_part> part);
    std::int32_t feed_line(const char *data, std::size_t size);
    std::int32_t decide(bool whole);
    std::int32_t split(const char *data, std::size_t size, bool in_place = false);
    std::int32_t split_utf16(const char *data, std::size_t size, bool in_place);
    char *get_buffer(std::size_t &room);
    std::int32_t feed_buffer(std::size_t size, bool last);
    std::int32_t end_of_feed(std::int32_t r, bool last);
    std::int32_t open_line();
    void finish_line(bool has_lf);
    std::int32_t new_block();
    std::int32_t hand_off();
    std::int32_t deliver_ready(bool wait_for_all);
    std::int32_t deliver_part(std::unique_lock<std::mutex> &held_lock, std::unique_ptr<ltc::row_part> part);
    std::unique_ptr<ltc::row_part> take_next_ready();
    std::int32_t status() const {
        const std::int32_t f = failure;
        return f != LTC_BATCH_OK ? f : stopped ? LTC_BATCH_STOPPED : LTC_BATCH_OK;
    }
    void drain();

    // ---- Making rows (a worker, or the feeding thread without workers) ----
    void work(ltc::worker_state *state);
    void make_rows(ltc::worker_state &state, ltc::input_block &block);
    void row_of(ltc::worker_state &state, const ltc::input_block &block, std::size_t i, bool &contradiction);
    void make_hints(ltc::worker_state &state, const char *line) const;
    std::size_t row_need(const ltc::worker_state &state) const;
    void place_row(ltc::row_part &part, const ltc::worker_state &state) const;
    std::unique_ptr<ltc::row_part> new_part(ltc::worker_state &state, std::uint64_t index, std::uint32_t number);
    void wake_for_memory() {
        if (!memory_waiters.empty()) memory_waiters.begin()->second->notify_one();
    }
    void wake_all_for_memory() {
        for (auto &[index, room] : memory_waiters) room->notify_one();
    }
    void emit(ltc::worker_state &state, std::unique_ptr<ltc::row_part> part);
};

namespace ltc {
namespace {

bool contradicts(bool utf8, std::string_view text, bool cut) {
    const ltcgroup::utf8_scan scan = ltcgroup::scan_utf8(text, cut);
    return utf8 ? !scan.valid : scan.valid && scan.hangul;
}

} // namespace
} // namespace ltc

using namespace ltc;

// What a row, its findings and the texts they point to take in a part.
std::size_t ltc_batch::row_need(const worker_state &s) const {
    std::size_t n = row_size + static_cast<std::size_t>(s.row.finding_count) * finding_size;
    if (s.row.stage == LTC_STAGE_INPUT) n += align8(s.text_utf8.size() + 1) + align8(s.text_cp949.size() + 1);
    if (with_line) n += align8(s.line_size + 1);
    if (with_hints) n += align8(s.hints.size());
    return n;
}

// Copies the state's row into the part (which has room for it), laid out
// as the caller's header lays it out.
void ltc_batch::place_row(row_part &p, const worker_state &s) const {
    const std::size_t count = static_cast<std::size_t>(s.row.finding_count);
    const auto place = [&](const char *text, std::size_t size) {
        p.back -= align8(size);
        char *to = reinterpret_cast<char *>(p.slab.get() + p.back);
        std::memcpy(to, text, size);
        return to;
    };
    p.back -= count * finding_size;
    std::byte *const first = p.slab.get() + p.back;
    for (std::size_t k = 0; k < count; ++k)
        std::memcpy(static_cast<void *>(first + k * finding_size), &s.findings[k], finding_size);
    auto *findings = reinterpret_cast<ltc_batch_finding *>(first);
    if (s.row.stage == LTC_STAGE_INPUT) {
        findings[0].message_utf8 = place(s.text_utf8.c_str(), s.text_utf8.size() + 1);
        findings[0].message_cp949 = place(s.text_cp949.c_str(), s.text_cp949.size() + 1);
    }
    if (with_hints && count > 0) {
        // Only the current layout has hints: findings is an array of it.
        const char *hints = place(s.hints.data(), s.hints.size());
        for (std::size_t k = 0; k < count; ++k) findings[k].hint_utf8 = hints + s.hint_starts[k];
    }
    auto *row = reinterpret_cast<ltc_batch_row *>(p.slab.get() + p.front);
    std::memcpy(static_cast<void *>(row), &s.row, row_size);
    row->findings = findings;
    if (with_line) {
        row->line_cp949 = place(s.line, s.line_size + 1);
        row->line_cp949_size = static_cast<std::uint32_t>(s.line_size);
    }
    p.front += row_size;
    ++p.block.row_count;
}

// The hint of each of the row's findings on its line.
void ltc_batch::make_hints(worker_state &s, const char *line) const {
    s.hints.clear();
    char hint[LTC_RULE_TEXT_SIZE];
    for (int k = 0; k < s.row.finding_count; ++k) {
        s.hint_starts[k] = s.hints.size();
        const std::int32_t n = ltc_rule_hint(s.findings[k].rule, line, hint, static_cast<std::int32_t>(sizeof hint));
        if (n > 0) s.hints.append(hint, static_cast<std::size_t>(n));
        s.hints.push_back('\0');
    }
}

ltc_batch::~ltc_batch() {
    {
        std::lock_guard<std::mutex> g(lock);
        quit = true;
        stopped = true;
    }
    work_to_do.notify_all();
    {
        std::lock_guard<std::mutex> g(lock);
        wake_all_for_memory();
    }
    for (std::thread &t : workers) t.join();
}

// ---- Making rows ------------------------------------------------------------

void ltc_batch::row_of(worker_state &s, const input_block &block, std::size_t i, bool &contradiction) {
    const line_ref &line = block.lines[i];
    ltc_batch_row &row = s.row;
    std::memset(&row, 0, sizeof row);
    row.line = block.first_line + i;
    row.offset = line.offset;
    row.length = line.length;
    const bool cut = line.length > line.kept;
    if (cut) row.flags |= LTC_BATCH_ROW_CUT;
    row.findings = nullptr;
    for (const char *&rule : row.category_rules) rule = "";
    row.line_cp949 = "";
    s.line = "";
    s.line_size = 0;
    s.hints.clear();

    const char *text = block.bytes.get() + line.start;
    const std::string_view kept(text, line.kept);
    const bool utf8 = encoding == LTC_BATCH_ENCODING_UTF8;
    const bool utf16 = is_utf16(encoding);
    const auto input_row = [&](std::int32_t id, const char *rule, std::string utf8_text, std::string cp949_text) {
        row.result = -1;
        row.stage = LTC_STAGE_INPUT;
        row.finding_count = 1;
        s.text_utf8 = std::move(utf8_text);
        s.text_cp949 = std::move(cp949_text);
        ltc_batch_finding &f = s.findings[0];
        f = ltc_batch_finding{};
        f.message_id = id;
        f.field_id = -1;
        f.field_name = "";
        f.field_label_utf8 = "";
        f.position = -1;
        f.width = 0;
        f.rule = rule;
        f.hint_utf8 = "";
        if (with_hints) make_hints(s, "");  // the line never reached the library
    };
    // The kept bytes in CP949, into `converted` when they are UTF-8 or UTF-16.
    const auto convert = [&](std::size_t *bad) -> std::int64_t {
        if (utf8) return utf8_to_cp949(kept, s.converted, sizeof s.converted - 1, bad, cut);
        return utf16_to_cp949(kept, encoding == LTC_BATCH_ENCODING_UTF16BE, s.converted, sizeof s.converted - 1, bad,
                              cut);
    };

    // The first NUL of the line: among its kept bytes, or else among those
    // dropped (found while the line was split).
    std::uint64_t nul = line.nul;
    if (const std::uint64_t at = first_nul(text, line.kept, utf16); at != no_nul) nul = at;
    if (nul != no_nul) {
        if (with_line && !utf8 && !utf16) {
            s.line = text;
            s.line_size = line.kept;
        } else if (with_line) {
            if (const std::int64_t n = convert(nullptr); n >= 0) {
                s.converted[n] = '\0';
                s.line = s.converted;
                s.line_size = static_cast<std::size_t>(n);
            }
        }
        // The library would see only the bytes before it.
        std::string message = ltcgroup::nul_byte_message(nul);
        std::string bytes(message.size() * 2, '\0');
        const std::int64_t n = utf8_to_cp949(message, bytes.data(), bytes.size(), nullptr);
        bytes.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
        input_row(LTC_BATCH_MESSAGE_NUL_BYTE, ltcgroup::input_nul_rule, std::move(message), std::move(bytes));
        return;
    }
    std::size_t bad = 0;
    bool unconvertible = false;
    std::size_t text_size = line.kept;
    if (utf8 || utf16) {
        const std::int64_t n = convert(&bad);
        unconvertible = n < 0;
        text_size = unconvertible ? 0 : static_cast<std::size_t>(n);
        s.converted[text_size] = '\0';
        text = s.converted;
    }
    // Of a detected encoding, only a line that does not read in it (UTF-8)
    // or reads better in the other (CP949) may contradict it; UTF-16 is
    // known from its byte order mark.
    if (detected && !utf16 && !contradiction && first_contradiction.load(std::memory_order_relaxed) == 0 &&
        (utf8 ? unconvertible : true) && contradicts(utf8, kept, cut)) {
        contradiction = true;
        row.flags |= LTC_BATCH_ROW_CONTRADICTS_ENCODING;
    }
    if (unconvertible) {
        std::string message = ltcgroup::unconvertible_message(bad, utf16 ? "UTF-16" : "UTF-8");
        input_row(LTC_BATCH_MESSAGE_UNCONVERTIBLE, ltcgroup::input_encoding_rule, message, message);
        return;
    }

    if (with_line) {
        s.line = text;
        s.line_size = text_size;
    }
    finding_list all{s.items, max_findings, 0, false};
    grouping_call &call = s.call;
    row.result = group_line(text, call, collect ? &all : nullptr);
    row.line_length = call.line_length;
    const family fam = family_of_version(call.work_line);
    copy_text(row.layout, sizeof row.layout, layout_of(fam).label);
    if (row.result < 0) {
        row.stage = call.stage == call_stage::parsing ? LTC_STAGE_PARSING : LTC_STAGE_VALIDATION;
        if (!collect || all.count == 0) {
            // Without all findings, or when parsing ended the run: the
            // failure is the only finding.
            s.findings[0] = describe(call.failure, fam);
            row.finding_count = 1;
        } else {
            for (int k = 0; k < all.count; ++k) s.findings[k] = describe(s.items[k], fam);
            row.finding_count = all.count;
            row.more_findings = all.more ? 1 : 0;
        }
        if (with_hints) make_hints(s, text);
        return;
    }
    row.stage = LTC_STAGE_CLASSIFIED;
    // The code bytes as kx_cf_getcode12 writes them: NUL from the first missing one.
    for (int k = 0; k < LTC_CODE_SIZE && call.record.group_code[k] != '\0'; ++k)
        row.group_code[k] = call.record.group_code[k];
    copy_classification(call.classification, row);
    for (int k = 0; k < 6; ++k) row.category_rules[k] = category_rule_id(call.classification, k);
}

std::unique_ptr<std::byte[]> ltc_batch::get_slab() {
    if (!spare_slabs.empty()) {
        std::unique_ptr<std::byte[]> slab = std::move(spare_slabs.back());
        spare_slabs.pop_back();
        in_use += part_bytes;
        return slab;
    }
    take(part_bytes);
    static_assert(alignof(ltc_batch_row) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    return std::unique_ptr<std::byte[]>(new std::byte[part_bytes]);
}

std::unique_ptr<row_part> ltc_batch::new_part(worker_state &state, std::uint64_t index, std::uint32_t number) {
    auto part = std::make_unique<row_part>();
    if (!workers.empty()) {
        std::unique_lock<std::mutex> g(lock);
        // The part delivered next may use the reserve the others leave; a
        // later part of the same block has no reserve of its own and takes
        // only room that is free beside the bytes prepare made, or waits
        // for the parts before it to be delivered.
        const auto room_for = [&] {
            if (index != delivered_blocks) return affordable(part_bytes, false);
            if (number == delivered_parts) return affordable(part_bytes, true);
            return in_use + user_held + part_bytes <= budget;
        };
        const auto can_go_on = [&] { return stopped || room_for(); };
        if (!can_go_on()) {
            const auto waiting = memory_waiters.emplace(index, &state.room);
            state.room.wait(g, can_go_on);
            memory_waiters.erase(waiting);
        }
        if (stopped) return nullptr;
        part->slab = get_slab();
        wake_for_memory();  // what is left may serve the next
    } else {
        part->slab = get_slab();
    }
    part->size = part_bytes;
    part->back = part_bytes;
    part->block.rows = reinterpret_cast<const ltc_batch_row *>(part->slab.get());
    return part;
}

// A part that will not be delivered: its memory goes back.
void ltc_batch::drop_part(std::unique_ptr<row_part> part) {
    if (!part || !part->slab) return;
    if (workers.empty()) {
        put_slab(std::move(part->slab));
        return;
    }
    {
        std::lock_guard<std::mutex> g(lock);
        put_slab(std::move(part->slab));
        wake_for_memory();
    }
    feeder_turn.notify_one();
}

void ltc_batch::emit(worker_state &state, std::unique_ptr<row_part> part) {
    if (workers.empty()) {
        // After a stop nothing more is delivered, not even the rest of a block.
        if (status() != 0) return drop_part(std::move(part));
        if (prepare != nullptr) prepare(user, &part->block);
        hold_user_bytes(part->block.user_bytes);
        std::unique_lock<std::mutex> none;
        deliver_part(none, std::move(part));
        return;
    }
    std::uint64_t reserved = 0;
    if (prepare != nullptr) {
        {
            std::unique_lock<std::mutex> g(lock);
            const auto can_go_on = [&] { return stopped || may_prepare(part->index, part->number); };
            if (!can_go_on()) {
                const auto waiting = memory_waiters.emplace(part->index, &state.room);
                waiting->second->wait(g, can_go_on);
                memory_waiters.erase(waiting);
            }
            if (stopped) {
                put_slab(std::move(part->slab));
                wake_for_memory();
                return;
            }
            reserved = user_most;
            user_pending += reserved;
            ++preparing;
            wake_for_memory();  // what is left may serve the next
        }
        prepare(user, &part->block);
    }
    {
        std::lock_guard<std::mutex> g(lock);
        if (prepare != nullptr) {
            user_pending -= reserved;
            --preparing;
            user_known = true;
            user_most = std::max<std::uint64_t>(user_most, part->block.user_bytes);
            wake_all_for_memory();
        }
        hold_user_bytes(part->block.user_bytes);
        if (stopped) {
            release_user_bytes(part->block.user_bytes);
            put_slab(std::move(part->slab));
            return;
        }
        const auto key = std::make_pair(part->index, part->number);
        ready.emplace(key, std::move(part));
    }
    feeder_turn.notify_one();
}

void ltc_batch::make_rows(worker_state &s, input_block &block) {
    std::unique_ptr<row_part> part;
    std::uint32_t number = 0;             // of the next part
    bool contradiction = false;           // found in this block
    for (std::size_t i = 0; i < block.count; ++i) {
        if (status() != 0) return drop_part(std::move(part));
        const bool had = contradiction;
        row_of(s, block, i, contradiction);
        const std::size_t need = row_need(s);
        if (part && part->back - part->front < need) emit(s, std::move(part));
        if (!part) {
            part = new_part(s, block.index, number);
            if (!part) return;
            part->index = block.index;
            part->number = number++;
        }
        if (contradiction && !had)
            part->contradicting = reinterpret_cast<ltc_batch_row *>(part->slab.get() + part->front);
        place_row(*part, s);
    }
    if (!part) {
        part = new_part(s, block.index, number);  // no lines: an empty part keeps the count
        if (!part) return;
        part->index = block.index;
        part->number = number;
    }
    part->last = true;
    emit(s, std::move(part));
}

void ltc_batch::work(worker_state *state) {
    for (;;) {
        std::unique_ptr<input_block> block;
        {
            std::unique_lock<std::mutex> g(lock);
            work_to_do.wait(g, [&] { return quit || !queue.empty(); });
            if (quit) return;
            block = std::move(queue.front());
            queue.pop_front();
        }
        std::int32_t error = LTC_BATCH_OK;
        try {
            make_rows(*state, *block);
        } catch (const std::bad_alloc &) {
            error = LTC_BATCH_ERROR_MEMORY;
        } catch (...) {
            error = LTC_BATCH_ERROR_MEMORY;
        }
        {
            std::lock_guard<std::mutex> g(lock);
            put_block(std::move(block));
            if (error != LTC_BATCH_OK && failure == LTC_BATCH_OK) {
                failure = error;
                stopped = true;
            }
            --busy;
            wake_for_memory();
        }
        feeder_turn.notify_one();
    }
}

// ---- The feeding thread -------------------------------------------------------

std::int32_t ltc_batch::deliver_part(std::unique_lock<std::mutex> &g, std::unique_ptr<row_part> part) {
    if (g.owns_lock()) g.unlock();
    // Parts come here in input order: only the first contradicting line of
    // the input keeps its mark.
    if (ltc_batch_row *row = part->contradicting; row != nullptr) {
        if (first_contradiction == 0)
            first_contradiction = row->line;
        else
            row->flags &= ~LTC_BATCH_ROW_CONTRADICTS_ENCODING;
    }
    part->block.sequence = delivered_sequence;
    const int stop = deliver(user, &part->block);
    const std::size_t rows = part->block.row_count;
    if (rows > 0) {
        // What a line of this input costs in rows and the caller's bytes.
        const std::size_t made = part->front + (part->size - part->back) + part->block.user_bytes;
        line_cost = made / rows + 1;
    }
    const bool last = part->last;
    const auto count = [&] {
        release_user_bytes(part->block.user_bytes);
        put_slab(std::move(part->slab));
        ++delivered_sequence;
        delivered_lines += rows;
        if (last) {
            ++delivered_blocks;
            delivered_parts = 0;
        } else {
            ++delivered_parts;
        }
        if (stop != 0) stopped = true;
    };
    if (workers.empty()) {
        count();
        return stop != 0 ? LTC_BATCH_STOPPED : LTC_BATCH_OK;
    }
    g.lock();
    count();
    wake_for_memory();
    return stop != 0 ? LTC_BATCH_STOPPED : LTC_BATCH_OK;
}

// The part delivered next, when it is ready (under `lock`).
std::unique_ptr<row_part> ltc_batch::take_next_ready() {
    auto it = ready.find(std::make_pair(delivered_blocks, delivered_parts));
    if (it == ready.end()) return nullptr;
    std::unique_ptr<row_part> part = std::move(it->second);
    ready.erase(it);
    return part;
}

// Delivers the parts that are ready in order; with wait_for_all, until every
// block made so far is delivered.
std::int32_t ltc_batch::deliver_ready(bool wait_for_all) {
    if (workers.empty()) return status();
    std::unique_lock<std::mutex> g(lock);
    for (;;) {
        if (const std::int32_t s = status(); s != 0) return s;
        if (std::unique_ptr<row_part> part = take_next_ready()) {
            if (const std::int32_t r = deliver_part(g, std::move(part)); r != 0) return r;
            continue;
        }
        if (!wait_for_all || delivered_blocks == blocks_made) return LTC_BATCH_OK;
        feeder_turn.wait(g);
    }
}

std::unique_ptr<input_block> ltc_batch::get_block() {
    if (!spare_blocks.empty()) {
        std::unique_ptr<input_block> block = std::move(spare_blocks.back());
        spare_blocks.pop_back();
        in_use += block_cost;
        return block;
    }
    take(block_cost);
    auto block = std::make_unique<input_block>();
    block->bytes.reset(new char[block_bytes + kept_bytes + 1]);  // not zeroed
    block->lines.reset(new line_ref[block_lines]);
    return block;
}

std::int32_t ltc_batch::new_block() {
    const std::size_t cost = block_cost;
    std::unique_ptr<input_block> block;
    if (!workers.empty()) {
        // Wait for room, delivering what is ready meanwhile.
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            if (const std::int32_t s = status(); s != 0) return s;
            // Two blocks a worker at most: what goes beyond waits here, in
            // the caller's file, and leaves the budget to the rows.
            // With nothing in flight the block is the next delivered: it is
            // made even when the bytes prepare makes for one take the budget.
            if (busy < 2 * workers.size() && affordable(cost, false)) break;
            if (busy == 0 && ready.empty()) break;
            if (std::unique_ptr<row_part> part = take_next_ready()) {
                if (const std::int32_t r = deliver_part(g, std::move(part)); r != 0) return r;
                continue;
            }
            feeder_turn.wait(g);
        }
        block = get_block();
    } else {
        block = get_block();
    }
    block->used = 0;
    block->count = 0;
    block->index = blocks_made++;
    block->first_line = line_count + 1;
    current = std::move(block);
    return LTC_BATCH_OK;
}

std::int32_t ltc_batch::hand_off() {
    std::unique_ptr<input_block> block = std::move(current);
    if (workers.empty()) {
        try {
            make_rows(*own, *block);
        } catch (...) {
            put_block(std::move(block));
            throw;
        }
        put_block(std::move(block));
        return status();
    }
    {
        std::lock_guard<std::mutex> g(lock);
        if (const std::int32_t s = status(); s != 0) {
            put_block(std::move(block));
            return s;
        }
        queue.push_back(std::move(block));
        ++busy;
    }
    work_to_do.notify_one();
    return LTC_BATCH_OK;
}

std::int32_t ltc_batch::open_line() {
    if (current && (current->used >= block_bytes || current->count >= lines_per_block()))
        if (const std::int32_t r = hand_off(); r != 0) return r;
    if (!current)
        if (const std::int32_t r = new_block(); r != 0) return r;
    line_ref &l = current->lines[current->count];
    l.offset = fed;
    l.length = 0;
    l.nul = no_nul;
    l.start = static_cast<std::uint32_t>(current->used);
    l.kept = 0;
    in_line = true;
    return LTC_BATCH_OK;
}

void ltc_batch::finish_line(bool has_lf) {
    line_ref &l = current->lines[current->count];
    char *bytes = current->bytes.get();
    if (first_line && encoding == LTC_BATCH_ENCODING_UTF8 && by_chunks && l.kept >= 3 &&
        std::memcmp(bytes + l.start, "\xef\xbb\xbf", 3) == 0) {
        // The byte order mark is no part of the line.
        l.start += 3;
        l.kept -= 3;
        l.length -= 3;
        l.offset += 3;
        if (l.nul != no_nul) l.nul -= 3;
    } else if (first_line && is_utf16(encoding) && by_chunks && l.kept >= 2 &&
               std::memcmp(bytes + l.start, encoding == LTC_BATCH_ENCODING_UTF16LE ? "\xff\xfe" : "\xfe\xff", 2) == 0) {
        l.start += 2;
        l.kept -= 2;
        l.length -= 2;
        l.offset += 2;
        if (l.nul != no_nul) l.nul -= 2;
    }
    first_line = false;
    bytes[l.start + l.kept] = '\0';
    current->used = l.start + l.kept + 1;
    ++current->count;
    ++line_count;
    in_line = false;
    (void)has_lf;
}

std::int32_t ltc_batch::split(const char *data, std::size_t size, bool in_place) {
    if (is_utf16(encoding)) return split_utf16(data, size, in_place);
    const char *p = data, *end = data + size;
    while (p < end) {
        if (!in_line && in_place && (current->used >= block_bytes || current->count >= lines_per_block())) {
            // The next line needs a new block, and the rest of the bytes lie
            // in this one, which goes to the workers now: they are copied.
            const std::size_t rest = static_cast<std::size_t>(end - p);  // at most a loan's room
            std::memmove(stage.data(), p, rest);
            p = stage.data();
            end = p + rest;
            in_place = false;
        }
        if (!in_line)
            if (const std::int32_t r = open_line(); r != 0) return r;
        line_ref &l = current->lines[current->count];
        const void *lf = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        const std::size_t n = lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - p)
                                 : static_cast<std::size_t>(end - p);
        std::size_t take = 0;
        if (l.kept < kept_bytes) {
            take = std::min(n, kept_bytes - l.kept);
            char *const to = current->bytes.get() + l.start + l.kept;
            if (to != p) std::memmove(to, p, take);  // in place, the bytes may already be there
            l.kept += static_cast<std::uint32_t>(take);
        }
        // A NUL among the kept bytes is looked for by the worker; here only
        // among those that are dropped.
        if (l.nul == no_nul && n > take)
            if (const void *nul = std::memchr(p + take, '\0', n - take))
                l.nul = l.length + static_cast<std::uint64_t>(static_cast<const char *>(nul) - p);
        l.length += n;
        p += n;
        fed += n;
        if (lf) {
            ++p;
            ++fed;
            finish_line(true);
        }
    }
    return LTC_BATCH_OK;
}

// UTF-16: a line ends with the LF code unit, which starts at an even
// offset of the input; a code unit may be cut between chunks, so the bytes
// are taken one at a time.
std::int32_t ltc_batch::split_utf16(const char *data, std::size_t size, bool in_place) {
    const bool big = encoding == LTC_BATCH_ENCODING_UTF16BE;
    const char *p = data, *end = data + size;
    while (p < end) {
        if (!in_line && in_place && (current->used >= block_bytes || current->count >= lines_per_block())) {
            stage.assign(p, end);  // as in split
            p = stage.data();
            end = p + stage.size();
            in_place = false;
        }
        if (!in_line)
            if (const std::int32_t r = open_line(); r != 0) return r;
        line_ref &l = current->lines[current->count];
        char *const to = current->bytes.get() + l.start;  // in place, never past p
        bool lf = false;
        while (p < end && !lf) {
            const char c = *p++;
            if (l.kept < kept_bytes) to[l.kept++] = c;
            ++l.length;
            if ((fed++ & 1) == 0) {
                unit_first = c;
                continue;
            }
            const unsigned a = static_cast<unsigned char>(unit_first), b = static_cast<unsigned char>(c);
            const unsigned unit = big ? (a << 8 | b) : (b << 8 | a);
            if (unit == '\n') {
                l.length -= 2;
                l.kept = static_cast<std::uint32_t>(std::min<std::uint64_t>(l.kept, l.length));
                lf = true;
            } else if (unit == 0 && l.nul == no_nul) {
                l.nul = l.length - 2;
            }
        }
        if (lf) finish_line(true);
    }
    return LTC_BATCH_OK;
}

std::int32_t ltc_batch::decide(bool whole) {
    const ltcgroup::text_encoding e = ltcgroup::detect_encoding(sample, whole);
    if (e == ltcgroup::text_encoding::utf16_without_bom) {
        // Not guessed at: the caller says so once, for the whole input.
        fed += sample.size();
        sample.clear();
        failure = LTC_BATCH_ERROR_UTF16_WITHOUT_BOM;
        return LTC_BATCH_ERROR_UTF16_WITHOUT_BOM;
    }
    detected = true;
    encoding = e == ltcgroup::text_encoding::utf8      ? LTC_BATCH_ENCODING_UTF8
               : e == ltcgroup::text_encoding::utf16le ? LTC_BATCH_ENCODING_UTF16LE
               : e == ltcgroup::text_encoding::utf16be ? LTC_BATCH_ENCODING_UTF16BE
                                                       : LTC_BATCH_ENCODING_CP949;
    // The sample is split from a string of its own (info's byte count adds
    // the sample's size) and its room is kept for the next input.
    std::string start;
    start.swap(sample);
    const std::int32_t r = split(start.data(), start.size());
    start.clear();
    sample.swap(start);
    return r;
}

std::int32_t ltc_batch::feed(const char *data, std::size_t size, bool last) {
    void_loan();
    return feed_chunk(data, size, last);
}

std::int32_t ltc_batch::feed_chunk(const char *data, std::size_t size, bool last) {
    if (const std::int32_t s = status(); s != 0) return LTC_BATCH_ERROR_STATE;
    if (ended || (by_lines && !(last && size == 0))) return LTC_BATCH_ERROR_STATE;
    if (data == nullptr && size > 0) return LTC_BATCH_ERROR_ARGUMENT;
    std::int32_t r = LTC_BATCH_OK;
    if (!by_lines) {
        by_chunks = by_chunks || size > 0;
        if (encoding == LTC_BATCH_ENCODING_AUTO) {
            // The start decides the encoding: up to encoding_sample_bytes,
            // and whether they are the whole input, which only a byte after
            // them or the end tells (however the input is cut into chunks).
            const std::size_t take = std::min(size, ltcgroup::encoding_sample_bytes - sample.size());
            sample.append(data, take);
            data += take;
            size -= take;
            if ((sample.size() >= ltcgroup::encoding_sample_bytes && size > 0) || last) {
                by_chunks = true;
                r = decide(last && size == 0);
            }
        }
        if (r == 0 && size > 0) r = split(data, size);
    }
    return end_of_feed(r, last);
}

std::int32_t ltc_batch::end_of_feed(std::int32_t r, bool last) {
    if (r == 0 && last && in_line) finish_line(false);
    if (r == 0 && last) {
        ended = true;
        if (current) r = hand_off();
    }
    if (r == 0) r = deliver_ready(last);
    return r;
}

// Room for the next bytes of the input.  Once the encoding is known, in the
// current block where the next line's bytes go, so that they need no copy;
// before, and for a block too full to take a sizeable read, in `stage`.
char *ltc_batch::get_buffer(std::size_t &room) {
    lent = nullptr;
    lent_room = 0;
    loan_voided = false;
    room = 0;
    if (status() != 0 || ended || by_lines) return nullptr;
    constexpr std::size_t most = 128 << 10;   // what stage holds
    constexpr std::size_t least = 4 << 10;    // less is not worth a read
    if (encoding == LTC_BATCH_ENCODING_AUTO) {
        // Until the encoding is decided, bytes go through the sample.
        room = most;
        lent_in_place = false;
        lent = stage.data();
        lent_room = room;
        return lent;
    }
    if (!current)
        if (new_block() != 0) return nullptr;
    std::size_t at = in_line ? current->lines[current->count].start + current->lines[current->count].kept : current->used;
    if (at + least > block_bytes) {
        if (in_line) {
            // The line begun moves to a block of its own.
            const line_ref begun = current->lines[current->count];
            std::string kept(current->bytes.get() + begun.start, begun.kept);
            if (hand_off() != 0) return nullptr;
            if (new_block() != 0) return nullptr;
            line_ref &l = current->lines[0];
            l = begun;
            l.start = 0;
            std::memcpy(current->bytes.get(), kept.data(), kept.size());
            at = kept.size();
        } else {
            if (hand_off() != 0) return nullptr;
            if (new_block() != 0) return nullptr;
            at = 0;
        }
    }
    room = std::min(most, block_bytes - at);
    lent_in_place = true;
    lent = current->bytes.get() + at;
    lent_room = room;
    return lent;
}

std::int32_t ltc_batch::feed_buffer(std::size_t size, bool last) {
    if (loan_voided) {
        loan_voided = false;
        return LTC_BATCH_ERROR_STATE;
    }
    if (const std::int32_t s = status(); s != 0) return LTC_BATCH_ERROR_STATE;
    if (ended || by_lines) return LTC_BATCH_ERROR_STATE;
    if ((lent == nullptr && size > 0) || size > lent_room) return LTC_BATCH_ERROR_ARGUMENT;
    char *const data = lent;
    const bool in_place = lent_in_place;
    lent = nullptr;
    lent_room = 0;
    if (!in_place || size == 0) return feed_chunk(data, size, last);
    by_chunks = true;
    return end_of_feed(split(data, size, true), last);
}

std::int32_t ltc_batch::feed_line(const char *data, std::size_t size) {
    void_loan();
    if (const std::int32_t s = status(); s != 0) return LTC_BATCH_ERROR_STATE;
    if (ended || by_chunks) return LTC_BATCH_ERROR_STATE;
    if (data == nullptr && size > 0) return LTC_BATCH_ERROR_ARGUMENT;
    if (!by_lines) {
        by_lines = true;
        if (encoding == LTC_BATCH_ENCODING_AUTO) encoding = LTC_BATCH_ENCODING_CP949;
    }
    if (const std::int32_t r = open_line(); r != 0) return r;
    line_ref &l = current->lines[current->count];
    l.kept = static_cast<std::uint32_t>(std::min(size, kept_bytes));
    if (l.kept > 0) std::memcpy(current->bytes.get() + l.start, data, l.kept);
    l.length = size;
    l.nul = first_nul(data, size, is_utf16(encoding));
    fed += size;
    finish_line(false);
    return deliver_ready(false);
}

// Waits until no worker holds a block of the input, and forgets its parts.
void ltc_batch::drain() {
    std::unique_lock<std::mutex> g(lock);
    stopped = true;
    busy -= queue.size();
    for (auto &b : queue) put_block(std::move(b));
    queue.clear();
    wake_all_for_memory();
    feeder_turn.wait(g, [&] { return busy == 0; });
    for (auto &[key, part] : ready) {
        release_user_bytes(part->block.user_bytes);
        put_slab(std::move(part->slab));
    }
    ready.clear();
}

extern "C" {

LTC_API void LTC_CALL ltc_batch_options_init(ltc_batch_options *options) {
    if (options == nullptr) return;
    std::memset(options, 0, sizeof *options);
    options->size = sizeof *options;
    options->input_encoding = LTC_BATCH_ENCODING_AUTO;
    options->memory_budget = LTC_BATCH_DEFAULT_BUDGET;
}

LTC_API ltc_batch *LTC_CALL ltc_batch_create(const ltc_batch_options *options, ltc_batch_deliver_fn deliver,
                                             ltc_batch_prepare_fn prepare, void *user, int32_t *error) {
    const auto fail = [&](std::int32_t code) -> ltc_batch * {
        if (error != nullptr) *error = code;
        return nullptr;
    };
    try {
        // The first version of the options, without row_contents, is taken
        // too: its caller reads rows and findings of the first version's size.
        constexpr std::size_t first_size = offsetof(ltc_batch_options, row_contents);
        bool first_version = false;
        ltc_batch_options o;
        ltc_batch_options_init(&o);
        if (options != nullptr) {
            if (options->size == first_size) {
                std::memcpy(static_cast<void *>(&o), options, first_size);
                o.size = sizeof o;
                o.row_contents = 0;
                first_version = true;
            } else if (options->size == sizeof(ltc_batch_options)) {
                o = *options;
            } else {
                return fail(LTC_BATCH_ERROR_ARGUMENT);
            }
        }
        if (deliver == nullptr || o.input_encoding < LTC_BATCH_ENCODING_AUTO ||
            o.input_encoding > LTC_BATCH_ENCODING_UTF16BE || (o.explain_options & ~LTC_EXPLAIN_ALL_FINDINGS) != 0 ||
            o.max_findings < 0 || o.max_findings > LTC_MAX_FINDINGS || o.threads < 0 || o.threads > 1024 ||
            (o.row_contents & ~(LTC_BATCH_WITH_LINE | LTC_BATCH_WITH_HINTS)) != 0)
            return fail(LTC_BATCH_ERROR_ARGUMENT);
        const std::uint64_t budget = o.memory_budget == 0 ? LTC_BATCH_DEFAULT_BUDGET : o.memory_budget;
        if (budget < LTC_BATCH_MIN_BUDGET) return fail(LTC_BATCH_ERROR_ARGUMENT);

        auto b = std::make_unique<ltc_batch>();
        b->deliver = deliver;
        b->prepare = prepare;
        b->user = user;
        b->encoding_option = o.input_encoding;
        b->encoding = o.input_encoding;
        b->collect = (o.explain_options & LTC_EXPLAIN_ALL_FINDINGS) != 0;
        b->max_findings = o.max_findings == 0 ? LTC_MAX_FINDINGS : o.max_findings;
        b->budget = budget;
        b->with_line = (o.row_contents & LTC_BATCH_WITH_LINE) != 0;
        b->with_hints = (o.row_contents & LTC_BATCH_WITH_HINTS) != 0;
        if (first_version) {
            // The first version's structs end where the members added since begin.
            b->row_size = offsetof(ltc_batch_row, line_cp949);
            b->finding_size = offsetof(ltc_batch_finding, hint_utf8);
        }

        int threads = o.threads <= 1 ? 0 : std::min<int>(o.threads, most_threads);
        // Workers beyond the processors only wait for each other (two are
        // kept where the machine says it has one or does not say).
        if (const unsigned cores = std::thread::hardware_concurrency(); threads > 0)
            threads = std::min(threads, static_cast<int>(std::max(2u, cores)));
#ifdef __EMSCRIPTEN__
        threads = 0;  // built without threads
#endif
        // A worker's state takes its share; no more workers than a quarter
        // of the budget holds.
        const std::uint64_t state_cost = sizeof(worker_state);
        threads = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(threads),
                                                           budget / 4 / state_cost));
        if (threads == 1) threads = 0;
        const std::uint64_t states = static_cast<std::uint64_t>(threads == 0 ? 1 : threads);
        b->fixed_cost = sizeof(ltc_batch) + ltcgroup::encoding_sample_bytes + (128 << 10) + states * state_cost;
        // The rest is shared by what is in flight: two input blocks a worker,
        // the rows each is making and those waiting to be delivered.
        const std::uint64_t slots = static_cast<std::uint64_t>(threads) + 1;
        const std::uint64_t share = (budget - b->fixed_cost) / (6 * slots);
        b->block_bytes = static_cast<std::size_t>(std::clamp<std::uint64_t>(share, 8 << 10, 256 << 10));
        b->block_lines = std::clamp<std::size_t>(b->block_bytes / 32, 16, 2048);
        // A multiple of 8, so that findings placed from its end are aligned,
        // and room for the largest row: the most findings with their texts
        // (an input-stage row has one finding and two short texts), the line
        // and the longest hint of each.
        const std::size_t largest_row = b->row_size + LTC_MAX_FINDINGS * b->finding_size + 1024 +
                                        (b->with_line ? align8(2 * kept_bytes + 8) : 0) +
                                        (b->with_hints ? LTC_MAX_FINDINGS * LTC_RULE_TEXT_SIZE : 0);
        const std::uint64_t least_part = std::max<std::uint64_t>(24 << 10, largest_row);
        b->part_bytes = static_cast<std::size_t>(std::clamp<std::uint64_t>(share, least_part, 1 << 20)) & ~std::size_t{7};
        b->block_cost = b->block_bytes + kept_bytes + 1 + b->block_lines * sizeof(line_ref) + sizeof(input_block);
        if (b->fixed_cost + b->block_cost + 2 * b->part_bytes > budget) return fail(LTC_BATCH_ERROR_MEMORY);
        b->take(b->fixed_cost);
        // The spares never outnumber what the budget holds.
        b->spare_blocks.reserve(budget / b->block_cost + 1);
        b->spare_slabs.reserve(budget / b->part_bytes + 1);

        b->stage.resize(128 << 10);  // made once: room lent before the encoding is known
        // The encoding's sample, counted in the fixed cost: its room is made
        // once too, and kept by every reset.
        if (b->encoding_option == LTC_BATCH_ENCODING_AUTO) b->sample.reserve(ltcgroup::encoding_sample_bytes);
        for (std::uint64_t i = 0; i < states; ++i) b->states.push_back(std::make_unique<worker_state>());
        if (threads == 0) {
            b->own = b->states[0].get();
        } else {
            try {
                for (int i = 0; i < threads; ++i) {
                    worker_state *s = b->states[static_cast<std::size_t>(i)].get();
                    b->workers.emplace_back([batch = b.get(), s] { batch->work(s); });
                }
            } catch (const std::system_error &) {
                return fail(LTC_BATCH_ERROR_THREADS);  // the destructor joins those started
            }
        }
        if (error != nullptr) *error = LTC_BATCH_OK;
        return b.release();
    } catch (const std::bad_alloc &) {
        return fail(LTC_BATCH_ERROR_MEMORY);
    } catch (const std::system_error &) {
        return fail(LTC_BATCH_ERROR_THREADS);
    } catch (...) {
        return fail(LTC_BATCH_ERROR_MEMORY);
    }
}

LTC_API int32_t LTC_CALL ltc_batch_feed(ltc_batch *batch, const char *data, size_t size, int32_t last) {
    if (batch == nullptr) return LTC_BATCH_ERROR_ARGUMENT;
    try {
        const std::int32_t r = batch->feed(data, size, last != 0);
        if (r == LTC_BATCH_ERROR_MEMORY && batch->failure == LTC_BATCH_OK) batch->failure = r;
        return r;
    } catch (...) {
        batch->failure = LTC_BATCH_ERROR_MEMORY;
        return LTC_BATCH_ERROR_MEMORY;
    }
}

LTC_API char *LTC_CALL ltc_batch_get_buffer(ltc_batch *batch, size_t *room) {
    if (room != nullptr) *room = 0;
    if (batch == nullptr || room == nullptr) return nullptr;
    try {
        std::size_t n = 0;
        char *to = batch->get_buffer(n);
        *room = n;
        return to;
    } catch (...) {
        batch->failure = LTC_BATCH_ERROR_MEMORY;
        return nullptr;
    }
}

LTC_API int32_t LTC_CALL ltc_batch_feed_buffer(ltc_batch *batch, size_t size, int32_t last) {
    if (batch == nullptr) return LTC_BATCH_ERROR_ARGUMENT;
    try {
        const std::int32_t r = batch->feed_buffer(size, last != 0);
        if (r == LTC_BATCH_ERROR_MEMORY && batch->failure == LTC_BATCH_OK) batch->failure = r;
        return r;
    } catch (...) {
        batch->failure = LTC_BATCH_ERROR_MEMORY;
        return LTC_BATCH_ERROR_MEMORY;
    }
}

LTC_API int32_t LTC_CALL ltc_batch_feed_line(ltc_batch *batch, const char *line, size_t size) {
    if (batch == nullptr) return LTC_BATCH_ERROR_ARGUMENT;
    try {
        const std::int32_t r = batch->feed_line(line, size);
        if (r == LTC_BATCH_ERROR_MEMORY && batch->failure == LTC_BATCH_OK) batch->failure = r;
        return r;
    } catch (...) {
        batch->failure = LTC_BATCH_ERROR_MEMORY;
        return LTC_BATCH_ERROR_MEMORY;
    }
}

LTC_API int32_t LTC_CALL ltc_batch_reset(ltc_batch *batch) {
    if (batch == nullptr) return LTC_BATCH_ERROR_ARGUMENT;
    try {
        ltc_batch &b = *batch;
        b.void_loan();
        if (!b.workers.empty()) b.drain();
        if (b.current) {
            b.put_block(std::move(b.current));
        }
        std::lock_guard<std::mutex> g(b.lock);
        b.trim_spares();
        b.encoding = b.encoding_option;
        b.detected = false;
        b.by_lines = b.by_chunks = b.ended = false;
        b.sample.clear();  // its room, counted in the fixed cost, is kept
        b.fed = 0;
        b.line_count = 0;
        b.first_line = true;
        b.in_line = false;
        b.blocks_made = 0;
        b.line_cost = 0;
        b.user_most = 0;
        b.user_known = false;
        b.delivered_sequence = 0;
        b.delivered_blocks = b.delivered_lines = 0;
        b.delivered_parts = 0;
        b.first_contradiction = 0;
        b.stopped = false;
        b.failure = LTC_BATCH_OK;
        return LTC_BATCH_OK;
    } catch (...) {
        return LTC_BATCH_ERROR_MEMORY;
    }
}

LTC_API int32_t LTC_CALL ltc_batch_get_info(const ltc_batch *batch, ltc_batch_info *info) {
    // The size of the first version, without memory_in_use, is taken too.
    constexpr std::size_t first_size = offsetof(ltc_batch_info, memory_in_use);
    if (batch == nullptr || info == nullptr || info->size < first_size) return LTC_BATCH_ERROR_ARGUMENT;
    auto &b = const_cast<ltc_batch &>(*batch);
    std::lock_guard<std::mutex> g(b.lock);
    const std::uint32_t size = info->size;
    ltc_batch_info all{};
    all.size = size;
    all.encoding = b.encoding;
    all.encoding_detected = b.detected ? 1 : 0;
    all.threads = static_cast<std::int32_t>(b.workers.size());
    all.lines = b.delivered_lines;
    all.bytes = b.fed + b.sample.size();
    all.first_contradicting_line = b.first_contradiction;
    all.memory_budget = b.budget;
    all.memory_peak = b.peak;
    all.memory_in_use = b.in_use;
    std::memcpy(static_cast<void *>(info), &all, std::min<std::size_t>(size, sizeof all));
    return LTC_BATCH_OK;
}

LTC_API void LTC_CALL ltc_batch_destroy(ltc_batch *batch) {
    delete batch;  // the destructor stops and joins the workers; nothing it does throws
}

LTC_API const char *LTC_CALL ltc_batch_error_text(int32_t code) {
    switch (code) {
    case LTC_BATCH_OK: return "success";
    case LTC_BATCH_ERROR_ARGUMENT: return "invalid argument";
    case LTC_BATCH_ERROR_STATE: return "the batch takes no input now (its input ended or it stopped)";
    case LTC_BATCH_ERROR_MEMORY: return "out of memory, or the memory budget is too small";
    case LTC_BATCH_ERROR_THREADS: return "worker threads could not be started";
    case LTC_BATCH_STOPPED: return "stopped by the deliver callback";
    case LTC_BATCH_ERROR_UTF16_WITHOUT_BOM:
        return "the input reads as UTF-16 without a byte order mark: save it as CP949 or UTF-8, or as UTF-16 "
               "with its byte order mark, or give UTF-16LE or UTF-16BE as its encoding";
    default: return "unknown result code";
    }
}

} // extern "C"
