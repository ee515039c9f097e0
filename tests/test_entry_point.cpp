// The exported function: buffers, result convention, bounds and threads.
#include "cp949.h"
#include "fixture.h"

#include "ltcgrouper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using ltc_test::baseline;
using ltc_test::call_result;
using ltc_test::cp949;
using ltc_test::group;

namespace {
// Rejection text the tests expect for a line whose version and length do not fit, such as an
// empty, null or three-byte text; it is held as UTF-8 and converted with cp949 before being
// compared with the library's output.
const std::string version_message = "오류-[서식버전] 버전과 데이터길이가 일치하지 않습니다. ";
}

// Each version listed by the fixture yields a baseline line that must be accepted with result 1.
TEST(EntryPoint, AcceptedLineWritesExactlyThreeCodeBytes) {
    for (const char *v : ltc_test::all_versions) {
        const call_result r = group(baseline(v).str());
        EXPECT_EQ(r.result, 1) << v << ": " << ltc_test::utf8_from_cp949(r.message);
        EXPECT_EQ(r.code.size(), 3u) << v << " " << r.code;   // fixture flags bytes written past the third
        EXPECT_EQ(r.message, "") << v;                           // out_error untouched
    }
}

TEST(EntryPoint, RejectedLineWritesTheWholeMessageOnly) {
    // An empty line is rejected with -1, and the whole 55-byte CP949 message is written while
    // out_code stays empty.
    const call_result r = group("");
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.message, cp949(version_message));
    EXPECT_EQ(r.message.size(), 55u);
    EXPECT_EQ(r.code, "");  // out_code untouched
}

TEST(EntryPoint, NullArguments) {
    // Both buffers are pre-filled with marker bytes so the checks below can tell whether the
    // function wrote to them at all.
    char code[4] = {'x', 'y', 'z', 'w'};
    char message[200];
    std::memset(message, 'q', sizeof message);
    // A null line still gets the message, since the message buffer itself is valid.
    EXPECT_EQ(kx_cf_getcode12(nullptr, code, message), -1);
    EXPECT_EQ(std::string(message), cp949(version_message));

    std::memset(message, 'q', sizeof message);
    const std::string line = baseline("091").str();
    // With a null out_code nothing is written: the first byte of the message keeps its 'q' marker.
    EXPECT_EQ(kx_cf_getcode12(line.c_str(), nullptr, message), -1);
    EXPECT_EQ(message[0], 'q');
    // With a null out_error the code buffer keeps all four markers.
    EXPECT_EQ(kx_cf_getcode12(line.c_str(), code, nullptr), -1);
    EXPECT_EQ(std::string(code, 4), "xyzw");
    EXPECT_EQ(kx_cf_getcode12(nullptr, nullptr, nullptr), -1);
}

TEST(EntryPoint, OnlyTheFirst600BytesCount) {
    const std::string line = baseline("092").str();
    // Pads a baseline line with spaces to exactly 600 bytes; any tail appended after that must
    // leave result, code and message unchanged.
    const std::string first600 = line + std::string(600 - line.size(), ' ');
    const call_result a = group(first600);
    const call_result b = group(first600 + "this tail is beyond the 600th byte");
    EXPECT_EQ(a.result, b.result);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.message, b.message);

    // A 600-byte buffer without a NUL: nothing after it may be read (the
    // sanitizer build catches a read past the allocation).
    auto exact = std::make_unique<char[]>(600);
    // The copy leaves out the string's terminating NUL, so the data ends at the allocation's last
    // byte.
    std::memcpy(exact.get(), first600.data(), 600);
    char code[3];
    char message[LTC_MESSAGE_SIZE];
    // The result must match the padded line's, so the 600-byte limit alone ends the read.
    EXPECT_EQ(kx_cf_getcode12(exact.get(), code, message), a.result);
}

TEST(EntryPoint, ReadsNothingAfterTheCallersNul) {
    // A short text whose NUL is the last byte of its allocation.
    auto text = std::make_unique<char[]>(4);
    // Copies "091" with its NUL into a four-byte allocation, so any read past the NUL leaves the
    // allocation.
    std::memcpy(text.get(), "091", 4);
    char code[3];
    char message[LTC_MESSAGE_SIZE];
    EXPECT_EQ(kx_cf_getcode12(text.get(), code, message), -1);
    EXPECT_EQ(std::string(message), cp949(version_message));
}

