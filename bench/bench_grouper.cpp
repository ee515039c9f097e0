// Benchmarks of one kx_cf_getcode12 call, each beside the floor: copying the
// same line into a zero-filled 1024-byte buffer and scanning it once.  Every
// line benchmark reports
//   ns_per_call  its own time per call, measured around the loop, and
//   x_floor      that time divided by the floor's time for the same line,
// so one run prints the ratio to the floor.  The label says what the line
// does today (accepted with which code, or rejected), so that a benchmark
// never silently measures something other than its name says.
//
// The varied benchmarks (BM_varied_*) come first: they call the library on
// thousands of different lines in turn (varied_lines.h), as a month's file
// does, so that nothing that depends on seeing the same line or the same
// dates again flatters them.  The one-line benchmarks after them show the
// best case: one line, again and again.
//
// The time zone matters for the date check: bench/run.sh runs everything with
// TZ unset, TZ=Asia/Seoul and TZ=KST-9.
#include "fixture.h"
#include "varied_lines.h"

#include "framework.h"
#include "grouping_call.h"
#include "ltcgrouper.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using bench_clock = std::chrono::steady_clock;

// The floor's work on one line: the copy that every call makes, then one pass
// over it.
inline std::size_t floor_work(const std::string &line) {
    char buffer[1024];
    std::memset(buffer, 0, sizeof buffer);
    const std::size_t n = std::min<std::size_t>(line.size(), LTC_MAX_LINE);
    std::memcpy(buffer, line.data(), n);
    benchmark::DoNotOptimize(buffer);
    std::size_t sum = 0;
    for (std::size_t i = 0; buffer[i] != '\0'; ++i) sum += static_cast<unsigned char>(buffer[i]);
    return sum;
}

// Nanoseconds of the floor for one line: the median of several timed runs,
// measured once per line and kept.
double floor_ns(const std::string &line) {
    static std::map<std::string, double> known;
    if (auto it = known.find(line); it != known.end()) return it->second;
    constexpr int runs = 9;
    constexpr int per_run = 200000;
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = bench_clock::now();
        for (int i = 0; i < per_run; ++i) benchmark::DoNotOptimize(floor_work(line));
        const std::chrono::duration<double, std::nano> d = bench_clock::now() - start;
        times.push_back(d.count() / per_run);
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return known[line] = times[runs / 2];
}

std::string describe(const std::string &line) {
    char code[LTC_CODE_SIZE];
    char message[LTC_MESSAGE_SIZE];
    if (kx_cf_getcode12(line.c_str(), code, message) == 1) {
        if (code[0] == '\0') return "accepted, no group";
        return "accepted " + std::string(code, LTC_CODE_SIZE);
    }
    return "rejected";
}

void report(benchmark::State &state, const std::string &line, bench_clock::time_point start) {
    const std::chrono::duration<double, std::nano> d = bench_clock::now() - start;
    const double per_call = d.count() / static_cast<double>(state.iterations());
    state.counters["ns_per_call"] = per_call;
    state.counters["x_floor"] = per_call / floor_ns(line);
}

void run_line(benchmark::State &state, const std::string &line) {
    state.SetLabel(describe(line));
    floor_ns(line);  // measured before the timed loop
    char code[LTC_CODE_SIZE];
    char message[LTC_MESSAGE_SIZE];
    const char *text = line.c_str();
    const auto start = bench_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        benchmark::DoNotOptimize(kx_cf_getcode12(text, code, message));
        benchmark::ClobberMemory();
    }
    report(state, line, start);
}

// ---- Varied lines ------------------------------------------------------------

// What happened to a line.
enum class outcome { accepted, rejected_at_parsing, rejected_at_validation };

outcome outcome_of(const std::string &line) {
    ltc::grouping_call call;
    if (ltc::group_line(line.c_str(), call) == 1) return outcome::accepted;
    return call.stage == ltc::call_stage::parsing ? outcome::rejected_at_parsing : outcome::rejected_at_validation;
}

// The varied lines of a kind: made once (40,000 lines of the default seed),
// then sorted by their version and outcome.
struct varied_pool {
    std::vector<std::string> lines;
    std::vector<const char *> texts;
};

