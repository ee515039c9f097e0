// The varied benchmark input holds what bench/README.md promises of it:
// the same seed gives the same lines, every form version is there, no two
// lines share their dates, and the lines are accepted and rejected in the
// proportions and for the reasons described.
#include "fixture.h"
#include "varied_lines.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int line_count = 30000;

std::vector<std::string> lines_of(std::uint64_t seed) {
    ltc_bench::varied_lines maker(seed);
    std::vector<std::string> lines(line_count);
    for (auto &line : lines) maker.next(line);
    return lines;
}

std::string version_of(const std::string &line) { return line.size() >= 3 && line[0] == '0' ? line.substr(0, 3) : "U"; }

// The line's date texts, in a fixed order; empty for a date a line does
// not carry or is too short to hold.
std::string dates_of(const std::string &line) {
    static const char *const fields[] = {"a3_admission_date", "a4_care_start_date", "a6_written_date",
                                         "c6_kmmse_date",     "c7b2_cdr_date",      "c7d2_gds_date",
                                         "h2_weight_date",    "h23b2_height_date"};
    const ltc_test::test_line layout(version_of(line));
    std::string dates;
    for (const char *f : fields) {
        if (layout.carries(f) && static_cast<std::size_t>(layout.position(f) + 8) <= line.size())
            dates += line.substr(static_cast<std::size_t>(layout.position(f)), 8);
        dates += '|';
    }
    return dates;
}

} // namespace

TEST(VariedLines, TheSameSeedGivesTheSameLinesAndAnotherSeedOthers) {
    const auto a = lines_of(ltc_bench::varied_lines::default_seed);
    EXPECT_EQ(a, lines_of(ltc_bench::varied_lines::default_seed));
    const auto b = lines_of(7);
    int same = 0;
    for (std::size_t i = 0; i < a.size(); ++i) same += a[i] == b[i];
    EXPECT_EQ(same, 0);
}

TEST(VariedLines, EveryVersionDistinctLinesAndNoTwoLinesWithTheSameDates) {
    const auto lines = lines_of(ltc_bench::varied_lines::default_seed);
    std::map<std::string, int> per_version;
    std::set<std::string> distinct_lines, distinct_dates;
    for (const auto &line : lines) {
        ++per_version[version_of(line)];
        distinct_lines.insert(line);
        distinct_dates.insert(dates_of(line));
    }
    // Each version has three quarters of an even share at least.
    const int share = line_count / static_cast<int>(std::size(ltc_test::all_versions));
    for (const char *v : ltc_test::all_versions) EXPECT_GT(per_version[v], share * 3 / 4) << v;
    EXPECT_EQ(distinct_lines.size(), lines.size());
    EXPECT_EQ(distinct_dates.size(), lines.size());
}

TEST(VariedLines, MostLinesAreAcceptedIntoSeveralGroupsAndTheRestRejectedForSeveralReasons) {
    const auto lines = lines_of(ltc_bench::varied_lines::default_seed);
    std::set<std::string> groups, messages;
    int accepted = 0;
    for (const auto &line : lines) {
        const ltc_test::call_result r = ltc_test::group(line);
        if (r.result == 1) {
            ++accepted;
            groups.insert(r.code);
        } else {
            messages.insert(r.message);
        }
    }
    EXPECT_GT(accepted, line_count * 85 / 100);
    EXPECT_LT(accepted, line_count * 97 / 100);
    EXPECT_GE(groups.size(), 8u);
    EXPECT_GE(messages.size(), 7u);
}
