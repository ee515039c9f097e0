/* Prints mktime's value of local midnight (standard time, as the library asks
 * for it) of every day 1..31 of every month of 1969 to 2038, one per line, under
 * the TZ setting of the environment. */
#include <stdio.h>
#include <time.h>

int main(void) {
    for (int year = 1969; year <= 2038; ++year)
        for (int month = 0; month < 12; ++month)
            for (int day = 1; day <= 31; ++day) {
                struct tm t = {0};
                t.tm_year = year - 1900;
                t.tm_mon = month;
                t.tm_mday = day;
                t.tm_isdst = 0;
                printf("%04d-%02d-%02d %lld\n", year, month + 1, day, (long long)mktime(&t));
            }
    return ferror(stdout) ? 1 : 0;
}