varied_pool &pool(const std::string &version, outcome wanted) {
    static std::map<std::pair<std::string, outcome>, varied_pool> pools;
    if (pools.empty()) {
        ltc_bench::varied_lines maker;
        std::string line;
        for (int i = 0; i < 40000; ++i) {
            maker.next(line);
            const std::string version_of_line = line.size() >= 3 && line[0] == '0' ? line.substr(0, 3) : "U";
            const outcome o = outcome_of(line);
            pools[{version_of_line, o}].lines.push_back(line);
            pools[{"all", o}].lines.push_back(line);
        }
        for (auto &[key, p] : pools)
            for (const auto &l : p.lines) p.texts.push_back(l.c_str());
    }
    return pools[{version, wanted}];
}

// The floor on the same lines in the same order: the median of 5 passes,
// measured once per pool.
double floor_ns_of(const varied_pool &p) {
    static std::map<const varied_pool *, double> known;
    if (auto it = known.find(&p); it != known.end()) return it->second;
    constexpr int runs = 5;
    std::vector<double> times;
    const std::size_t per_run = std::max<std::size_t>(p.lines.size(), 20000);
    for (int r = 0; r < runs; ++r) {
        const auto start = bench_clock::now();
        for (std::size_t i = 0; i < per_run; ++i) benchmark::DoNotOptimize(floor_work(p.lines[i % p.lines.size()]));
        const std::chrono::duration<double, std::nano> d = bench_clock::now() - start;
        times.push_back(d.count() / static_cast<double>(per_run));
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return known[&p] = times[runs / 2];
}

void run_varied(benchmark::State &state, const std::string &version, outcome wanted) {
    const varied_pool &p = pool(version, wanted);
    if (p.texts.empty()) {
        state.SkipWithError("no such lines");
        return;
    }
    state.SetLabel(std::to_string(p.texts.size()) + " distinct lines");
    const double floor = floor_ns_of(p);
    char code[LTC_CODE_SIZE];
    char message[LTC_MESSAGE_SIZE];
    const std::size_t n = p.texts.size();
    std::size_t i = 0;
    const auto start = bench_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kx_cf_getcode12(p.texts[i], code, message));
        benchmark::ClobberMemory();
        if (++i == n) i = 0;
    }
    const std::chrono::duration<double, std::nano> d = bench_clock::now() - start;
    const double per_call = d.count() / static_cast<double>(state.iterations());
    state.counters["ns_per_call"] = per_call;
    state.counters["x_floor"] = per_call / floor;
}

void BM_varied_floor(benchmark::State &state) {
    const varied_pool &p = pool("all", outcome::accepted);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(floor_work(p.lines[i]));
        if (++i == p.lines.size()) i = 0;
    }
    state.SetLabel(std::to_string(p.lines.size()) + " distinct lines");
}
BENCHMARK(BM_varied_floor);

void BM_varied_valid_all(benchmark::State &state) { run_varied(state, "all", outcome::accepted); }
void BM_varied_rejected_at_parsing(benchmark::State &state) { run_varied(state, "all", outcome::rejected_at_parsing); }
void BM_varied_rejected_at_validation(benchmark::State &state) {
    run_varied(state, "all", outcome::rejected_at_validation);
}
BENCHMARK(BM_varied_valid_all);
// BM_varied_valid_089 .. BM_varied_valid_unversioned: one for each form
// version of the library's table, in its order.
const bool varied_valid_of_each_version = [] {
    for (int32_t i = 0; i < ltc_form_version_count(); ++i) {
        ltc_form_version_info v{};
        v.size = sizeof v;
        if (ltc_form_version_get(i, &v) != 1) break;
        const std::string label = v.label;
        const std::string name = "BM_varied_valid_" + (v.code[0] != '\0' ? label : std::string("unversioned"));
        benchmark::RegisterBenchmark(name.c_str(), [label](benchmark::State &state) {
            run_varied(state, label, outcome::accepted);
        });
    }
    return true;
}();
BENCHMARK(BM_varied_rejected_at_parsing);
BENCHMARK(BM_varied_rejected_at_validation);

// ---- The lines of the one-line benchmarks (the best case) ---------------------

std::string valid(const char *version) { return ltc_test::baseline(version).str(); }

// Rejected by intake: the length does not fit the version.
std::string rejected_length() { return ltc_test::baseline("091").truncate(300).str(); }

