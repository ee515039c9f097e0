// The date check of the form: a date text is valid when it reads as
// year/month/day and local midnight of that day converts to a time between
// 1970 and 2038.
//
// The local-time conversion is the C library's mktime, and it is slow (with
// TZ unset glibc looks at the zone file again on every call, and every call
// takes a process-wide lock).  So the process keeps, for each of a few time
// zone settings (the text of TZ, or its absence), a table of the values of
// every year, month and day 1..31 in which a value can be valid.  A month of
// a table is filled by mktime on its first use, by one thread (one month at
// a time in the process), and published with atomics: a lookup takes no
// lock, allocates nothing and keeps nothing per thread.  Every value is the
// one mktime gives under the setting whose table holds it; a different TZ
// text gets its own table, so a change of TZ between calls is followed at
// once.  A month whose setting changed while it was filled is not kept.
#include "framework.h"

#include "text.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#if defined(__GLIBC__)
#include <unistd.h>  // environ
#endif

namespace ltc {

// ---- The tables of values ---------------------------------------------------
//
// Values run from 1970-01-01 00:00 UTC to 2038-01-19 03:14:07 UTC, and local
// midnight lies within a day of UTC midnight, so a value can only be valid in
// the years 1969 (31 December, or a carried-over day such as 1969-11-31, in
// zones east of UTC) to 2038; every other year gives -1 without a call.
// Every month of those years has days 1..31, carried-over days included.

using date_tables::first_year;
using date_tables::last_year;
constexpr int month_count = (last_year - first_year + 1) * 12;
using date_tables::days_per_month;  // days 1..31 of every month, carried-over ones too

constexpr std::size_t zone_text_limit = 128;  // a longer TZ text gets no table: every date goes to mktime
constexpr std::size_t zone_words = zone_text_limit / 8;
constexpr unsigned table_count = 4;  // settings kept at once; a fifth reuses the oldest table

// A month's state, with the generation of the table it belongs to:
// generation * 4 + state.  64 bits, so that a generation never wraps round
// to one whose values are gone (a table would have to be given to a new
// setting 2^60 times).
constexpr std::uint64_t month_empty = 0, month_filling = 1, month_ready = date_tables::month_ready;
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "a lookup must not take a lock");

// The values of one time zone setting.  `sequence` is odd while the table is
// being given to a setting and even otherwise; its even value is the table's
// generation, 0 for a table never used.  Readers check it before and after
// comparing the setting, and a month's values only count when the month's
// word says `ready` with that generation both before and after the value is
// read, so a reader that still holds a table given to a new setting since
// gets no value of the new one (it converts the date itself).  Only the one
// thread that moved a month to `filling` writes its values.
struct zone_table {
    std::atomic<std::uint64_t> sequence;
    std::atomic<std::uint32_t> setting;  // 0: TZ unset; otherwise the TZ text's length + 1
    std::atomic<std::uint64_t> text[zone_words];
    std::atomic<std::uint64_t> months[month_count];
    std::atomic<std::int32_t> values[month_count * days_per_month];
};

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
    // The usual text, eight digits and its end, reads as it stands.  (Each
    // byte is looked at only when the ones before it were digits.)
    const auto is_digit = [date_text](int i) { return static_cast<unsigned char>(date_text[i] - '0') <= 9; };
    if (is_digit(0) && is_digit(1) && is_digit(2) && is_digit(3) && is_digit(4) && is_digit(5) && is_digit(6) &&
        is_digit(7) && date_text[8] == '\0') {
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

// The C library's value of local midnight, standard time, or -1.  The only
// call of mktime in the library.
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

// Static storage, zero at start (constant-initialised): no constructor runs.
zone_table tables[table_count];
std::atomic<unsigned> latest_table{0};  // where the last lookup of a setting succeeded
std::atomic<unsigned> next_reused{0};
// Set while a thread fills a month.  Months are filled one at a time: every
// mktime call takes the C library's lock, and threads filling different
// months at once only queue on it (with TZ unset, eight threads that did so
// spent 14 times as long in mktime as the calls take alone, and took longer
// over a short file than one thread).  A thread that finds another filling
// waits for its turn, or converts its date directly after a while.
std::atomic<bool> month_being_filled{false};

// The time zone setting of the moment as the tables keep it.
struct zone_key {
    bool usable;  // false: the TZ text is too long to keep
    std::uint32_t setting;
    std::uint64_t text[zone_words];
    std::size_t words;  // words of text that hold the setting
};

// The TZ text, as getenv("TZ") gives it.  With the GNU C library the
// environment is read here directly, as its getenv reads it (the first
// entry that starts with "TZ="), but without a call and testing one byte of
// most entries: this is looked at on every grouping call, and costs a few
// instructions for each variable of the environment.
const char *tz_text() {
#if defined(__GLIBC__)
    if (environ == nullptr) return nullptr;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const char *e = *entry;
        if (e[0] == 'T' && e[1] == 'Z' && e[2] == '=') return e + 3;
    }
    return nullptr;
#else
    return std::getenv("TZ");
#endif
}

