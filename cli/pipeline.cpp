#include "pipeline.h"

#include "input.h"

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

// A batch ends at this many lines or with the last line that ends after this
// many bytes were read, whichever comes first.
constexpr std::size_t lines_per_batch = 4096;
constexpr std::size_t bytes_per_batch = 256 * 1024;
// Output buffers larger than this are given back after they were written.
constexpr std::size_t kept_output_capacity = 4 << 20;

// Batches are reused: the reader fills a free one, a worker groups it and
// the writer writes it and hands it back.
struct batch {
    const std::string *file = nullptr;
    std::uint64_t first_line = 0;
    line_block block;
    std::uint64_t bytes_done = 0;  // input bytes read when the batch was complete
    std::string output;
    tally counts;
    bool done = false;

    void reset() {
        block.clear();
        output.clear();
        if (output.capacity() > kept_output_capacity) std::string().swap(output);
        counts = tally{};
        done = false;
    }
};

// The rows go to a FILE; the first failure to write ends the run.
class sink {
public:
    explicit sink(const std::string &path) {
        if (path.empty()) {
            file_ = stdout;
            name_ = "standard output";
        } else {
            file_ = std::fopen(path.c_str(), "wb");
            name_ = path;
            if (file_ == nullptr) throw io_error(fmt::format("cannot write {}: {}", name_, std::strerror(errno)));
            owned_ = true;
        }
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~sink() {
        if (owned_ && file_ != nullptr) std::fclose(file_);
    }
    void write(const std::string &text) {
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail();
    }
    void close() {
        if (std::fflush(file_) != 0) fail();
        if (owned_) {
            FILE *f = file_;
            file_ = nullptr;
            if (std::fclose(f) != 0) fail();
        }
    }

private:
    [[noreturn]] void fail() { throw io_error(fmt::format("cannot write {}: {}", name_, std::strerror(errno))); }
    FILE *file_ = nullptr;
    std::string name_;
    bool owned_ = false;
};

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

void group_batch(batch &b, const row_options &rows, bool utf8_input, ltc_explanation &e,
                 std::optional<utf8_to_cp949> &converter, std::string &converted) {
    const uint32_t options = rows.all_findings ? LTC_EXPLAIN_ALL_FINDINGS : 0u;
    b.output.reserve(b.block.lines.size() * (rows.format == output_format::csv ? 96 : 512));
    for (std::size_t i = 0; i < b.block.lines.size(); ++i) {
        const line_block::line &line = b.block.lines[i];
        const line_origin origin{b.file, b.first_line + i, line.length};
        e.size = sizeof e;
        const char *text = b.block.text(line);
        std::optional<std::size_t> bad;
        if (utf8_input) {
            bad = converter->convert(std::string_view(text, line.kept), line.length > line.kept, converted);
            text = converted.c_str();
        }
        if (bad)
            explain_unconvertible(*bad, e);
        else
            ltc_explain(text, options, &e);
        b.counts.count(e);
        append_rows(b.output, rows, origin, e);
    }
}

std::string thousands(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string summary_text(const tally &t) {
    std::string s;
    auto out = std::back_inserter(s);
    const auto share = [&](std::uint64_t n) {
        return t.lines == 0 ? 0.0 : 100.0 * static_cast<double>(n) / static_cast<double>(t.lines);
    };
    fmt::format_to(out, "Summary\n");
    fmt::format_to(out, "  lines     {:>12}\n", thousands(t.lines));
    fmt::format_to(out, "  accepted  {:>12}  {:5.1f}%\n", thousands(t.accepted), share(t.accepted));
    fmt::format_to(out, "  rejected  {:>12}  {:5.1f}%\n", thousands(t.rejected), share(t.rejected));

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
    // Every input is opened before anything is written.
    std::vector<input_file> inputs;
    std::optional<std::uint64_t> total_bytes = 0;
    try {
        for (const std::string &path : options.inputs) {
            inputs.emplace_back(path);
            if (options.utf8_input) inputs.back().skip_utf8_bom();
            if (inputs.back().size() && total_bytes)
                *total_bytes += *inputs.back().size();
            else
                total_bytes.reset();
        }
    } catch (const io_error &e) {
        std::fprintf(stderr, "ltcgroup: %s\n", e.what());
        return 2;
    }

    std::optional<sink> rows_out;
    try {
        rows_out.emplace(options.output_path);
    } catch (const io_error &e) {
        std::fprintf(stderr, "ltcgroup: %s\n", e.what());
        return 2;
    }

    const unsigned workers = std::max(1u, options.threads);
    const std::size_t batches = 2 * workers + 3;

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
    bool stop = false;                             // an error ended the run
    std::optional<std::string> error;
    tally totals;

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
            auto e = std::make_unique<ltc_explanation>();
            std::optional<utf8_to_cp949> converter;
            std::string converted;
            try {
                if (options.utf8_input) converter.emplace();
            } catch (const io_error &x) {
                set_error(x.what());
                return;
            }
            for (;;) {
                batch *b = nullptr;
                {
                    std::unique_lock lock(m);
                    work_ready.wait(lock, [&] { return stop || !waiting.empty() || reading_done; });
                    if (stop || waiting.empty()) return;
                    b = waiting.front();
                    waiting.pop_front();
                }
                group_batch(*b, options.rows, options.utf8_input, *e, converter, converted);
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
            if (options.write_rows) rows_out->write(header(options.rows));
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
                    in_flight.pop_front();
                }
                if (options.write_rows) rows_out->write(b->output);
                totals.merge(b->counts);
                progress.update(totals.lines, b->bytes_done);
                {
                    std::lock_guard lock(m);
                    free_batches.push_back(b);
                }
                room.notify_one();
            }
            progress.clear();
            if (!stop) rows_out->close();
        } catch (const io_error &x) {
            progress.clear();
            set_error(x.what());
        }
    });

    // Reading, on this thread.
    try {
        std::uint64_t bytes_before = 0;
        for (input_file &in : inputs) {
            std::uint64_t number = 0;
            bool more = true;
            while (more) {
                batch *b = nullptr;
                {
                    std::unique_lock lock(m);
                    room.wait(lock, [&] { return stop || !free_batches.empty(); });
                    if (stop) break;
                    b = free_batches.back();
                    free_batches.pop_back();
                }
                b->reset();
                b->file = &in.name();
                b->first_line = number + 1;
                const std::size_t added = in.read_lines(b->block, lines_per_batch, bytes_per_batch);
                more = added > 0;
                number += added;
                b->bytes_done = bytes_before + in.bytes_read();
                std::unique_lock lock(m);
                if (!more) {
                    free_batches.push_back(b);
                    break;
                }
                in_flight.push_back(b);
                waiting.push_back(b);
                lock.unlock();
                work_ready.notify_one();
            }
            bytes_before += in.bytes_read();
            if (stop) break;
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

    if (error) {
        std::fflush(stdout);
        std::fprintf(stderr, "ltcgroup: %s\n", error->c_str());
        return 2;
    }

    if (options.summary) {
        std::string text = summary_text(totals);
        if (options.write_rows && options.output_path.empty()) text.insert(0, "\n");
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "ltcgroup: cannot write standard output: %s\n", std::strerror(errno));
            return 2;
        }
    }
    return options.fail_on_reject && totals.rejected > 0 ? 1 : 0;
}

} // namespace ltcgroup
