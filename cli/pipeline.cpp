#include "pipeline.h"

#include "batch.h"
#include "input.h"
#include "output.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace ltcgroup {

namespace {

// Memory: the whole run holds at most this much input in batches and this
// much output waiting to be written, whatever the options and the number of
// threads.  An output string may grow to twice its limit before a batch
// stops (the last line's rows are appended whole), hence the halves.
constexpr std::size_t input_budget = 12 << 20;
constexpr std::size_t output_budget = 12 << 20;
// Workers beyond these would find no batch to group.
constexpr unsigned max_workers = 64;
constexpr std::size_t max_batches = 2 * max_workers + 3;
// A batch ends at this many lines or with the last line that ends after its
// share of the input budget was read, whichever comes first.
constexpr std::size_t lines_per_batch = 2048;
constexpr std::size_t max_bytes_per_batch = 256 * 1024;
// Besides its bytes, a batch's buffer holds an unfinished line and a read.
constexpr std::size_t batch_buffer_overhead = kept_line_bytes + 1 + (64 << 10);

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
        std::string text = fmt::format("{} lines, {:.0f} lines/s", lines, rate);
        if (total_ && *total_ > 0) {
            const double fraction = std::min(1.0, static_cast<double>(bytes) / static_cast<double>(*total_));
            const double left = fraction > 0 ? seconds * (1.0 - fraction) / fraction : 0.0;
            text += fmt::format(", {:.0f}%, {:.0f} s left", fraction * 100.0, left);
        }
        std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
        shown_ = true;
    }
    void clear() {
        if (shown_) std::fprintf(stderr, "\r\x1b[K");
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
    auto out = std::back_inserter(s);
    const auto share = [&](std::uint64_t n) {
        return t.lines == 0 ? 0.0 : 100.0 * static_cast<double>(n) / static_cast<double>(t.lines);
    };
    fmt::format_to(out, "Summary\n");
    fmt::format_to(out, "  lines     {:>12}\n", thousands(t.lines));
    fmt::format_to(out, "  accepted  {:>12}  {:5.1f}%\n", thousands(t.accepted), share(t.accepted));
    fmt::format_to(out, "  rejected  {:>12}  {:5.1f}%\n", thousands(t.rejected), share(t.rejected));
    for (const std::string &e : encodings) fmt::format_to(out, "  encoding  {}\n", e);

    fmt::format_to(out, "\nPatients per group\n  group     {:>12}\n", "patients");
    for (const auto &[code, n] : t.groups)
        fmt::format_to(out, "  {:<8}  {:>12}\n", code.empty() ? "(none)" : code, thousands(n));
    if (t.groups.empty()) fmt::format_to(out, "  (no line was accepted)\n");

    std::vector<std::pair<std::string, std::uint64_t>> rejections(t.rejections.begin(), t.rejections.end());
    std::stable_sort(rejections.begin(), rejections.end(),
                     [](const auto &a, const auto &b) { return a.second > b.second; });
    constexpr std::size_t shown = 10;
    fmt::format_to(out, "\nMost frequent rejections\n  {:>12}  message\n", "lines");
    for (std::size_t i = 0; i < rejections.size() && i < shown; ++i)
        fmt::format_to(out, "  {:>12}  {}\n", thousands(rejections[i].second), rejections[i].first);
    if (rejections.size() > shown)
        fmt::format_to(out, "  ({} other messages)\n", rejections.size() - shown);
    if (rejections.empty()) fmt::format_to(out, "  (no line was rejected)\n");
    return s;
}

} // namespace

