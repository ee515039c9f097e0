/*
 * mktime for the WebAssembly build: local time is Korean standard time,
 * UTC+9 without daylight saving, whatever zone the browser is in (the C
 * library's own mktime asks the browser).  It gives what the C library gives
 * with TZ=KST-9: the fields are normalised first (31 February is 3 March,
 * hour 24 is the next day), tm_isdst is 0 afterwards, and a time that
 * time_t cannot hold gives -1.  Linked into the WebAssembly target only.
 */
#include <limits.h>
#include <time.h>

enum { kst_offset_seconds = 9 * 3600 };

/* Days from 1970-01-01 to year-month-day of the proleptic Gregorian
 * calendar (month 1..12). */
static long long days_from_civil(long long year, long long month, long long day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long year_of_era = year - era * 400;
    const long long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

static void civil_from_days(long long z, long long *year, int *month, int *day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long day_of_era = z - era * 146097;
    const long long year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const long long mp = (5 * day_of_year + 2) / 153;
    *day = (int)(day_of_year - (153 * mp + 2) / 5 + 1);
    *month = (int)(mp < 10 ? mp + 3 : mp - 9);
    *year = year_of_era + era * 400 + (*month <= 2);
}

static long long floor_div(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

time_t mktime(struct tm *tm) {
    /* Months carry into years first, then everything is counted in seconds. */
    long long month = tm->tm_mon;
    long long year = (long long)tm->tm_year + 1900 + floor_div(month, 12);
    month -= floor_div(month, 12) * 12;
    const long long days = days_from_civil(year, month + 1, 1) + (long long)tm->tm_mday - 1;
    const long long seconds =
        days * 86400 + (long long)tm->tm_hour * 3600 + (long long)tm->tm_min * 60 + tm->tm_sec;
    const long long t = seconds - kst_offset_seconds;
    if (t < (long long)LONG_MIN || t > (long long)LONG_MAX || (time_t)t != t) return (time_t)-1;

    /* Normalise the caller's fields to the local time that t names. */
    const long long local_days = floor_div(seconds, 86400);
    const long long second_of_day = seconds - local_days * 86400;
    long long y;
    int m, d;
    civil_from_days(local_days, &y, &m, &d);
    tm->tm_year = (int)(y - 1900);
    tm->tm_mon = m - 1;
    tm->tm_mday = d;
    tm->tm_hour = (int)(second_of_day / 3600);
    tm->tm_min = (int)(second_of_day / 60 % 60);
    tm->tm_sec = (int)(second_of_day % 60);
    tm->tm_wday = (int)((local_days % 7 + 11) % 7); /* 1970-01-01 was a Thursday */
    tm->tm_yday = (int)(local_days - days_from_civil(y, 1, 1));
    tm->tm_isdst = 0;
    return (time_t)t;
}
