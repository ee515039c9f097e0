// The date check keeps the values it has converted in process-wide tables,
// one per time zone setting; these tests hold it to the C library: under many
// time zone settings and for every kind of date text it gives exactly what
// the formatted read and mktime give, a change of TZ between calls is
// followed at once, threads that fill and read the tables together get the
// values one thread alone gets, and a change of TZ while threads convert
// leaves no value of the other setting in the tables.
#include "framework.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The date check done directly with the C library, step by step: spaces
// removed, "%04d%02d%02d" read, month and day ranges, mktime of local
// midnight in standard time, the 32-bit range.
std::int32_t reference_value(const std::string &text) {
    std::string work;
    for (char c : text.substr(0, 55))
        if (c != ' ') work += c;
    if (work.empty()) return -1;
    int year = 0, month = 0, day = 0;
    if (std::sscanf(work.c_str(), "%04d%02d%02d", &year, &month, &day) != 3) return -1;
    if (month < 1 || month > 12 || day < 1 || day > 31) return -1;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = 0;
    const std::time_t t = std::mktime(&local);
    if (t == static_cast<std::time_t>(-1) || t < 0 || t > static_cast<std::time_t>(2147483647)) return -1;
    return static_cast<std::int32_t>(t);
}

// Sets TZ (nullopt: unsets it) for the time of a test and restores it after.
class zone_setting {
public:
    zone_setting() {
        if (const char *tz = std::getenv("TZ")) saved_ = tz;
    }
    ~zone_setting() { set(saved_); }
    static void set(const std::optional<std::string> &tz) {
        if (tz)
            setenv("TZ", tz->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

std::string date_text(int year, int month, int day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
    return text;
}

// Date texts of every kind: each day near both ends of the valid range,
// every 5th day across it, impossible days, out-of-range months and days,
// and texts the formatted read takes apart in unusual ways.
std::vector<std::string> date_texts() {
    std::vector<std::string> texts;
    for (int day = 20; day <= 31; ++day) texts.push_back(date_text(1969, 12, day));
    for (int day = 1; day <= 10; ++day) texts.push_back(date_text(1970, 1, day));
    for (int day = 10; day <= 31; ++day) texts.push_back(date_text(2038, 1, day));
    for (int year = 1970; year <= 2038; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 1 + year % 5; day <= 31; day += 5) texts.push_back(date_text(year, month, day));
    for (int year : {1999, 2000, 2023, 2024, 2100})
        for (int month = 0; month <= 13; ++month)
            for (int day : {0, 28, 29, 30, 31, 32}) texts.push_back(date_text(year, month, day));
    for (const char *odd : {"00000000", "        ", "", "2024 0105", "2024010", "202401", " 20240105", "2024\t0105",
                            "+0240105", "-0010101", "20-40105", "+2024+1+5", "1e240105", "2024ab05", "99991231",
                            "00010101", "2024-1-5", "20240105999", "2 0 2 4 0 1 0 5", "\t\t20240105"})
        texts.push_back(odd);
    return texts;
}

// Zone settings: unset, empty, POSIX rules with and without daylight saving,
// and named zones when the zone database is installed.
std::vector<std::optional<std::string>> zone_settings() {
    std::vector<std::optional<std::string>> zones = {std::nullopt, "", "UTC0", "KST-9", "EST5EDT,M3.2.0,M11.1.0",
                                                     "<+1345>-13:45<+1245>-12:45,M9.5.0/2:45,M4.1.0/3:45"};
    for (const char *named : {"Asia/Seoul", "America/New_York", "Australia/Lord_Howe", "Pacific/Kiritimati",
                              "Europe/London", ":Asia/Seoul"}) {
        const std::string file = std::string("/usr/share/zoneinfo/") + (named[0] == ':' ? named + 1 : named);
        if (std::FILE *f = std::fopen(file.c_str(), "rb")) {
            std::fclose(f);
            zones.emplace_back(named);
        }
    }
    return zones;
}

std::string name_of(const std::optional<std::string> &zone) { return zone ? "TZ=\"" + *zone + "\"" : "TZ unset"; }

} // namespace

TEST(DateCheck, EqualsTheCLibraryUnderEveryZoneSetting) {
    zone_setting restore;
    const std::vector<std::string> texts = date_texts();
    int compared = 0;
    // A date item of the record: the text's first 8 characters and NULs to
    // the end of its 9 bytes.
    const auto field_value = [](const ltc::date_zone &run, const std::string &text) {
        char field[9] = {};
        std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), 8));
        return ltc::field_date_value(run, field);
    };
    const auto field_reference = [](const std::string &text) { return reference_value(text.substr(0, 8)); };
    for (const auto &zone : zone_settings()) {
        zone_setting::set(zone);
        // A date item, before and after its month is filled.
        {
            const ltc::date_zone run = ltc::begin_date_checks();
            for (int pass = 0; pass < 2; ++pass)
                for (const auto &text : texts)
                    ASSERT_EQ(field_value(run, text), field_reference(text)) << name_of(zone) << " " << text;
        }
        // The first pass runs backwards, so that it starts with the dates
        // just remembered under the previous setting; the second finds the
        // values remembered under this one.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::size_t k = 0; k < texts.size(); ++k) {
                const std::string &text = texts[pass == 0 ? texts.size() - 1 - k : k];
                const std::int32_t expected = reference_value(text);
                ASSERT_EQ(ltc::form_date_value(text.c_str()), expected) << name_of(zone) << " \"" << text << "\"";
                ++compared;
            }
        }
        const ltc::date_zone run = ltc::begin_date_checks();
        for (const auto &text : texts)
            ASSERT_EQ(ltc::run_date_value(run, text.c_str()), reference_value(text)) << name_of(zone) << " " << text;
    }
    EXPECT_GT(compared, 20000);
}