int run_grouping(const run_options &options) {
    // Every input is checked before anything is written, and opened to be
    // read when its turn comes: one at a time.
    std::vector<input_info> inputs;
    std::optional<std::uint64_t> total_bytes = 0;
    try {
        for (const std::string &path : options.inputs) {
            inputs.push_back(check_input(path));
            if (inputs.back().size && total_bytes)
                *total_bytes += *inputs.back().size;
            else
                total_bytes.reset();
        }
    } catch (const io_error &e) {
        std::fprintf(stderr, "ltcgroup: %s\n", e.what());
        return 2;
    }

    // Rows written over one of the inputs would destroy it.
    if (options.write_rows) {
        if (const auto out_id = regular_file_id(options.output_path)) {
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                if (inputs[i].id == out_id) {
                    const std::string out_name =
                        options.output_path.empty() ? "standard output" : options.output_path;
                    std::fprintf(stderr, "ltcgroup: the output %s is the input %s; nothing was written\n",
                                 out_name.c_str(), inputs[i].name.c_str());
                    return 2;
                }
            }
        }
    }

    std::optional<row_output> rows_out;
    try {
        if (options.write_rows) rows_out.emplace(options.output_path, options.sync_output);
    } catch (const io_error &e) {
        std::fprintf(stderr, "ltcgroup: %s\n", e.what());
        return 2;
    }

    const unsigned workers = std::clamp(options.threads, 1u, max_workers);
    const std::size_t batches = std::min<std::size_t>(2 * workers + 3, max_batches);
    const std::size_t bytes_per_batch =
        std::min(max_bytes_per_batch, input_budget / batches - batch_buffer_overhead);
    const std::size_t output_limit = output_budget / batches / 2;

    std::vector<std::unique_ptr<batch>> all_batches;
    std::vector<batch *> free_batches;  // written, ready to be filled again
    for (std::size_t i = 0; i < batches; ++i) {
        all_batches.push_back(std::make_unique<batch>());
        free_batches.push_back(all_batches.back().get());
    }

    std::mutex m;
    std::condition_variable work_ready, batch_done, room;
    std::deque<batch *> waiting;    // not yet taken by a worker
    std::deque<batch *> in_flight;  // in input order, until written
    bool reading_done = false;
    std::atomic<bool> stop = false;  // an error ended the run; set under m
    std::optional<std::string> error;  // empty: the reader of the output went away
    tally totals;
    std::vector<std::string> encodings;  // "FILE: ENCODING" of each input read
    // Output bytes per line of the last batch written: the reader makes
    // batches whose rows fit their share, so that workers do not wait for
    // the writer to take a part of a batch before they can go on.
    std::atomic<std::size_t> bytes_per_line = 0;

    const auto set_error = [&](std::string text) {
        std::lock_guard lock(m);
        if (!error) error = std::move(text);
        stop = true;
        work_ready.notify_all();
        batch_done.notify_all();
        room.notify_all();
    };

    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            auto state = std::make_unique<grouping_state>();
            for (;;) {
                batch *b = nullptr;
                {
                    std::unique_lock lock(m);
                    // A batch comes back while the writer has not written it all.
                    const auto all_written = [&] { return reading_done && in_flight.empty(); };
                    work_ready.wait(lock, [&] { return stop || !waiting.empty() || all_written(); });
                    if (stop || waiting.empty()) return;
                    b = waiting.front();
                    waiting.pop_front();
                }
                try {
                    group_batch(*b, options.rows, *state, output_limit);
                } catch (const io_error &x) {
                    set_error(x.what());
                    return;
                }
                {
                    std::lock_guard lock(m);
                    b->done = true;
                }
                batch_done.notify_all();
            }
        });
    }

    std::thread writer([&] {
        progress_line progress(total_bytes);
        try {
            if (rows_out) rows_out->write(header(options.rows));
            std::size_t batch_bytes = 0;  // of the batch being written
            const std::string *warned = nullptr;  // the input last warned about
            for (;;) {
                batch *b = nullptr;
                {
                    std::unique_lock lock(m);
                    batch_done.wait(lock, [&] {
                        return stop || (!in_flight.empty() && in_flight.front()->done) ||
                               (reading_done && in_flight.empty());
                    });
                    if (stop || in_flight.empty()) break;
                    b = in_flight.front();
                    if (b->finished()) in_flight.pop_front();
                }
                // Batches come in input order: the first line of a file
                // that contradicts its encoding is the one named.
                if (b->contradiction != 0 && warned != b->file) {
                    warned = b->file;
                    std::fprintf(stderr, "%s\n",
                                 contradicting_line_warning(*b->file, b->encoding, b->contradiction).c_str());
                }
                if (rows_out) rows_out->write(b->output);
                batch_bytes += b->output.size();
                totals.merge(b->counts);
                if (!b->finished()) {
                    // Its output reached the limit: the rest of its lines next.
                    b->output.clear();
                    b->counts = tally{};
                    {
                        std::lock_guard lock(m);
                        b->done = false;
                        waiting.push_front(b);
                    }
                    work_ready.notify_one();
                    continue;
                }
                bytes_per_line = batch_bytes / b->block.lines.size() + 1;
                batch_bytes = 0;
                progress.update(totals.lines, b->bytes_done);
                {
                    std::lock_guard lock(m);
                    free_batches.push_back(b);
                }
                room.notify_one();
            }
            work_ready.notify_all();  // the workers end
            progress.clear();
            if (!stop && rows_out) rows_out->finish();
        } catch (const reader_gone &) {
            progress.clear();
            set_error({});
        } catch (const io_error &x) {
            progress.clear();
            set_error(x.what());
        }
    });

    // Reading, on this thread.
    try {
        std::uint64_t bytes_before = 0;
        for (std::size_t i = 0; i < inputs.size() && !stop; ++i) {
            input_file in(inputs[i]);
            const text_encoding encoding = in.choose_encoding(options.input_encoding);
            const bool detected = options.input_encoding == encoding_choice::detect;
            if (detected && encoding == text_encoding::utf8)
                std::fprintf(stderr, "%s\n", utf8_detected_note(inputs[i].name).c_str());
            encodings.push_back(inputs[i].name + ": " + encoding_name(encoding));
            const std::string *name = &inputs[i].name;
            std::uint64_t number = 0;
            for (;;) {
                batch *b = nullptr;
                {
                    std::unique_lock lock(m);
                    room.wait(lock, [&] { return stop || !free_batches.empty(); });
                    if (stop) break;
                    b = free_batches.back();
                    free_batches.pop_back();
                }
                b->reset();
                b->file = name;
                b->first_line = number + 1;
                b->encoding = encoding;
                b->detected = detected;
                const std::size_t lines = std::clamp<std::size_t>(
                    output_limit / std::max<std::size_t>(bytes_per_line, 1), 1, lines_per_batch);
                const std::size_t added = in.read_lines(b->block, lines, bytes_per_batch);
                number += added;
                b->bytes_done = bytes_before + in.bytes_read();
                std::unique_lock lock(m);
                if (added == 0) {
                    free_batches.push_back(b);
                    break;
                }
                in_flight.push_back(b);
                waiting.push_back(b);
                lock.unlock();
                work_ready.notify_one();
            }
            bytes_before += in.bytes_read();
        }
    } catch (const io_error &x) {
        set_error(x.what());
    }
    {
        std::lock_guard lock(m);
        reading_done = true;
    }
    work_ready.notify_all();
    batch_done.notify_all();
    for (auto &t : pool) t.join();
    writer.join();

    if (error && error->empty()) return exit_reader_gone;
    if (error) {
        rows_out.reset();  // an output not committed is removed here
        std::fflush(stdout);
        std::fprintf(stderr, "ltcgroup: %s\n", error->c_str());
        return 2;
    }

    // The summary before the output is put in place: a run that fails at its
    // last write leaves -o FILE as it was (removed with rows_out on return).
    if (options.summary) {
        std::string text = summary_text(totals, encodings);
        if (options.write_rows && options.output_path.empty()) text = "\n" + text;
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            if (reader_went_away(stdout, errno)) return exit_reader_gone;
            std::fprintf(stderr, "ltcgroup: cannot write standard output: %s\n", std::strerror(errno));
            return 2;
        }
    }
    try {
        if (rows_out) rows_out->commit();
    } catch (const io_error &e) {
        std::fprintf(stderr, "ltcgroup: %s\n", e.what());
        return 2;
    }
    return options.fail_on_reject && totals.rejected > 0 ? 1 : 0;
}

} // namespace ltcgroup
