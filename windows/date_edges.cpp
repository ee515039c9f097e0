#include "date_edges.h"

#include "framework.h"

#include <cstdint>
#include <cstdio>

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
    return failures;
}