TEST(DateCheck, FollowsAChangeOfTimeZoneBetweenCalls) {
    zone_setting restore;
    const char *date = "20240105";
    zone_setting::set("UTC0");
    const std::int32_t utc = ltc::form_date_value(date);
    EXPECT_EQ(utc, 1704412800);
    zone_setting::set("KST-9");
    EXPECT_EQ(ltc::form_date_value(date), utc - 9 * 3600);
    zone_setting::set("EST5");
    EXPECT_EQ(ltc::form_date_value(date), utc + 5 * 3600);
    zone_setting::set("UTC0");
    EXPECT_EQ(ltc::form_date_value(date), utc);

    // The first day of 1970 is valid where midnight is not before the epoch.
    zone_setting::set("UTC0");
    EXPECT_EQ(ltc::form_date_value("19700101"), 0);
    zone_setting::set("KST-9");
    EXPECT_EQ(ltc::form_date_value("19700101"), -1);
    EXPECT_EQ(ltc::form_date_value("19700102"), 24 * 3600 - 9 * 3600);
    zone_setting::set("UTC0");
    EXPECT_EQ(ltc::form_date_value("19700101"), 0);

    // Unset and empty are two settings, each decided by the C library.
    zone_setting::set(std::nullopt);
    EXPECT_EQ(ltc::form_date_value(date), reference_value(date));
    zone_setting::set("");
    EXPECT_EQ(ltc::form_date_value(date), reference_value(date));
    zone_setting::set("KST-9");
    EXPECT_EQ(ltc::form_date_value(date), utc - 9 * 3600);
}

TEST(DateCheck, ValidationRunsFollowAChangeOfTimeZone) {
    zone_setting restore;
    zone_setting::set("UTC0");
    const ltc::date_zone utc = ltc::begin_date_checks();
    EXPECT_EQ(ltc::run_date_value(utc, "19700101"), 0);
    zone_setting::set("KST-9");
    const ltc::date_zone kst = ltc::begin_date_checks();
    EXPECT_EQ(ltc::run_date_value(kst, "19700101"), -1);
    EXPECT_EQ(ltc::run_date_value(kst, "20240105"), 1704412800 - 9 * 3600);
}

TEST(DateCheck, AVeryLongTimeZoneTextIsStillFollowed) {
    zone_setting restore;
    // A valid POSIX rule padded with a long zone name.
    const std::string long_utc = "<" + std::string(200, 'A') + ">0";
    const std::string long_kst = "<" + std::string(200, 'A') + ">-9";
    zone_setting::set(long_utc);
    EXPECT_EQ(ltc::form_date_value("20240105"), reference_value("20240105"));
    zone_setting::set(long_kst);
    EXPECT_EQ(ltc::form_date_value("20240105"), reference_value("20240105"));
    zone_setting::set("UTC0");
    EXPECT_EQ(ltc::form_date_value("20240105"), 1704412800);
}

TEST(DateCheck, TheTextIsLeftAsItWas) {
    char text[] = "2024 01 05";
    EXPECT_EQ(ltc::form_date_value(text), reference_value(text));
    EXPECT_STREQ(text, "2024 01 05");
    EXPECT_EQ(ltc::form_date_value(nullptr), -1);
}

