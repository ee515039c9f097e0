// The date check of the form: a date text is valid when it reads as
// year/month/day and local midnight of that day converts to a time between
// 1970 and 2038.
#include "framework.h"

#include "text.h"

#include <cstring>
#include <ctime>

namespace ltc {

namespace {

inline bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads one number the way the formatted read "%<width>d" does: white space
// skipped, then at most `width` characters of an optional sign and digits.
// False when no digit could be read.
bool read_number(const char *&p, int width, int &out) {
    while (is_white(*p)) ++p;
    int used = 0;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = (*p == '-');
        ++p;
        ++used;
    }
    int value = 0;
    int digits = 0;
    while (used < width && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        ++p;
        ++used;
        ++digits;
    }
    if (digits == 0) return false;
    out = negative ? -value : value;
    return true;
}

} // namespace

std::int32_t form_date_value(const char *date_text) {
    if (date_text == nullptr) return -1;
    // Work on a copy without spaces; the record keeps its text.
    char work[56] = {};
    std::strncpy(work, date_text, sizeof work - 1);
    remove_character(' ', work);
    if (work[0] == '\0') return -1;

    const char *p = work;
    int year = 0, month = 0, day = 0;
    if (!read_number(p, 4, year) || !read_number(p, 2, month) || !read_number(p, 2, day)) return -1;
    if (month < 1 || month > 12 || day < 1 || day > 31) return -1;

    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = 0;  // standard time
    const std::time_t t = std::mktime(&local);  // carries 31 February into March
    if (t == static_cast<std::time_t>(-1) || t < 0 || t > static_cast<std::time_t>(2147483647)) return -1;
    return static_cast<std::int32_t>(t);
}

} // namespace ltc