TEST(EntryPoint, ConsecutiveCallsAreIndependent) {
    const std::string good = baseline("090").str();
    std::string bad = baseline("090").str();
    bad[63] = 'x';  // a9_systolic_bp
    // Good, bad, then good again: the third call must equal the first, so nothing from the
    // rejection carries into the next call.
    const call_result first = group(good);
    const call_result rejected = group(bad);
    const call_result again = group(good);
    EXPECT_EQ(rejected.result, -1);
    EXPECT_EQ(first.result, again.result);
    EXPECT_EQ(first.code, again.code);
    EXPECT_EQ(again.message, "");
}

TEST(EntryPoint, ConcurrentCallsGiveTheSequentialResults) {
    std::vector<std::string> lines;
    for (const char *v : ltc_test::all_versions) {
        lines.push_back(baseline(v).str());
        ltc_test::test_line broken = baseline(v);
        // Each version adds three lines (valid, a non-numeric weight, cut to 200 bytes), so
        // threads mix accepted and rejected results.
        broken.set("h2_weight", "x000");
        lines.push_back(broken.str());
        lines.push_back(baseline(v).truncate(200).str());
    }
    std::vector<call_result> expected;
    // Expected results are computed one after another on the main thread before any worker starts.
    for (const auto &line : lines) expected.push_back(group(line));

    constexpr int threads = 8;
    // Each thread counts into its own slot, so no two workers write the same int.
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                // Thread t takes index round*7+t modulo the line count; for example, with 24 lines
                // thread 2 in round 3 takes 23, so threads often share lines.
                const std::size_t i = static_cast<std::size_t>(round * 7 + t) % lines.size();
                const call_result r = group(lines[i]);
                if (r.result != expected[i].result || r.code != expected[i].code || r.message != expected[i].message)
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    }
    // Joining every thread before reading the counts makes their writes visible to the checks.
    for (auto &th : pool) th.join();
    for (int t = 0; t < threads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << "thread " << t;
}

TEST(EntryPoint, VersionNamesTheLibraryAndItsForms) {
    const char *v = ltc_version();
    ASSERT_NE(v, nullptr);
    const std::string text = v;
    // "(forms 089 010 ... 013 and the unversioned line; rule sets 1:
    // 089/010/unversioned, 2: 090/011, 3: 091/012/092/013)", from the tests'
    // account of the form.
    std::string forms, rule_sets;
    // Builds the expected form list from the fixture's facts in table order, skipping the
    // unversioned entry "U".
    for (const ltc_test::form_fact &f : ltc_test::form_facts)
        if (std::string(f.version) != "U") forms += std::string(" ") + f.version;
    // For rule sets 1 to 3, joins each set's forms with '/', spelling "U" as "unversioned", and
    // separates sets with ", ".
    for (int r = 1; r <= 3; ++r) {
        rule_sets += (r == 1 ? " " : ", ") + std::to_string(r) + ":";
        const char *separator = " ";
        for (const ltc_test::form_fact &f : ltc_test::form_facts) {
            if (f.rule_set != r) continue;
            rule_sets += separator + (std::string(f.version) == "U" ? std::string("unversioned") : f.version);
            separator = "/";
        }
    }
    EXPECT_EQ(text, std::string("ltcgrouper ") + LTC_TEST_PROJECT_VERSION + " (forms" + forms +
                        " and the unversioned line; rule sets" + rule_sets + ")");
    // Compares pointers, not text: both calls must return the same address.
    EXPECT_EQ(v, ltc_version());  // one static text
}

// The header's version macros, the library's number and its text name one
// version, that of the project.
TEST(EntryPoint, VersionNumberMatchesTheHeaderAndTheText) {
    const std::string header = std::to_string(LTC_VERSION_MAJOR) + "." + std::to_string(LTC_VERSION_MINOR) + "." +
                               std::to_string(LTC_VERSION_PATCH);
    EXPECT_EQ(header, LTC_TEST_PROJECT_VERSION);
    // Minor and patch each take two decimal digits; for example 1.2.3 gives 10203.
    EXPECT_EQ(LTC_VERSION_NUMBER, LTC_VERSION_MAJOR * 10000 + LTC_VERSION_MINOR * 100 + LTC_VERSION_PATCH);
    EXPECT_EQ(ltc_version_number(), LTC_VERSION_NUMBER);

    int major = -1, minor = -1, patch = -1;
    // Reads the three numbers back out of the text so the text, the number and the header macros
    // are checked against one another.
    ASSERT_EQ(std::sscanf(ltc_version(), "ltcgrouper %d.%d.%d ", &major, &minor, &patch), 3) << ltc_version();
    EXPECT_EQ(ltc_version_number(), major * 10000 + minor * 100 + patch) << ltc_version();
}