namespace {

// Every day 1..31 of every month from December 1969 to February 2038: both
// ends of the valid range in every zone, and the carried-over days.
std::vector<std::string> every_day_of_the_range() {
    std::vector<std::string> texts;
    for (int year = 1969; year <= 2038; ++year)
        for (int month = 1; month <= 12; ++month) {
            if ((year == 1969 && month < 12) || (year == 2038 && month > 2)) continue;
            for (int day = 1; day <= 31; ++day) texts.push_back(date_text(year, month, day));
        }
    return texts;
}

std::vector<std::int32_t> reference_values(const std::vector<std::string> &texts) {
    std::vector<std::int32_t> values;
    values.reserve(texts.size());
    for (const auto &text : texts) values.push_back(reference_value(text));
    return values;
}

// Settings for the whole range; an invalid TZ text is one the C library
// decides for itself as well.
const std::vector<std::optional<std::string>> range_zones = {std::nullopt,       "UTC",          "KST-9",
                                                             "Asia/Seoul",       "America/New_York",
                                                             "no such zone!"};

} // namespace

TEST(DateCheck, EveryDayOfTheRangeEqualsMktime) {
    zone_setting restore;
    const std::vector<std::string> texts = every_day_of_the_range();
    std::vector<std::vector<std::int32_t>> expected;
    for (const auto &zone : range_zones) {
        zone_setting::set(zone);
        expected.push_back(reference_values(texts));
        for (std::size_t k = 0; k < texts.size(); ++k)
            ASSERT_EQ(ltc::form_date_value(texts[k].c_str()), expected.back()[k]) << name_of(zone) << " " << texts[k];
    }
    // The setting changes before every call: more settings than the tables
    // kept at once, so tables are given to new settings while in use.
    for (std::size_t k = 0; k < texts.size(); k += 3) {
        const std::size_t z = k % range_zones.size();
        zone_setting::set(range_zones[z]);
        ASSERT_EQ(ltc::form_date_value(texts[k].c_str()), expected[z][k]) << name_of(range_zones[z]) << " " << texts[k];
    }
    // Three settings in turn, every day: each keeps its table.
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const std::size_t z = k % 3;
        zone_setting::set(range_zones[z]);
        ASSERT_EQ(ltc::form_date_value(texts[k].c_str()), expected[z][k]) << name_of(range_zones[z]) << " " << texts[k];
    }
}

namespace {

// Eight threads look up every day of the range at once, each starting at a
// different place, and report what they got.
std::vector<std::vector<std::int32_t>> values_of_eight_threads(const std::vector<std::string> &texts) {
    constexpr std::size_t thread_count = 8;
    std::vector<std::vector<std::int32_t>> got(thread_count, std::vector<std::int32_t>(texts.size()));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < thread_count; ++t)
        threads.emplace_back([&texts, &got, t] {
            const std::size_t n = texts.size();
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t i = (k + t * n / thread_count) % n;
                got[t][i] = ltc::form_date_value(texts[i].c_str());
            }
        });
    for (auto &thread : threads) thread.join();
    return got;
}

} // namespace

TEST(Concurrency, DateTablesFilledByEightThreadsAtOnce) {
    zone_setting restore;
    const std::vector<std::string> texts = every_day_of_the_range();
    // Settings no other test uses, so the threads find their tables empty.
    for (const char *zone : {"<+0317>-3:17", "<-0441>4:41"}) {
        zone_setting::set(zone);
        const std::vector<std::int32_t> expected = reference_values(texts);
        const auto got = values_of_eight_threads(texts);
        for (std::size_t t = 0; t < got.size(); ++t)
            for (std::size_t k = 0; k < texts.size(); ++k)
                ASSERT_EQ(got[t][k], expected[k]) << zone << " thread " << t << " " << texts[k];
    }
}

