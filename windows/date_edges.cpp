#include "date_edges.h"

#include "framework.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

// Days from 1970-01-01 to the given proleptic Gregorian date.
long long days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Local midnight at UTC+9 in seconds since the epoch.
long long kst_midnight(int y, int m, int d) { return days_from_civil(y, m, d) * 86400 - 9 * 3600; }

struct date_case {
    const char *text;
    long long expected;  // -1: not a valid date
};

} // namespace

int run_date_edges() {
    const date_case cases[] = {
        {"19691231", -1},
        {"19700101", -1},                          // 1969-12-31 15:00 UTC: before the epoch
        {"19700102", kst_midnight(1970, 1, 2)},    // 54000
        {"20240105", kst_midnight(2024, 1, 5)},
        {"20240229", kst_midnight(2024, 2, 29)},
        {"20230231", kst_midnight(2023, 3, 3)},    // 31 February runs on into March
        {"20380118", kst_midnight(2038, 1, 18)},
        {"20380119", kst_midnight(2038, 1, 19)},   // 2038-01-18 15:00 UTC: last valid day
        {"20380120", -1},                          // after 2038-01-19 03:14:07 UTC
        {"20991231", -1},
        {"00000000", -1},
        {"20241301", -1},
        {"20240132", -1},
        {"        ", -1},
    };
    int failures = 0;
    for (const date_case &c : cases) {
        const long long got = ltc::form_date_value(c.text);
        if (got != c.expected) {
            std::printf("date %s: expected %lld, got %lld\n", c.text, c.expected, got);
            ++failures;
        }
    }
    std::printf("date edges: %d cases, %d failures\n", static_cast<int>(sizeof cases / sizeof cases[0]), failures);

    // Past 19 January 2038 a C library with a 64-bit time_t (glibc; msvcrt's
    // _mktime64, which mingw-w64's mktime is in both Windows builds) still
    // converts the day, to a value above 2147483647; the form's range ends
    // there all the same.  Shows what this runtime gives and requires the
    // form's answer -1 either way.
    struct later_date {
        const char *text;
        int year, month, day;
    };
    const later_date later[] = {{"20380120", 2038, 1, 20}, {"21060207", 2106, 2, 7}, {"29991231", 2999, 12, 31}};
    for (const later_date &d : later) {
        std::tm local{};
        local.tm_year = d.year - 1900;
        local.tm_mon = d.month - 1;
        local.tm_mday = d.day;
        local.tm_isdst = 0;
        const long long runtime = static_cast<long long>(std::mktime(&local));
        const long long form = ltc::form_date_value(d.text);
        std::printf("date %s: the C library (%d-bit time_t) gives %lld, the form %lld\n", d.text,
                    static_cast<int>(sizeof(std::time_t) * 8), runtime, form);
        if (runtime != -1 && runtime != kst_midnight(d.year, d.month, d.day)) {
            std::printf("date %s: the C library's value is not local midnight at UTC+9 (%lld)\n", d.text,
                        kst_midnight(d.year, d.month, d.day));
            ++failures;
        }
        if (form != -1) {
            std::printf("date %s: a day past the form's range accepted\n", d.text);
            ++failures;
        }
    }
    return failures;
}
