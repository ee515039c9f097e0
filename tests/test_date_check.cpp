// The date check of the form: how a date text is read, which texts are
// dates, and what value a date has in the process's local time zone.
#include "framework.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

using ltc::form_date_value;

namespace {

// Sets the process's time zone for the lifetime of the guard and puts the
// previous setting back afterwards.
class time_zone {
public:
    explicit time_zone(const char *tz) {
        if (const char *old = std::getenv("TZ")) previous_ = std::string(old);
        setenv("TZ", tz, 1);
        tzset();
    }
    ~time_zone() {
        if (previous_)
            setenv("TZ", previous_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    time_zone(const time_zone &) = delete;
    time_zone &operator=(const time_zone &) = delete;

private:
    std::optional<std::string> previous_;
};

// Hours the local zone is ahead of UTC at the epoch, read back through the
// C library; tells whether a named zone was found at all.
long offset_hours_at_epoch() {
    const std::time_t epoch = 0;
    std::tm local{};
    localtime_r(&epoch, &local);
    return local.tm_gmtoff / 3600;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
// Linear in the day, so a day past the end of its month carries into the
// next month the way the calendar conversion does.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Local midnight of a day, in seconds since the epoch, for a zone a fixed
// number of hours ahead of UTC.
std::int64_t midnight(int y, int m, int d, int hours_ahead) {
    return days_from_civil(y, m, d) * 86400 - hours_ahead * 3600;
}

constexpr int kst = 9;

// Every test here runs in a zone nine hours ahead of UTC; both spellings of
// it are tried.
class DateCheck : public testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        zone_.emplace(GetParam());
        if (offset_hours_at_epoch() != kst) GTEST_SKIP() << "time zone " << GetParam() << " is not installed";
    }
    void TearDown() override { zone_.reset(); }

private:
    std::optional<time_zone> zone_;
};

INSTANTIATE_TEST_SUITE_P(NineHoursAhead, DateCheck, testing::Values("Asia/Seoul", "KST-9"),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param[0] == 'A' ? "AsiaSeoul" : "PosixKst");
                         });

} // namespace

TEST_P(DateCheck, ValidDatesHaveTheValueOfLocalMidnight) {
    EXPECT_EQ(form_date_value("20240105"), midnight(2024, 1, 5, kst));
    EXPECT_EQ(form_date_value("20001231"), midnight(2000, 12, 31, kst));
    EXPECT_LT(form_date_value("20240105"), form_date_value("20240106"));
}

TEST_P(DateCheck, ImpossibleDaysCarryIntoTheNextMonth) {
    EXPECT_EQ(form_date_value("20240229"), midnight(2024, 2, 29, kst));  // leap year
    EXPECT_EQ(form_date_value("20000229"), midnight(2000, 2, 29, kst));
    EXPECT_EQ(form_date_value("20230229"), form_date_value("20230301"));  // common year
    EXPECT_EQ(form_date_value("20230231"), form_date_value("20230303"));
    EXPECT_EQ(form_date_value("20230231"), midnight(2023, 3, 3, kst));
    EXPECT_EQ(form_date_value("20240431"), form_date_value("20240501"));
}

TEST_P(DateCheck, TextsThatAreNoDate) {
    for (const char *text : {"20241301", "20240001", "20240100", "20240132", "00000000", "        ", "", "2024",
                             "202401", "2024O105", "abcdefgh", "2024-1-5", "-0240105", "+9990105"}) {
        EXPECT_EQ(form_date_value(text), -1) << '"' << text << '"';
    }
}

TEST_P(DateCheck, SpacesAreRemovedBeforeReading) {
    // Four digits, a space, three digits: month 01, day 5.
    EXPECT_EQ(form_date_value("2024 015"), midnight(2024, 1, 5, kst));
    EXPECT_EQ(form_date_value("2024 0105"), midnight(2024, 1, 5, kst));
    EXPECT_EQ(form_date_value(" 2024010"), -1);  // day 0
    EXPECT_EQ(form_date_value("20 24 01 05"), midnight(2024, 1, 5, kst));

    // The caller's text is left as it was.
    char text[] = "2024 015";
    form_date_value(text);
    EXPECT_STREQ(text, "2024 015");
}

