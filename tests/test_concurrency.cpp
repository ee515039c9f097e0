// Many threads grouping at once get exactly the results of sequential calls.
// Run under ThreadSanitizer by scripts/test.sh (build/tsan).
#include "fixture.h"

#include "framework.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <latch>
#include <string>
#include <thread>
#include <vector>

using ltc_test::baseline;
using ltc_test::call_result;
using ltc_test::group;

namespace {

constexpr int thread_count = 16;

// Accepted and rejected lines of every version, rejected at every stage
// the library has: the line length, a digit field, dates and their order.
std::vector<std::string> mixed_lines() {
    std::vector<std::string> lines;
    for (const char *v : ltc_test::all_versions) {
        const std::string line = baseline(v).str();
        lines.push_back(line);
        lines.push_back(line + "\r\n");
        lines.push_back(line + std::string(700 - line.size(), ' '));
        lines.push_back(line.substr(0, 100));
        lines.push_back(baseline(v).set("h2_weight", "x000").str());
        lines.push_back(baseline(v).set("a9_systolic_bp", "1 0").str());
        lines.push_back(baseline(v).set("a3_admission_date", "20240231").str());
        lines.push_back(baseline(v).set("a3_admission_date", "20241301").str());
        lines.push_back(baseline(v).set("a3_admission_date", "20240301").str());  // after the care start
        lines.push_back(baseline(v).set("a6_written_date", "19691231").str());
        lines.push_back(baseline(v).set("c6_kmmse_date", "20380120").str());
    }
    for (const char *v : {"090", "091", "092"}) {
        const std::string line = baseline(v).str();
        lines.push_back(line.substr(0, line.size() - 24));
    }
    return lines;
}

bool same(const call_result &a, const call_result &b) {
    return a.result == b.result && a.code == b.code && a.message == b.message;
}

} // namespace

TEST(Concurrency, ManyThreadsMixedVersionsMatchSequentialCalls) {
    const std::vector<std::string> lines = mixed_lines();
    std::vector<call_result> expected;
    for (const auto &line : lines) expected.push_back(group(line));

    std::latch start(thread_count);
    std::vector<int> mismatches(thread_count, 0);
    std::vector<int> calls(thread_count, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < thread_count; ++t) {
        pool.emplace_back([&, t] {
            start.arrive_and_wait();  // all threads begin together
            // Every thread walks the lines in its own order, several times.
            const std::size_t n = lines.size();
            const std::size_t stride = 2 * static_cast<std::size_t>(t) + 1;
            for (std::size_t k = 0; k < 8 * n; ++k) {
                const std::size_t i = (k * stride + static_cast<std::size_t>(t)) % n;
                if (!same(group(lines[i]), expected[i])) ++mismatches[static_cast<std::size_t>(t)];
                ++calls[static_cast<std::size_t>(t)];
            }
        });
    }
    for (auto &th : pool) th.join();
    for (int t = 0; t < thread_count; ++t) {
        EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
        EXPECT_EQ(calls[static_cast<std::size_t>(t)], static_cast<int>(8 * lines.size()));
    }
}

TEST(Concurrency, DateValuesFromManyThreadsMatchSequentialValues) {
    // Dates spread over the valid range and beyond it, including impossible
    // days that the local-time conversion carries into the next month.
    std::vector<std::string> dates;
    for (int year = 1968; year <= 2040; year += 3)
        for (int month = 0; month <= 13; month += 1)
            for (int day : {0, 1, 15, 28, 29, 30, 31, 32}) {
                char text[16];
                std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
                dates.emplace_back(text);
            }
    std::vector<std::int32_t> expected;
    for (const auto &d : dates) expected.push_back(ltc::form_date_value(d.c_str()));

    std::latch start(thread_count);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < thread_count; ++t) {
        pool.emplace_back([&, t] {
            start.arrive_and_wait();
            const std::size_t n = dates.size();
            for (std::size_t k = 0; k < 3 * n; ++k) {
                const std::size_t i = (k * 7 + static_cast<std::size_t>(t) * 13) % n;
                if (ltc::form_date_value(dates[i].c_str()) != expected[i]) mismatches.fetch_add(1);
            }
        });
    }
    for (auto &th : pool) th.join();
    EXPECT_EQ(mismatches.load(), 0);
}