zone_key current_zone_key() {
    zone_key key{};
    const char *tz = tz_text();
    if (tz == nullptr) {
        key.usable = true;
        return key;
    }
    std::size_t length = 0;
    while (length < zone_text_limit && tz[length] != '\0') ++length;
    if (length == zone_text_limit) return key;
    key.usable = true;
    key.setting = static_cast<std::uint32_t>(length + 1);
    key.words = length / 8 + 1;
    // The text and at least one NUL, in whole words (the rest of `text` is zero).
    std::memcpy(key.text, tz, length);
    return key;
}

// The table's generation when it holds the setting of `key`, else 0.
std::uint64_t generation_for(const zone_table &t, const zone_key &key) {
    const std::uint64_t before = t.sequence.load(std::memory_order_acquire);
    if (before == 0 || (before & 1u) != 0) return 0;
    if (t.setting.load(std::memory_order_acquire) != key.setting) return 0;
    for (std::size_t w = 0; w < key.words; ++w)
        if (t.text[w].load(std::memory_order_acquire) != key.text[w]) return 0;
    return t.sequence.load(std::memory_order_relaxed) == before ? before : 0;
}

// Whether the time zone setting of the moment is still the one `t` holds
// with that generation.
bool still_current(const zone_table &t, std::uint64_t generation) {
    const zone_key now = current_zone_key();
    return now.usable && generation_for(t, now) == generation;
}

// Gives a table to the setting of `key`: one never used if there is one,
// otherwise the next in turn.  {nullptr, 0} when every table is being given
// to a setting by other threads at this moment.
date_zone claim_table(const zone_key &key) {
    for (unsigned attempt = 0; attempt < 4 * table_count; ++attempt) {
        unsigned i = table_count;
        for (unsigned k = 0; k < table_count && i == table_count; ++k)
            if (tables[k].sequence.load(std::memory_order_relaxed) == 0) i = k;
        if (i == table_count) i = next_reused.fetch_add(1, std::memory_order_relaxed) % table_count;
        zone_table &t = tables[i];
        std::uint64_t s = t.sequence.load(std::memory_order_relaxed);
        if ((s & 1u) != 0 || !t.sequence.compare_exchange_strong(s, s + 1, std::memory_order_acq_rel)) continue;
        t.setting.store(key.setting, std::memory_order_release);
        for (std::size_t w = 0; w < key.words; ++w) t.text[w].store(key.text[w], std::memory_order_release);
        const std::uint64_t generation = s + 2;
        t.sequence.store(generation, std::memory_order_release);
        latest_table.store(i, std::memory_order_relaxed);
        return {&t, generation};
    }
    return {nullptr, 0};
}

// The table of the time zone setting of the moment.
date_zone zone_of_the_moment() {
    const zone_key key = current_zone_key();
    if (!key.usable) return {nullptr, 0};
    const unsigned start = latest_table.load(std::memory_order_relaxed);
    for (unsigned k = 0; k < table_count; ++k) {
        const unsigned i = (start + k) % table_count;
        if (const std::uint64_t generation = generation_for(tables[i], key); generation != 0) {
            if (k != 0) latest_table.store(i, std::memory_order_relaxed);
            return {&tables[i], generation};
        }
    }
    return claim_table(key);
}