TEST(Concurrency, DateTablesFollowATimeZoneChangeBetweenRuns) {
    zone_setting restore;
    std::vector<std::string> texts;
    for (int year = 1969; year <= 2038; year += 3)
        for (int month = 1; month <= 12; month += 5)
            for (int day = 1; day <= 31; day += 4) texts.push_back(date_text(year, month, day));
    texts.push_back("19700101");
    texts.push_back("20380119");
    // Six settings, then the first ones again: tables are given to new
    // settings between runs and the old values are never handed out.
    const std::vector<std::optional<std::string>> zones = {"<+0123>-1:23", "<-0923>9:23", std::nullopt,
                                                           "<+1259>-12:59", "UTC0", "<-0001>0:01",
                                                           "<+0123>-1:23", std::nullopt, "<-0923>9:23"};
    for (const auto &zone : zones) {
        zone_setting::set(zone);
        const std::vector<std::int32_t> expected = reference_values(texts);
        const auto got = values_of_eight_threads(texts);
        for (std::size_t t = 0; t < got.size(); ++t)
            for (std::size_t k = 0; k < texts.size(); ++k)
                ASSERT_EQ(got[t][k], expected[k]) << name_of(zone) << " thread " << t << " " << texts[k];
    }
}
namespace {

// Seven threads convert every day of the range, each from another place,
// while one more switches TZ between two settings; until the threads are
// done or the time is up.  No value returned meanwhile is looked at: the
// setting of a call is whichever the moment gives.
//
// After each change the switching thread waits until every converting
// thread has finished the call it was in, so that no call sees the setting
// change and change back.  (Inside one mktime call nothing could see that:
// the C library gives no sign of a change but the TZ text.)
void convert_while_the_zone_changes(const std::vector<std::string> &texts, const std::string &one,
                                    const std::string &other, std::chrono::steady_clock::duration limit) {
    constexpr std::size_t thread_count = 7;
    constexpr std::size_t passes = 2;
    constexpr std::uint64_t finished = ~std::uint64_t{0};
    const auto give_up = std::chrono::steady_clock::now() + limit;
    std::vector<std::atomic<std::uint64_t>> calls(thread_count);  // calls done, or `finished`
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < thread_count; ++t)
        threads.emplace_back([&texts, &calls, give_up, t] {
            const std::size_t n = texts.size();
            for (std::size_t k = 0; k < passes * n; ++k) {
                if (k % 64 == 0 && std::chrono::steady_clock::now() > give_up) break;
                (void)ltc::form_date_value(texts[(k + t * n / thread_count) % n].c_str());
                calls[t].store(k + 1, std::memory_order_release);
            }
            calls[t].store(finished, std::memory_order_release);
        });
    std::thread switcher([&calls, &one, &other, give_up] {
        std::vector<std::uint64_t> seen(thread_count);
        for (bool to_other = true;; to_other = !to_other) {
            zone_setting::set(to_other ? other : one);
            for (std::size_t t = 0; t < thread_count; ++t) seen[t] = calls[t].load(std::memory_order_acquire);
            bool all_finished = true;
            for (std::size_t t = 0; t < thread_count; ++t) {
                while (calls[t].load(std::memory_order_acquire) == seen[t] && seen[t] != finished &&
                       std::chrono::steady_clock::now() <= give_up)
                    std::this_thread::yield();
                all_finished = all_finished && calls[t].load(std::memory_order_acquire) == finished;
            }
            if (all_finished || std::chrono::steady_clock::now() > give_up) return;
        }
    });
    for (auto &thread : threads) thread.join();
    switcher.join();
}

} // namespace

TEST(Concurrency, DateTablesStayRightWhenTheTimeZoneChangesDuringCalls) {
    zone_setting restore;
    // Two settings 26 hours apart.  Each is used before the threads start:
    // TZ then stays in the environment and the C library reuses the text it
    // keeps for each, so the switching thread only swaps one pointer.
    const std::string east = "<+14>-14", west = "<-12>12";
    const std::vector<std::string> texts = every_day_of_the_range();
    zone_setting::set(west);
    const std::vector<std::int32_t> west_values = reference_values(texts);
    zone_setting::set(east);
    const std::vector<std::int32_t> east_values = reference_values(texts);

    constexpr int rounds = 6;
    for (int round = 0; round < rounds; ++round) {
        // Four settings not seen before take every table, so the two
        // settings fill all their months anew in each round.
        for (int k = 1; k <= 4; ++k) {
            zone_setting::set("<+0" + std::to_string(k) + std::to_string(10 + round) + ">-" + std::to_string(k) + ":" +
                              std::to_string(10 + round));
            ASSERT_EQ(ltc::form_date_value("20240105"), reference_value("20240105"));
        }
        zone_setting::set(east);
        convert_while_the_zone_changes(texts, east, west, std::chrono::milliseconds(600));

        // The setting fixed again: every value equals mktime's, under each.
        for (const auto &[zone, expected] : {std::pair{east, &east_values}, std::pair{west, &west_values}}) {
            zone_setting::set(zone);
            int wrong = 0;
            std::string first_wrong;
            for (std::size_t k = 0; k < texts.size(); ++k) {
                const std::int32_t got = ltc::form_date_value(texts[k].c_str());
                if (got != (*expected)[k] && wrong++ == 0)
                    first_wrong = texts[k] + " gave " + std::to_string(got) + ", mktime " + std::to_string((*expected)[k]);
            }
            ASSERT_EQ(wrong, 0) << "round " << round << ", TZ=\"" << zone << "\": wrong of " << texts.size()
                                << " days, the first " << first_wrong;
        }
    }
}
