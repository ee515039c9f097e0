#include "pipeline.h"

#include "console.h"
#include "input.h"
#include "output.h"
#include "texts.h"

#include "ltcgrouper_batch.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <vector>

namespace ltcgroup {

namespace {

// Bytes handed to the batch at a time: few enough to be still in the
// processor's cache when the batch splits them into lines.
constexpr std::size_t read_size = 128 << 10;
// What the batch may hold: lines, rows, and the text of the rows waiting to
// be written (a worker may add one block's text beyond it).
constexpr std::uint64_t batch_budget = 16u << 20;

class progress_line {
public:
    explicit progress_line(std::optional<std::uint64_t> total_bytes)
        : enabled_(::isatty(STDERR_FILENO) == 1), total_(total_bytes), start_(clock::now()), last_(start_) {}

    void update(std::uint64_t lines, std::uint64_t bytes) {
        if (!enabled_) return;
        const auto now = clock::now();
        // Only a large input shows it: one that has taken a second so far.
        if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = static_cast<double>(lines) / seconds;
        std::string shown = say(text_id::progress_lines, lines, rate);
        if (total_ && *total_ > 0) {
            const double fraction = std::min(1.0, static_cast<double>(bytes) / static_cast<double>(*total_));
            const double left = fraction > 0 ? seconds * (1.0 - fraction) / fraction : 0.0;
            shown += say(text_id::progress_left, fraction * 100.0, left);
        }
        write_text(stderr, "\r" + shown + "\x1b[K");
        shown_ = true;
    }
    void clear() {
        if (shown_) write_text(stderr, "\r\x1b[K");
        shown_ = false;
    }

private:
    using clock = std::chrono::steady_clock;
    bool enabled_;
    std::optional<std::uint64_t> total_;
    clock::time_point start_, last_;
    bool shown_ = false;
};

std::string thousands(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The summary; `encodings` names each input and the encoding it was read in.
std::string summary_text(const tally &t, const std::vector<std::string> &encodings) {
    std::string s;
    const auto share = [&](std::uint64_t n) {
        return t.lines == 0 ? 0.0 : 100.0 * static_cast<double>(n) / static_cast<double>(t.lines);
    };
    s += text(text_id::summary_title);
    s += say(text_id::summary_lines, thousands(t.lines));
    s += say(text_id::summary_accepted, thousands(t.accepted), share(t.accepted));
    s += say(text_id::summary_rejected, thousands(t.rejected), share(t.rejected));
    for (const std::string &e : encodings) s += say(text_id::summary_encoding, e);

    s += text(text_id::summary_groups_title);
    for (const auto &[code, n] : t.groups)
        s += fmt::format("  {:<8}  {:>12}\n", code.empty() ? text(text_id::summary_no_group) : code, thousands(n));
    if (t.groups.empty()) s += text(text_id::summary_none_accepted);

    // By rule, ranked as the checker page ranks them (ranked_rejections).
    const std::vector<ranked_rule> rejections = ranked_rejections(t);
    constexpr std::size_t shown = summary_rules_shown;
    s += text(text_id::summary_rejections_title);
    for (std::size_t i = 0; i < rejections.size() && i < shown; ++i) {
        const ranked_rule &r = rejections[i];
        s += fmt::format("  {:>12}  {:<23}  {}\n", thousands(r.lines), r.rule, r.message);
    }
    if (rejections.size() > shown)
        s += say(text_id::summary_other_messages, rejections.size() - shown);
    if (rejections.empty()) s += text(text_id::summary_none_rejected);
    return s;
}

// The text and totals of a block of rows, made on the worker that made the
// rows.  Kept in a pool, so that their buffers are used again.
struct block_text {
    std::string text;
    tally counts;
    std::uint64_t end = 0;  // input bytes up to its last line's end (0: no line)
};

// One run of ltcgroup: its inputs, its output, and what the batch's
// callbacks need.
class grouping_run {
public:
    explicit grouping_run(const run_options &options) : options_(options), progress_(std::nullopt) {}

    int run();

private:
    int check_inputs();
    int open_output();
    int make_batch();
    int group_input(const input_info &input);
    void settle_encoding();
    int finish();
    int fail(const std::string &message);

    // The batch's callbacks.
    static void LTC_CALL prepare(void *user, ltc_batch_block *block);
    static int LTC_CALL deliver(void *user, const ltc_batch_block *block);
    block_text *take_text();
    void give_back(block_text *t);
    void make_text(const ltc_batch_block &block, block_text &t) const;
    void write(const block_text &t, std::uint64_t contradiction);

    const run_options &options_;
    std::vector<input_info> inputs_;
    std::optional<std::uint64_t> total_bytes_ = 0;
    std::optional<row_output> rows_out_;
    std::optional<progress_line> progress_;
    tally totals_;
    std::vector<std::string> encodings_;  // "FILE: ENCODING" of each input read

    // The input being grouped; set between inputs, read by the workers.
    const std::string *name_ = nullptr;
    std::uint64_t bytes_before_ = 0;  // of the inputs before it

    // Until the batch has decided the input's encoding, its rows wait here,
    // so that the note about the encoding comes before them.
    bool settled_ = false;
    std::string held_;
    std::uint64_t held_contradiction_ = 0;
    bool warned_ = false;  // about a line of the input that contradicts its encoding
    text_encoding encoding_ = text_encoding::cp949;

    // An error that stopped the batch from a callback: empty when the reader
    // of the output went away.
    std::optional<std::string> error_;

    std::mutex pool_lock_;
    std::vector<std::unique_ptr<block_text>> texts_;
    std::vector<block_text *> free_texts_;

    // Last, so that it goes first: its workers use all of the above.
    std::unique_ptr<ltc_batch, decltype(&ltc_batch_destroy)> batch_{nullptr, &ltc_batch_destroy};
};

block_text *grouping_run::take_text() {
    std::lock_guard lock(pool_lock_);
    if (free_texts_.empty()) {
        texts_.push_back(std::make_unique<block_text>());
        return texts_.back().get();
    }
    block_text *t = free_texts_.back();
    free_texts_.pop_back();
    return t;
}

void grouping_run::give_back(block_text *t) {
    t->text.clear();
    t->counts.clear();
    t->end = 0;
    std::lock_guard lock(pool_lock_);
    free_texts_.push_back(t);
}

void grouping_run::make_text(const ltc_batch_block &block, block_text &t) const {
    const std::size_t per_line = options_.rows.format == output_format::csv ? 96 : 512;
    if (options_.write_rows) t.text.reserve(block.row_count * per_line);
    for (std::size_t i = 0; i < block.row_count; ++i) {
        const ltc_batch_row &row = block.rows[i];
        if (options_.write_rows) append_rows(t.text, options_.rows, *name_, row);
        t.counts.count(row, options_.summary);
    }
    if (block.row_count > 0) {
        const ltc_batch_row &last = block.rows[block.row_count - 1];
        t.end = last.offset + last.length;
    }
}

void LTC_CALL grouping_run::prepare(void *user, ltc_batch_block *block) {
    auto &self = *static_cast<grouping_run *>(user);
    try {
        block_text *t = self.take_text();
        self.make_text(*block, *t);
        block->user_data = t;
        block->user_bytes = t->text.capacity();  // held against the batch's budget until written
    } catch (...) {
        block->user_data = nullptr;  // deliver makes it
    }
}

int LTC_CALL grouping_run::deliver(void *user, const ltc_batch_block *block) {
    auto &self = *static_cast<grouping_run *>(user);
    try {
        auto *t = static_cast<block_text *>(block->user_data);
        if (t == nullptr) {
            t = self.take_text();
            self.make_text(*block, *t);
        }
        // Which line contradicts the encoding is known once rows are
        // delivered; only the input's first one is marked.
        std::uint64_t contradiction = 0;
        if (!self.warned_) {
            for (std::size_t i = 0; i < block->row_count && contradiction == 0; ++i)
                if ((block->rows[i].flags & LTC_BATCH_ROW_CONTRADICTS_ENCODING) != 0)
                    contradiction = block->rows[i].line;
            self.warned_ = contradiction != 0;
        }
        self.write(*t, contradiction);
        self.give_back(t);
        return 0;
    } catch (const reader_gone &) {
        self.error_ = std::string();
    } catch (const io_error &e) {
        self.error_ = e.what();
    } catch (const std::bad_alloc &) {
        self.error_ = text(text_id::out_of_memory);
    }
    return 1;
}

// Rows in input order: the warning about a line that contradicts the
// encoding before them, then the rows, the totals and the progress.
void grouping_run::write(const block_text &t, std::uint64_t contradiction) {
    totals_.merge(t.counts);
    if (!settled_) {
        if (held_contradiction_ == 0) held_contradiction_ = contradiction;
        held_ += t.text;
        return;
    }
    if (contradiction != 0)
        write_text(stderr, contradicting_line_warning(*name_, encoding_, contradiction) + "\n");
    if (rows_out_ && !t.text.empty()) rows_out_->write(t.text);
    if (t.end != 0) progress_->update(totals_.lines, bytes_before_ + t.end);
}

// Once the batch has decided the input's encoding: the note, and the rows
// that waited for it.
void grouping_run::settle_encoding() {
    if (settled_) return;
    ltc_batch_info info{};
    info.size = sizeof info;
    if (ltc_batch_get_info(batch_.get(), &info) != LTC_BATCH_OK || info.encoding == LTC_BATCH_ENCODING_AUTO) return;
    settled_ = true;
    encoding_ = text_encoding_of_batch(info.encoding);
    if (info.encoding_detected && encoding_ == text_encoding::utf8)
        write_text(stderr, utf8_detected_note(*name_) + "\n");
    if (info.encoding_detected && encoding_ != text_encoding::utf8 && encoding_ != text_encoding::cp949)
        write_text(stderr, utf16_detected_note(*name_) + "\n");
    encodings_.push_back(*name_ + ": " + encoding_name(encoding_));
    if (held_contradiction_ != 0)
        write_text(stderr, contradicting_line_warning(*name_, encoding_, held_contradiction_) + "\n");
    if (rows_out_ && !held_.empty()) rows_out_->write(held_);
    held_.clear();
    held_contradiction_ = 0;
}

// Every input is checked before anything is written, and opened to be read
// when its turn comes: one at a time.
int grouping_run::check_inputs() {
    try {
        for (const std::string &path : options_.inputs) {
            inputs_.push_back(check_input(path));
            if (inputs_.back().size && total_bytes_)
                *total_bytes_ += *inputs_.back().size;
            else
                total_bytes_.reset();
        }
    } catch (const io_error &e) {
        return fail(e.what());
    }
    return 0;
}

// Rows written over one of the inputs would destroy it.
int grouping_run::open_output() {
    if (!options_.write_rows) return 0;
    if (const auto out_id = regular_file_id(options_.output_path)) {
        for (const input_info &input : inputs_) {
            if (input.id == out_id) {
                const std::string out_name =
                    options_.output_path.empty() ? text(text_id::standard_output) : options_.output_path;
                return fail(say(text_id::output_is_input, out_name, input.name));
            }
        }
    }
    try {
        rows_out_.emplace(options_.output_path, options_.sync_output);
    } catch (const io_error &e) {
        return fail(e.what());
    }
    return 0;
}

int grouping_run::make_batch() {
    ltc_batch_options o;
    ltc_batch_options_init(&o);
    o.input_encoding = batch_encoding(options_.input_encoding);
    o.explain_options = options_.rows.all_findings ? LTC_EXPLAIN_ALL_FINDINGS : 0u;
    o.threads = static_cast<int32_t>(options_.threads);
    o.memory_budget = batch_budget;
    // The Korean table shows each finding's hint, made with its row.
    if (options_.rows.format == output_format::ko_table && options_.write_rows) o.row_contents = LTC_BATCH_WITH_HINTS;
    int32_t error = LTC_BATCH_OK;
    batch_.reset(ltc_batch_create(&o, &deliver, &prepare, this, &error));
    if (!batch_) return fail(say(text_id::cannot_start_grouping, ltc_batch_error_text(error)));
    return 0;
}

// Reads the input in chunks and feeds them to the batch, which delivers the
// rows as they are ready.
int grouping_run::group_input(const input_info &checked) {
    name_ = &checked.name;
    warned_ = options_.input_encoding != encoding_choice::detect;  // a given encoding is not questioned
    settled_ = options_.input_encoding != encoding_choice::detect;
    if (settled_) {
        encoding_ = text_encoding_of_batch(batch_encoding(options_.input_encoding));
        encodings_.push_back(checked.name + ": " + encoding_name(encoding_));
    }
    std::uint64_t bytes = 0;
    try {
        input_file in(checked);
        // Reads go straight into the batch's room (no copy); rows that come
        // before the encoding is decided wait in held_ until it is.
        int32_t r = LTC_BATCH_OK;
        for (bool last = false; !last && r == LTC_BATCH_OK;) {
            std::size_t room = 0;
            char *to = ltc_batch_get_buffer(batch_.get(), &room);
            if (to == nullptr) {
                // Rows delivered meanwhile stopped it (error_ says why), or
                // memory could not be had.
                r = error_ ? LTC_BATCH_STOPPED : LTC_BATCH_ERROR_MEMORY;
                break;
            }
            const std::size_t n = in.read(to, std::min(room, read_size));
            last = n == 0;
            bytes += n;
            r = ltc_batch_feed_buffer(batch_.get(), n, last ? 1 : 0);
            if (r == LTC_BATCH_OK) settle_encoding();
        }
        if (r == LTC_BATCH_STOPPED && error_) return error_->empty() ? exit_reader_gone : fail(*error_);
        // Said once for the file, with what to do, in place of a rejection per line.
        if (r == LTC_BATCH_ERROR_UTF16_WITHOUT_BOM) return fail(checked.name + ": " + text(text_id::utf16_without_bom));
        if (r != LTC_BATCH_OK) return fail(say(text_id::cannot_group_input, checked.name, ltc_batch_error_text(r)));
    } catch (const reader_gone &) {
        return exit_reader_gone;
    } catch (const io_error &e) {
        return fail(e.what());
    }
    bytes_before_ += bytes;
    if (const int32_t r = ltc_batch_reset(batch_.get()); r != LTC_BATCH_OK)
        return fail(say(text_id::cannot_group, ltc_batch_error_text(r)));
    return 0;
}

// The summary before the output is put in place: a run that fails at its
// last write leaves -o FILE as it was (removed with rows_out_ on return).
int grouping_run::finish() {
    if (rows_out_) {
        try {
            rows_out_->finish();
        } catch (const reader_gone &) {
            return exit_reader_gone;
        } catch (const io_error &e) {
            return fail(e.what());
        }
    }
    if (options_.summary) {
        std::string summary = summary_text(totals_, encodings_);
        if (options_.write_rows && options_.output_path.empty()) summary = "\n" + summary;
        if (!write_text(stdout, summary) || std::fflush(stdout) != 0) {
            if (reader_went_away(stdout, errno)) return exit_reader_gone;
            return fail(say(text_id::cannot_write, text(text_id::standard_output), error_reason(errno)));
        }
    }
    try {
        if (rows_out_) rows_out_->commit();
    } catch (const io_error &e) {
        return fail(e.what());
    }
    return options_.fail_on_reject && totals_.rejected > 0 ? 1 : 0;
}

// An error ends the run: an output not committed is removed first.
int grouping_run::fail(const std::string &message) {
    batch_.reset();
    if (progress_) progress_->clear();
    rows_out_.reset();
    std::fflush(stdout);
    report_error(message);
    return 2;
}

int grouping_run::run() {
    if (const int r = check_inputs(); r != 0) return r;
    if (const int r = open_output(); r != 0) return r;
    if (const int r = make_batch(); r != 0) return r;
    progress_.emplace(total_bytes_);
    try {
        if (rows_out_) rows_out_->write(header(options_.rows));
    } catch (const reader_gone &) {
        return exit_reader_gone;
    } catch (const io_error &e) {
        return fail(e.what());
    }
    for (const input_info &input : inputs_) {
        if (const int r = group_input(input); r != 0) {
            progress_->clear();
            return r;
        }
    }
    progress_->clear();
    batch_.reset();
    return finish();
}

} // namespace

int run_grouping(const run_options &options) { return grouping_run(options).run(); }

} // namespace ltcgroup
