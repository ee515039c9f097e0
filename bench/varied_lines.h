// Varied assessment lines, as a month of a hospital's assessments looks:
// every form version, dates spread over the whole valid range (1970-01-02 to
// 2038-01-18, valid under UTC, nine hours east and five west), names,
// resident numbers, answers, diagnoses, treatments and ADL answers varied;
// about one line in twelve carries a typical mistake (cut short, a letter in
// a number, no such month or day, admitted after the form was written, an
// answer out of range, a missing signature or name) and is rejected.  No two
// lines share their set of dates, up to distinct_dates_limit() lines.  The
// sequence depends on the seed only.
//
// How: for each form version, 64 patients are made from the test fixture's
// baseline line by a random walk of edits (an ADL answer, a diagnosis with
// its none-of-the-above item, a treatment, a score, a measurement), keeping
// an edit only when the library accepts the line.  Each line is one of these
// patients with its own dates, names and resident number, so a million lines
// take about a second.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ltc_bench {

// A small, fast generator with a fixed sequence for a seed (splitmix64).
struct random_numbers {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

struct version_plan;

class varied_lines {
public:
    explicit varied_lines(std::uint64_t seed = default_seed);
    ~varied_lines();
    varied_lines(const varied_lines &) = delete;
    varied_lines &operator=(const varied_lines &) = delete;

    // The next line, without its line end.
    void next(std::string &line);

    static constexpr std::uint64_t default_seed = 20240105;
    // Lines up to this count have pairwise different dates.
    static long distinct_dates_limit();

private:
    random_numbers rnd_;
    long count_ = 0;
    std::vector<version_plan> plans_;
};

} // namespace ltc_bench