// Rejected by intake: a digit field near the end of the line holds a letter.
std::string rejected_digit() { return ltc_test::baseline("091").set("h2_weight", "x000").str(); }

// Rejected by the last rule of the form: the nurse has not signed.
std::string rejected_last_rule() { return ltc_test::baseline("092").set("sign_nurse_name", "").str(); }

// ---- Benchmarks --------------------------------------------------------------

void BM_floor(benchmark::State &state) {
    const std::string line = valid("092");
    for (auto _ : state) benchmark::DoNotOptimize(floor_work(line));
    state.SetLabel("092 line, " + std::to_string(line.size()) + " bytes");
}
BENCHMARK(BM_floor);

void BM_valid_089(benchmark::State &state) { run_line(state, valid("089")); }
void BM_valid_090(benchmark::State &state) { run_line(state, valid("090")); }
void BM_valid_091(benchmark::State &state) { run_line(state, valid("091")); }
void BM_valid_092(benchmark::State &state) { run_line(state, valid("092")); }
void BM_valid_unversioned(benchmark::State &state) { run_line(state, valid("U")); }
void BM_rejected_at_parsing_length(benchmark::State &state) { run_line(state, rejected_length()); }
void BM_rejected_at_parsing_digit(benchmark::State &state) { run_line(state, rejected_digit()); }
void BM_rejected_at_last_rule_092(benchmark::State &state) { run_line(state, rejected_last_rule()); }
BENCHMARK(BM_valid_089);
BENCHMARK(BM_valid_090);
BENCHMARK(BM_valid_091);
BENCHMARK(BM_valid_092);
BENCHMARK(BM_valid_unversioned);
BENCHMARK(BM_rejected_at_parsing_length);
BENCHMARK(BM_rejected_at_parsing_digit);
BENCHMARK(BM_rejected_at_last_rule_092);

// The dates a valid 091 line has checked: its eight date items and the three
// of the admission-date order.
std::vector<std::string> dates_of_a_valid_line() {
    const ltc_test::test_line line = ltc_test::baseline("091");
    std::vector<std::string> dates;
    for (const char *f : {"a3_admission_date", "a4_care_start_date", "a6_written_date", "c6_kmmse_date",
                          "c7b2_cdr_date", "c7d2_gds_date", "h2_weight_date", "h23b2_height_date",
                          "a3_admission_date", "a4_care_start_date", "a6_written_date"})
        dates.push_back(line.get(f));
    return dates;
}

// The date check alone, on those dates.
void BM_date_values_of_one_line(benchmark::State &state) {
    const std::vector<std::string> dates = dates_of_a_valid_line();
    for (auto _ : state)
        for (const auto &d : dates) benchmark::DoNotOptimize(ltc::form_date_value(d.c_str()));
    state.counters["dates"] = static_cast<double>(dates.size());
    state.counters["ns_per_date"] = benchmark::Counter(static_cast<double>(dates.size()),
                                                       benchmark::Counter::kIsIterationInvariantRate |
                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_date_values_of_one_line);

// The same dates as the rules of one validation run see them: the time zone
// setting looked at once, then every date.
void BM_date_values_of_one_validation_run(benchmark::State &state) {
    const std::vector<std::string> dates = dates_of_a_valid_line();
    for (auto _ : state) {
        const ltc::date_zone run = ltc::begin_date_checks();
        for (const auto &d : dates) benchmark::DoNotOptimize(ltc::run_date_value(run, d.c_str()));
    }
    state.counters["dates"] = static_cast<double>(dates.size());
}
BENCHMARK(BM_date_values_of_one_validation_run);

// One date value, new every call: the cost when no earlier call saw the date.
void BM_date_value_distinct_dates(benchmark::State &state) {
    std::vector<std::string> dates;
    for (int year = 1971; year <= 2037; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= 28; day += 3) {
                char text[16];
                std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
                dates.emplace_back(text);
            }
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ltc::form_date_value(dates[i].c_str()));
        if (++i == dates.size()) i = 0;
    }
}
BENCHMARK(BM_date_value_distinct_dates);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const char *tz = std::getenv("TZ");
    benchmark::AddCustomContext("TZ", tz == nullptr ? "(unset)" : tz);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
