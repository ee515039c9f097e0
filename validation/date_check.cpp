// The date check of the form: a date text is valid when it reads as
// year/month/day and local midnight of that day converts to a time between
// 1970 and 2038.
//
// The local-time conversion is the C library's mktime, and it is slow: with
// TZ unset, glibc looks at the zone file again on every call.  So each thread
// remembers the values it has converted, keyed on year, month and day, for
// the time zone setting (the text of TZ, or its absence) under which they
// were converted.  The setting is looked at again before every date of
// form_date_value and at the start of every validation run
// (begin_date_checks): a different TZ text empties the memory, so every value
// is the one mktime gives under the setting of that moment.
#include "framework.h"

#include "text.h"

#include <cstdlib>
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

// Year, month and day of a date text; false when the text is no date.
bool read_date(const char *date_text, int &year, int &month, int &day) {
    // The usual text, eight digits and its end, reads as it stands.
    bool eight_digits = true;
    for (int i = 0; i < 8 && eight_digits; ++i) eight_digits = date_text[i] >= '0' && date_text[i] <= '9';
    if (eight_digits && date_text[8] == '\0') {
        const auto digit = [date_text](int i) { return date_text[i] - '0'; };
        year = digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3);
        month = digit(4) * 10 + digit(5);
        day = digit(6) * 10 + digit(7);
        return month >= 1 && month <= 12 && day >= 1 && day <= 31;
    }

    // Work on a copy without spaces; the record keeps its text.
    char work[56] = {};
    std::strncpy(work, date_text, sizeof work - 1);
    remove_character(' ', work);
    if (work[0] == '\0') return false;

    const char *p = work;
    if (!read_number(p, 4, year) || !read_number(p, 2, month) || !read_number(p, 2, day)) return false;
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The C library's value of local midnight, standard time, or -1.
std::int32_t local_midnight(int year, int month, int day) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = 0;  // standard time
    const std::time_t t = std::mktime(&local);  // carries 31 February into March
    if (t == static_cast<std::time_t>(-1) || t < 0 || t > static_cast<std::time_t>(2147483647)) return -1;
    return static_cast<std::int32_t>(t);
}

// ---- The values a thread has converted --------------------------------------

constexpr std::size_t zone_text_limit = 128;  // a longer TZ text is not remembered
constexpr unsigned slot_bits = 6;
constexpr std::size_t slot_count = std::size_t{1} << slot_bits;

struct remembered_dates {
    bool usable;                  // the entries belong to the setting below
    bool zone_set;                // TZ was set (possibly to an empty text)
    char zone[zone_text_limit];   // its text
    std::uint32_t keys[slot_count];  // 0: free
    std::int32_t values[slot_count];
};

// Zero-initialised, so no constructor runs when a thread first uses it.
thread_local remembered_dates remembered{};

// The year (-999 .. 9999), month (1 .. 12) and day (1 .. 31) as one number
// above 0.
inline std::uint32_t date_key(int year, int month, int day) {
    return static_cast<std::uint32_t>(((year + 1000) * 16 + month) * 32 + day);
}

inline std::size_t slot_of(std::uint32_t key) { return (key * 2654435761u) >> (32 - slot_bits); }

// Compares the time zone setting with the one the remembered values belong
// to, and forgets them when it differs.
void note_zone_setting() {
    remembered_dates &m = remembered;
    const char *tz = std::getenv("TZ");
    std::size_t length = 0;
    if (tz != nullptr)
        while (length < zone_text_limit && tz[length] != '\0') ++length;
    if (length == zone_text_limit) {  // too long to compare cheaply: convert every date
        m.usable = false;
        return;
    }
    if (m.usable && m.zone_set == (tz != nullptr) && (tz == nullptr || std::memcmp(m.zone, tz, length + 1) == 0))
        return;
    std::memset(m.keys, 0, sizeof m.keys);
    m.zone_set = tz != nullptr;
    if (tz != nullptr)
        std::memcpy(m.zone, tz, length + 1);
    else
        m.zone[0] = '\0';
    m.usable = true;
}

// The value under the setting noted last on this thread.
std::int32_t value_under_noted_zone(const char *date_text) {
    if (date_text == nullptr) return -1;
    int year = 0, month = 0, day = 0;
    if (!read_date(date_text, year, month, day)) return -1;

    remembered_dates &m = remembered;
    if (!m.usable) return local_midnight(year, month, day);
    const std::uint32_t key = date_key(year, month, day);
    const std::size_t slot = slot_of(key);
    if (m.keys[slot] == key) return m.values[slot];
    const std::int32_t value = local_midnight(year, month, day);
    m.keys[slot] = key;
    m.values[slot] = value;
    return value;
}

} // namespace

std::int32_t form_date_value(const char *date_text) {
    note_zone_setting();
    return value_under_noted_zone(date_text);
}

void begin_date_checks() { note_zone_setting(); }

std::int32_t run_date_value(const char *date_text) { return value_under_noted_zone(date_text); }

} // namespace ltc