TEST_P(DateCheck, SignsCountTowardsTheWidthAndTabsAreSkipped) {
    EXPECT_EQ(form_date_value("2024+1+5"), midnight(2024, 1, 5, kst));
    EXPECT_EQ(form_date_value("2024+105"), midnight(2024, 1, 5, kst));
    EXPECT_EQ(form_date_value("+2024010"), -1);  // year +202, month 40
    EXPECT_EQ(form_date_value("2024\t0105"), midnight(2024, 1, 5, kst));
    EXPECT_EQ(form_date_value("\t20240105"), midnight(2024, 1, 5, kst));
    EXPECT_EQ(form_date_value("2024011a"), midnight(2024, 1, 1, kst));  // day read from one digit
    EXPECT_EQ(form_date_value("20240105x"), midnight(2024, 1, 5, kst));
}

TEST_P(DateCheck, ValidDatesRunFrom2January1970To19January2038) {
    EXPECT_EQ(form_date_value("19700101"), -1);
    EXPECT_EQ(form_date_value("19700102"), 54000);
    EXPECT_EQ(form_date_value("20380119"), midnight(2038, 1, 19, kst));
    EXPECT_EQ(form_date_value("20380119"), 2147439600);
    EXPECT_EQ(form_date_value("20380120"), -1);
    EXPECT_EQ(form_date_value("19691231"), -1);
    EXPECT_EQ(form_date_value("99991231"), -1);
}

TEST(DateCheckZone, TheLimitsFollowTheTimeZone) {
    time_zone utc("UTC0");
    EXPECT_EQ(form_date_value("19700101"), 0);
    EXPECT_EQ(form_date_value("20380119"), 2147472000);
    EXPECT_EQ(form_date_value("20380120"), -1);
}

// The framework reads the three numbers itself; the C library's formatted
// read is the reference for what it must accept.  A date is valid when the
// read finds three numbers, the month and day are in range and local
// midnight (nine hours ahead of UTC, no daylight saving) falls in 0..2^31-1.
namespace {

std::int64_t reference_value(const std::string &text) {
    std::string work;
    for (char c : text)
        if (c != ' ') work += c;
    if (work.empty()) return -1;
    int year = 0, month = 0, day = 0;
    if (std::sscanf(work.c_str(), "%04d%02d%02d", &year, &month, &day) != 3) return -1;
    if (month < 1 || month > 12 || day < 1 || day > 31) return -1;
    const std::int64_t value = midnight(year, month, day, kst);
    if (value < 0 || value > 2147483647) return -1;
    return value;
}

std::string printable(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

std::vector<std::string> tricky_texts() {
    std::vector<std::string> texts;
    const std::string templates[] = {"20240105", "19700102", "20380119", "20230229", "00000000", "99991231"};
    const std::string odd_characters = " +-\t\na0\xb0";
    // One or two characters of a real date replaced by something odd.
    for (const std::string &base : templates) {
        texts.push_back(base);
        for (std::size_t i = 0; i < base.size(); ++i) {
            for (char c : odd_characters) {
                std::string one = base;
                one[i] = c;
                texts.push_back(one);
                for (std::size_t j = i + 1; j < base.size(); ++j) {
                    for (char d : odd_characters) {
                        std::string two = one;
                        two[j] = d;
                        texts.push_back(two);
                    }
                }
            }
        }
    }
    // Texts drawn mostly from digits, with signs, blanks and letters mixed in.
    const std::string alphabet = "0000111122223399+-  \t\nxZ";
    std::mt19937 random(20240105);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int n = 0; n < 200000; ++n) {
        std::string text(8, ' ');
        for (char &c : text) c = alphabet[pick(random)];
        texts.push_back(text);
    }
    return texts;
}

} // namespace

TEST(DateCheckZone, ReadsNumbersAsTheFormattedReadDoes) {
    time_zone zone("KST-9");
    int valid = 0, mismatches = 0;
    for (const std::string &text : tricky_texts()) {
        const std::int64_t expected = reference_value(text);
        const std::int32_t actual = form_date_value(text.c_str());
        if (expected != -1) ++valid;
        if (actual != expected && ++mismatches <= 20)
            ADD_FAILURE() << '"' << printable(text) << "\": " << actual << ", expected " << expected;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(valid, 500);    // the generated set holds valid dates as well
}