// The value of a date under the setting of `zone`.
std::int32_t value_in(const date_zone &zone, int year, int month, int day) {
    if (year < first_year || year > last_year) return -1;
    if (zone.table == nullptr) return local_midnight(year, month, day);
    zone_table &t = *zone.table;
    const int m = (year - first_year) * 12 + (month - 1);
    std::atomic<std::uint64_t> &state = t.months[m];
    std::atomic<std::int32_t> *values = &t.values[m * days_per_month];
    const std::uint64_t ready = zone.generation * 4 + month_ready;
    const std::uint64_t filling = zone.generation * 4 + month_filling;
    const std::uint64_t empty = zone.generation * 4 + month_empty;

    std::chrono::steady_clock::time_point wait_until{};
    const auto waited_long_enough = [&wait_until] {
        // Up to 2 ms: months are filled one after another, some 100 us
        // each with TZ unset, so a thread may wait for a few of them.  A
        // filler that the scheduler has put aside holds no one longer: the
        // date is then converted directly, which gives the same value (and
        // takes the C library's lock beside the filler, so not sooner: with
        // 0.2 ms, a tenth of the conversions went that way and eight
        // threads filled no faster than one).
        const auto now = std::chrono::steady_clock::now();
        if (wait_until == std::chrono::steady_clock::time_point{}) {
            wait_until = now + std::chrono::microseconds(2000);
            return false;
        }
        return now > wait_until;
    };
    for (;;) {
        std::uint64_t word = state.load(std::memory_order_acquire);
        if (word == ready) {
            const std::int32_t value = values[day - 1].load(std::memory_order_acquire);
            if (state.load(std::memory_order_relaxed) == ready) return value;
            return local_midnight(year, month, day);  // the table went to another setting meanwhile
        }
        if ((word & 3u) == month_filling) {
            // Another thread fills the month: wait for it, but never for a
            // thread filling for an older setting of the table.
            if (word != filling || waited_long_enough()) return local_midnight(year, month, day);
            std::this_thread::yield();
            continue;
        }
        // Another month is being filled: wait for the turn.
        bool expected = false;
        if (!month_being_filled.compare_exchange_weak(expected, true, std::memory_order_acquire)) {
            if (waited_long_enough()) return local_midnight(year, month, day);
            std::this_thread::yield();
            continue;
        }
        if (!state.compare_exchange_strong(word, filling, std::memory_order_acq_rel)) {
            month_being_filled.store(false, std::memory_order_release);
            continue;
        }
        // mktime reads TZ itself at every call, and the setting may have
        // changed since this call looked up its table (while it waited for
        // its turn, say).  So the setting is looked at again before the
        // first value and after every value: a month is kept only when each
        // of its values was converted between two looks that found the
        // table's own setting.  Otherwise the month is left empty for the
        // next caller, and this one gets its date converted under the
        // setting of the moment, as without a table.  (A change and a change
        // back, both within one mktime call, go unseen: the C library gives
        // no sign of a change but the TZ text.)
        bool unchanged = still_current(t, zone.generation);
        std::int32_t wanted = -1;
        for (int d = 1; unchanged && d <= days_per_month; ++d) {
            const std::int32_t value = local_midnight(year, month, d);
            unchanged = still_current(t, zone.generation);
            values[d - 1].store(value, std::memory_order_release);
            if (d == day) wanted = value;
        }
        state.store(unchanged ? ready : empty, std::memory_order_release);
        month_being_filled.store(false, std::memory_order_release);
        return unchanged ? wanted : local_midnight(year, month, day);
    }
}

} // namespace

std::int32_t form_date_value(const char *date_text) { return run_date_value(begin_date_checks(), date_text); }

// The month words of date_zone without a table: never `ready` (a ready
// word is generation * 4 + 2, and generation is at least 2), and never
// written.  (Not const: a 64-bit atomic load may write its word back on a
// 32-bit processor.)
namespace {
std::atomic<std::uint64_t> no_months[month_count]{};
} // namespace
static_assert(month_ready == 2, "a month's word: generation * 4 + state");

date_zone begin_date_checks() {
    date_zone zone = zone_of_the_moment();
    if (zone.table != nullptr) {
        zone.months = zone.table->months;
        zone.values = zone.table->values;
        zone.ready = zone.generation * 4 + month_ready;
    } else {
        zone.months = no_months;
        zone.ready = month_ready;  // no word of no_months
    }
    return zone;
}

std::int32_t run_date_value(const date_zone &zone, const char *date_text) {
    if (date_text == nullptr) return -1;
    int year = 0, month = 0, day = 0;
    if (!read_date(date_text, year, month, day)) return -1;
    return value_in(zone, year, month, day);
}

} // namespace ltc
