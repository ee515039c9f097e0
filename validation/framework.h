// The validation stage: the rule runner, the form-version sets and the check
// idioms that the section units use.
//
// A section unit reads like the form: one call per rule, in the order of the
// form, naming the versions it applies to, the field it checks and its
// message.  A rule that only applies under an earlier answer is written
// under an `if` on that answer, using is()/is_not()/is_one_of():
//
//     template <class V>
//     void check_section_a(V &v) {
//         auto &r = v.record;
//         v.digit_count(v_all, F(a0_institution_code), 8, msg::a0_institution_code_digits);
//         if (v.is(F(a5_assessment_type), '1'))
//             v.code_range(v_all, F(a7_prior_residence), '1', '7', msg::a7_prior_residence_range);
//         ...
//     }
//
// The runner has two modes.  In the normal one the first failing rule writes
// its message and the run's outcome is decided: the later rules still run
// (they are not worth a test at every rule of whether one has failed, since
// few lines fail) but nothing they find is kept.  In the collecting mode every
// failing rule is recorded and the run goes on; a rule whose inputs include an
// item that has already failed, or whose condition reads such an item, is
// skipped, so each mistake is reported once and nothing that follows from it.
#pragma once

#include "assessment_record.h"
#include "finding.h"
#include "form_versions.h"
#include "text.h"
#include "text_words.h"

#include <atomic>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>
#if __has_include(<source_location>)
#include <source_location>
#endif

namespace ltc {

// ---- Form versions --------------------------------------------------------

// Each version's bit (v089 .. v013, v_unversioned) and version_of come from
// form_versions.def.  These are the sets the rules name, each a condition on
// its columns (tests/test_layouts.cpp checks each against the tests' own
// account of the form).
// The old forms: family 089.
constexpr version_set v_old = versions_of_family(family::f089);
// The current forms: from family 090 on.
constexpr version_set v_current = versions_from_family(family::f090);
// Every record, the unversioned line included.
constexpr version_set v_all = every_form_version();
// The layouts before 090 (family 089 and the unversioned line): the
// rehabilitation potential of D.12, the lesion sites of I.4.b, and one
// branch of sections G and H.
constexpr version_set v_before_090 = versions_before_family(family::f090);
// Family 090: the ventilator sites of K.1.j, and a layout of G and H.
constexpr version_set v_family_090 = versions_of_family(family::f090);
// Forms whose I.5.g is the none item of I.5 and whose K.1 has a transfusion
// item (K.1.i) before the ventilator (K.1.j): the layouts before 091.
constexpr version_set v_before_091 = versions_before_family(family::f091);
// From family 091 on: I.5.g is a treatment with I.5.h as the none item,
// K.1.a has its days, K.1 starts its ventilator at K.1.i; a layout of G and H.
constexpr version_set v_from_091 = versions_from_family(family::f091);
// Versions whose catheter insertion date of E.3.g is examined.
constexpr version_set v_catheter_date = versions_examining(examine::catheter_date);
// Versions whose number of voiding-diary days of E.4 is examined.
constexpr version_set v_diary_days = versions_examining(examine::diary_days);

// ---- Field references -----------------------------------------------------
//
// F(name) names a record field in a rule: its value and its identity, so that
// a finding can say which item of the form failed.  It expects the record in
// scope as `r`.

struct code_ref {
    char value;
    field_id id;
};
struct int_ref {
    std::int32_t value;
    field_id id;
};
struct dec_ref {
    float value;
    field_id id;
};
struct text_ref {
    char *text;
    field_id id;
    std::uint16_t size;  // the field's bytes, its NUL included
};

inline code_ref field_ref(char &value, field_id id) { return {value, id}; }
inline int_ref field_ref(std::int32_t &value, field_id id) { return {value, id}; }
inline dec_ref field_ref(float &value, field_id id) { return {value, id}; }
template <std::size_t N>
text_ref field_ref(char (&text)[N], field_id id) { return {text, id, static_cast<std::uint16_t>(N)}; }

#define F(name) ::ltc::field_ref(r.name, ::ltc::field_id::name)

// ---- What a rule accepts ---------------------------------------------------
//
// The plain-Korean text (UTF-8) of what each idiom lets pass, for the rule
// catalogue: one text per idiom, made from the call's arguments.

// The subject particle after a UTF-8 text: 이 after a final consonant, 가
// after a vowel (digits read as Korean numbers), 이(가) when it cannot tell.
const char *subject_particle(std::string_view text);

std::string accepts_code_range(char lo, char hi);        // "1~7"
std::string accepts_code_set(const char *allowed);       // "0, 1, 3 중 하나"
std::string accepts_blank();                             // "공란(space)"
std::string accepts_number_range(std::int32_t lo, std::int32_t hi);
std::string accepts_decimal_range(double lo, double hi);
std::string accepts_digits(int n);                       // "숫자 n자리"
std::string accepts_name_length(int limit);
std::string accepts_name_present();
std::string accepts_valid_date();                        // "YYYYMMDD 형식의 있는 날짜"
std::string accepts_date_order(field_id admission, field_id care_start, field_id written);
std::string accepts_zero(bool several);
std::string accepts_zero_date();
std::string accepts_none_of_above(bool something_marked);
std::string accepts_sites(bool required);
std::string accepts_at_least_one();
std::string accepts_cutoff(field_id written, const char *cutoff);
std::string accepts_frequency(bool given, const char *wrong);
std::string accepts_only_one();

// ---- The runner -----------------------------------------------------------

// Reached only by an answer_set given a character it does not take: the
// build stops there.
void answer_set_takes_characters_from_space_to_underscore();

// The characters a code_set rule allows, written once as text ("012348")
// and turned into bits when the library is built: bit c - ' ' for each
// character c from ' ' to '_', so that testing an answer is one shift.
struct answer_set {
    const char *text;
    std::uint64_t bits = 0;
    consteval answer_set(const char *characters) : text(characters) {
        for (const char *c = characters; *c != '\0'; ++c) {
            if (*c < ' ' || *c > '_') answer_set_takes_characters_from_space_to_underscore();
            bits |= 1ull << (*c - ' ');
        }
    }
    constexpr bool has(char c) const {
        const unsigned k = static_cast<unsigned char>(c) - unsigned{' '};
        return k < 64 && ((bits >> k) & 1u) != 0;
    }
};

// A limit of a decimal rule in tenths, rounded half away from zero as lround
// does (the limits have one decimal place: 99.9 -> 999).
constexpr std::int32_t limit_in_tenths(double limit) {
    const double x = limit * 10.0;
    return static_cast<std::int32_t>(x < 0 ? x - 0.5 : x + 0.5);
}

// The date values of one time zone setting (see begin_date_checks below): a
// plain value that holds no resource.
struct zone_table;
struct date_zone {
    zone_table *table;         // nullptr: every date goes to the C library
    std::uint64_t generation;  // the setting the table held when it was looked up
    // The table's month words and values, for looking up a date of a month
    // already filled without a call (field_date_value), and the word of a
    // month that is ready in it.  Without a table (begin_date_checks), months
    // are words that are never `ready`.
    const std::atomic<std::uint64_t> *months = nullptr;
    const std::atomic<std::int32_t> *values = nullptr;
    std::uint64_t ready = 0;
};

// How the date tables are laid out (validation/date_check.cpp): a month
// from January 1969 to December 2038 has the values of its days 1..31, and
// its word says `ready` (generation * 4 + 2) once they are filled.
namespace date_tables {
constexpr int first_year = 1969;
constexpr int last_year = 2038;
constexpr int days_per_month = 31;
constexpr std::uint64_t month_ready = 2;
} // namespace date_tables

// The value of a date text: seconds from 1970-01-01 00:00 UTC to local
// midnight of that day, or -1 when the text is not a valid date.
std::int32_t form_date_value(const char *date_text);

// The values of one time zone setting, as a validation run uses them:
// begin_date_checks looks at the time zone setting once, at the start of the
// run; run_date_value then gives form_date_value's value under that setting
// without looking again for every date.
date_zone begin_date_checks();
std::int32_t run_date_value(const date_zone &zone, const char *date_text);

// run_date_value of a date field of the record (9 bytes: 8 characters and
// the NUL).  The usual text, eight digits, of a month whose values are
// filled is looked up here, without a call: the same reads of the month's
// word and value as run_date_value makes.  Anything else goes to it.
[[gnu::always_inline]] inline std::int32_t field_date_value(const date_zone &zone, const char *date_text) {
    using namespace date_tables;
    if constexpr (words_hold_text_in_order) {
        const std::uint64_t word = load_word(date_text);
        if (all_digits(word) && date_text[8] == '\0') {
            const std::uint64_t pairs = digit_pairs(word);
            const unsigned month = static_cast<unsigned>((pairs >> 32) & 0xFF);
            const unsigned day = static_cast<unsigned>(pairs >> 48);
            if (month - 1 > 11 || day - 1 > 30) return -1;  // not a date
            // The month's place from January of the first year: a year out
            // of the tables' range has no valid value.
            const unsigned m = static_cast<unsigned>(pairs & 0xFF) * 1200 +
                               static_cast<unsigned>((pairs >> 16) & 0xFF) * 12 + month - (first_year * 12 + 1);
            if (m >= unsigned{(last_year - first_year + 1) * 12}) return -1;
            if (zone.months[m].load(std::memory_order_acquire) == zone.ready) {
                const std::int32_t value = zone.values[m * days_per_month + day - 1].load(std::memory_order_acquire);
                if (zone.months[m].load(std::memory_order_relaxed) == zone.ready) return value;
            }
        }
    }
    return run_date_value(zone, date_text);
}

// Room for every finding of one line in the collecting mode.
struct finding_list {
    finding *items = nullptr;
    int capacity = 0;
    int count = 0;
    bool more = false;  // there were more findings than fit
};

// Whether a frequency's intensities are given (see frequency_match).
enum class any_above_zero : bool { no = false, yes = true };

// A validation run in one of three modes.  The mode is part of the type, so
// that the stopping mode, the one every grouping call uses, tests nothing for
// the others: an item is known there until the first failure.  The recording
// mode judges no record: each rule it reaches tells the recorder what it is
// (its id, versions, items, message and what it accepts), and each condition
// on an earlier answer asks the recorder whether it holds, so that the
// recorder can find out which conditions guard which rules (see
// catalogue/).
enum class run_mode : std::uint8_t { stop_at_first, collect_all, record_rules };

// Where a call is written: std::source_location where the standard library
// has it; the compiler's own builtins (GCC and Clang) where it does not (the
// WebAssembly build's).
#if defined(__cpp_lib_source_location)
using call_site = std::source_location;
#else
struct call_site {
    static constexpr call_site current(const char *file = __builtin_FILE(), unsigned line = __builtin_LINE(),
                                       unsigned column = __builtin_COLUMN()) {
        return {file, line, column};
    }
    constexpr const char *file_name() const { return file_; }
    constexpr unsigned line() const { return line_; }
    constexpr unsigned column() const { return column_; }
    const char *file_;
    unsigned line_, column_;
};
#endif

// Where a condition is written in a section unit: its call site in the
// recording mode, nothing at all in the others.
struct no_site {
    static constexpr no_site current() { return {}; }
};

// The kinds of condition a section unit may put a rule under.
enum class condition_kind : std::uint8_t { is, is_not, is_one_of, is_none_of, is_either, known };

// Receives what a recording run meets (catalogue/ implements it).
class rule_recorder {
public:
    virtual ~rule_recorder() = default;
    // A rule reached on this run: items are the reported field first, then
    // the others it reads.
    virtual void rule(const char *id, version_set versions, msg_id message, std::string accepts_utf8,
                      std::vector<field_id> items) = 0;
    // A condition met on this run; returns the value the run is to take.
    // `second` is the other item of is_either, field_id::count otherwise.
    virtual bool condition(const call_site &where, condition_kind kind, field_id item,
                           field_id second, const char *answers) = 0;
};

// `Version` is 0 for a validator that tests the record's version at every
// rule, or one version's bit for a validator built for that version alone:
// every rule's version test is then decided when the library is built, and
// the rules of other layouts are left out of its code.
template <run_mode Mode, version_set Version = 0>
class validator {
public:
    static constexpr bool collecting = Mode == run_mode::collect_all;
    static constexpr bool recording = Mode == run_mode::record_rules;
    // A condition's call site: only the recording mode keeps it.
    using site = std::conditional_t<recording, call_site, no_site>;

    // all must be given (and only be given) in the collecting mode.
    validator(assessment_record &record, char *error_text, finding_list *all);
    // The recording mode: the rules of one version (`version`, one bit)
    // tell `recorder` what they are.
    validator(assessment_record &record, rule_recorder &recorder, version_set version);

    assessment_record &record;

    bool failed() const { return failures_ > 0; }
    const finding &first_failure() const { return first_; }

    // Conditions on earlier answers.  False when the item itself has failed,
    // so that nothing is judged on a wrong answer.  Each is a member (and
    // takes its call site, which only the recording mode keeps), so that the
    // rule catalogue can tell every condition apart and name it.
    bool is(code_ref c, char answer, site where = site::current()) const {
        if constexpr (recording)
            return ask(where, condition_kind::is, c.id, field_id::count, answer);
        else
            return item_known(c.id) && c.value == answer;
    }
    bool is_not(code_ref c, char answer, site where = site::current()) const {
        if constexpr (recording)
            return ask(where, condition_kind::is_not, c.id, field_id::count, answer);
        else
            return item_known(c.id) && c.value != answer;
    }
    bool is_one_of(code_ref c, const char *answers, site where = site::current()) const {
        if constexpr (recording)
            return recorder_->condition(where, condition_kind::is_one_of, c.id, field_id::count, answers);
        else
            return item_known(c.id) && detail_one_of(c.value, answers);
    }
    // The answer is known and is none of the given characters.
    bool is_none_of(code_ref c, const char *answers, site where = site::current()) const {
        if constexpr (recording)
            return recorder_->condition(where, condition_kind::is_none_of, c.id, field_id::count, answers);
        else
            return item_known(c.id) && !detail_one_of(c.value, answers);
    }
    // Either of two answers is the given one.
    bool is_either(code_ref a, code_ref b, char answer, site where = site::current()) const {
        if constexpr (recording)
            return ask(where, condition_kind::is_either, a.id, b.id, answer);
        else
            return (item_known(a.id) && a.value == answer) || (item_known(b.id) && b.value == answer);
    }
    // The item has not failed a rule (always true in the stopping mode,
    // whose outcome is decided by its first failure).
    bool known(field_id id, site where = site::current()) const {
        if constexpr (recording)
            return recorder_->condition(where, condition_kind::known, id, field_id::count, "");
        else
            return item_known(id);
    }

    // ---- Check idioms: each fails when what its comment says holds. ----

    // The text is not exactly n digits.
    void digit_count(const char *rule, version_set vs, text_ref t, int n, msg_id m) {
        if constexpr (recording) {
            if (runs(vs)) note(rule, vs, m, accepts_digits(n), {t.id});
        } else if (runs(vs) && item_known(t.id) && !exactly_digits(t, n)) {
            fail_rule(rule, t.id, m);
        }
    }
    // After removing its spaces in place, the name is empty or longer than limit bytes.
    void name_length(const char *rule, version_set vs, text_ref name, int limit, msg_id m) {
        if constexpr (recording) {
            if (runs(vs)) note(rule, vs, m, accepts_name_length(limit), {name.id});
        } else if (runs(vs) && item_known(name.id)) {
            const int length = remove_spaces(name.text, name.size);
            if (length == 0 || length > limit) fail_rule(rule, name.id, m);
        }
    }
    // After removing its spaces in place, nothing of the name is left.
    void name_present(const char *rule, version_set vs, text_ref name, msg_id m) {
        if constexpr (recording) {
            if (runs(vs)) note(rule, vs, m, accepts_name_present(), {name.id});
        } else if (runs(vs) && item_known(name.id) && remove_spaces(name.text, name.size) == 0) {
            fail_rule(rule, name.id, m);
        }
    }
    // The date text is not a valid date (form_date_value gives -1).
    void valid_date(const char *rule, version_set vs, text_ref date, msg_id m) {
        if constexpr (recording) {
            if (runs(vs)) note(rule, vs, m, accepts_valid_date(), {date.id});
        } else if (runs(vs) && item_known(date.id)) {
            const std::int32_t value = date_value(date);
            remember_date(date.text, value);
            if (value == -1) fail_rule(rule, date.id, m);
        }
    }
    // The admission date is later than the care start date or the written date.
    void date_order(const char *rule, version_set vs, text_ref admission, text_ref care_start, text_ref written, msg_id m) {
        if constexpr (recording) {
            if (runs(vs))
                note(rule, vs, m, accepts_date_order(admission.id, care_start.id, written.id),
                     {admission.id, care_start.id, written.id});
        } else if (runs(vs) && item_known(admission.id) && item_known(care_start.id) && item_known(written.id)) {
            const std::int32_t a = checked_date_value(admission);
            if (a > checked_date_value(care_start) || a > checked_date_value(written)) fail_rule(rule, admission.id, m);
        }
    }
    // The code is not a character from lo to hi.
    void code_range(const char *rule, version_set vs, code_ref c, char lo, char hi, msg_id m) {
        if constexpr (recording) {
            if (runs(vs)) note(rule, vs, m, accepts_code_range(lo, hi), {c.id});
        } else if (runs(vs) && item_known(c.id) && (c.value < lo || c.value > hi)) {
            fail_rule(rule, c.id, m);
        }
    }
    // The code is none of the characters of allowed.
    void code_set(const char *rule, version_set vs, code_ref c, answer_set allowed, msg_id m) {
        if constexpr (recording) {
            if (runs(vs)) note(rule, vs, m, accepts_code_set(allowed.text), {c.id});
        } else if (runs(vs) && item_known(c.id) && !allowed.has(c.value)) {
            fail_rule(rule, c.id, m);
        }
    }
    // The code is not a space.
    void must_be_blank(const char *rule, version_set vs, code_ref c, msg_id m) {
        if constexpr (recording) {
            if (runs(vs)) note(rule, vs, m, accepts_blank(), {c.id});
        } else if (runs(vs) && item_known(c.id) && c.value != ' ') {
            fail_rule(rule, c.id, m);
        }
    }
    // The number is below lo or above hi (both inclusive).
    void number_range(const char *rule, version_set vs, int_ref n, std::int32_t lo, std::int32_t hi, msg_id m) {
        if constexpr (recording) {
            if (runs(vs)) note(rule, vs, m, accepts_number_range(lo, hi), {n.id});
        } else if (runs(vs) && item_known(n.id) && (n.value < lo || n.value > hi)) {
            fail_rule(rule, n.id, m);
        }
    }
    // The decimal is below lo or above hi (both inclusive, compared in tenths).
    void number_range(const char *rule, version_set vs, dec_ref d, double lo, double hi, msg_id m) {
        if constexpr (recording) {
            if (runs(vs)) note(rule, vs, m, accepts_decimal_range(lo, hi), {d.id});
        } else if (runs(vs) && item_known(d.id)) {
            const std::int32_t value = tenths(d.value);
            if (value < limit_in_tenths(lo) || value > limit_in_tenths(hi)) fail_rule(rule, d.id, m);
        }
    }
    // A result of a test not done is not exactly 0.
    void zero_if_not_done(const char *rule, version_set vs, int_ref n, msg_id m);
    void zero_if_not_done(const char *rule, version_set vs, dec_ref d, msg_id m);
    // Reported on the first value: any of the values is not 0.
    void zero_if_not_done(const char *rule, version_set vs, std::initializer_list<int_ref> values, msg_id m);
    // The date of a test not done is not exactly "00000000".
    void date_if_not_done(const char *rule, version_set vs, text_ref date, msg_id m);
    // The count of an item not marked is not 0.
    void zero_unless_marked(const char *rule, version_set vs, int_ref n, msg_id m);
    // An item of the group is '1' and none is '1' (none_must_be_0), or no item
    // is '1' and none is '0' (none_must_be_1).
    void none_of_above(const char *rule_must_be_0, const char *rule_must_be_1, version_set vs, code_ref none, std::initializer_list<code_ref> items,
                       msg_id none_must_be_0, msg_id none_must_be_1);
    // Reported on parent: none of the sites is '1'.
    void sites_required(const char *rule, version_set vs, code_ref parent, std::initializer_list<code_ref> sites, msg_id m);
    // Reported on parent: a site is not '0'.
    void sites_zero(const char *rule, version_set vs, code_ref parent, std::initializer_list<code_ref> sites, msg_id m);
    // Reported on parent: every one of the values is 0.
    void at_least_one(const char *rule, version_set vs, code_ref parent, std::initializer_list<int_ref> values, msg_id m);
    // The item is '1' and the written date's text sorts before cutoff.
    void cutoff_date(const char *rule, version_set vs, code_ref item, text_ref written, const char *cutoff, msg_id m);
    // The amount of an item not marked is not exactly 0.
    void zero_unless_marked(const char *rule, version_set vs, dec_ref d, msg_id m);
    // Reported on answer: whether any of the values is above 0 is `when`, and
    // the answer is one of the characters of `wrong`.  (A frequency that must
    // be 0 when no intensity is given, and not 0 when one is.)
    using any_above_zero = ltc::any_above_zero;
    void frequency_match(const char *rule, version_set vs, code_ref answer, std::initializer_list<int_ref> values,
                         any_above_zero when, const char *wrong, msg_id m);
    // Reported on item: a value is above 0, but it is not so that exactly one
    // value is above 0 and every other value is exactly 0.
    void only_one(const char *rule, version_set vs, code_ref item, std::initializer_list<int_ref> values, msg_id m);

    // Records a failure of rule `rule` (its id, a string literal) on item
    // `id`.  Section units call it directly for a rule that no idiom covers,
    // after testing runs() and that the rule's inputs are known(), with the
    // rule's id and what the rule accepts (plain Korean, UTF-8) for the
    // catalogue.  In the recording mode it records the rule instead; write
    // the value test after the call's own condition then, as in
    //     if (v.runs(vs) && v.known(x) && (v.recording || wrong)) v.fail(...)
    void fail(const char *rule, field_id id, msg_id m, const char *accepts_utf8) {
        if constexpr (recording)
            note(rule, version_, m, accepts_utf8, {id});
        else
            fail_rule(rule, id, m);
    }

    // The rule applies to this record.
    bool runs(version_set vs) const {
        if constexpr (Version != 0)
            return (vs & Version) != 0;
        else
            return (vs & version_) != 0;
    }

private:
    // The item has not failed.  The stopping mode takes every item as known:
    // its outcome is its first failure, and whatever the rules after it find
    // is not kept (fail_rule).
    bool item_known([[maybe_unused]] field_id id) const {
        if constexpr (collecting)
            return !failed_items_[static_cast<std::size_t>(id)];
        else
            return true;
    }
    // The text is exactly n digits.
    static bool exactly_digits(text_ref t, int n) {
        if constexpr (words_hold_text_in_order) {
            // A field of n characters and its NUL, 8 to 16 of them: two words.
            if (t.size == n + 1 && n >= 8 && n <= 16)
                return t.text[n] == '\0' && all_digits(load_word(t.text)) && all_digits(load_word(t.text + n - 8));
        }
        return static_cast<int>(std::strlen(t.text)) == n && check_numeric(t.text) > 0;
    }
    // The value of a date item under this run's time zone setting.
    std::int32_t date_value(text_ref date) const {
        return date.size == 9 ? field_date_value(dates_, date.text) : run_date_value(dates_, date.text);
    }
    // The values of the first dates valid_date looked up, for date_order,
    // which compares dates that were checked just before it.
    void remember_date(const char *text, std::int32_t value) {
        if (remembered_dates_ < std::size(date_texts_)) {
            date_texts_[remembered_dates_] = text;
            date_values_[remembered_dates_++] = value;
        }
    }
    std::int32_t checked_date_value(text_ref date) const {
        for (unsigned k = 0; k < remembered_dates_; ++k)
            if (date_texts_[k] == date.text) return date_values_[k];
        return date_value(date);
    }
    static bool detail_one_of(char c, const char *set) {
        for (; *set != '\0'; ++set)
            if (*set == c) return true;
        return false;
    }
    // Every item of a rule's group is known.
    template <class Ref>
    bool all_items_known(std::initializer_list<Ref> items) const {
        for (const Ref &item : items)
            if (!item_known(item.id)) return false;
        return true;
    }
    // Out of the way of the rules' code: few lines fail.
    [[gnu::cold]] void fail_rule(const char *rule, field_id id, msg_id m);

    // ---- The recording mode ----
    bool ask(const call_site &where, condition_kind kind, field_id a, field_id b, char answer) const {
        const char answers[2] = {answer, '\0'};
        return recorder_->condition(where, kind, a, b, answers);
    }
    void note(const char *rule, version_set vs, msg_id m, std::string accepts, std::vector<field_id> items) {
        recorder_->rule(rule, vs, m, std::move(accepts), std::move(items));
    }
    // The reported item, then the group's.
    template <class Ref>
    static std::vector<field_id> items_of(field_id first, std::initializer_list<Ref> group) {
        std::vector<field_id> items{first};
        for (const Ref &item : group) items.push_back(item.id);
        return items;
    }

    char *error_text_;
    date_zone dates_;
    const char *date_texts_[3];
    std::int32_t date_values_[3];
    unsigned remembered_dates_ = 0;
    finding_list *all_;
    version_set version_;
    int failures_ = 0;
    finding first_{};
    std::bitset<field_count> failed_items_{};
    rule_recorder *recorder_ = nullptr;  // the recording mode's
};

// ---- The idioms that take a group of items ---------------------------------
//
// Defined here so that a rule's group is only built when the rule runs.  A
// loop over a group is unrolled whole (LTC_EVERY_ITEM), so that each item is
// read where the record holds it, and the group is never built in memory.

#if defined(__GNUC__)
#define LTC_EVERY_ITEM _Pragma("GCC unroll 32")
#else
#define LTC_EVERY_ITEM
#endif

namespace detail {
// c is one of the characters of set (never the NUL that ends it).
inline bool one_of(char c, const char *set) {
    for (; *set != '\0'; ++set)
        if (*set == c) return true;
    return false;
}
} // namespace detail

template <run_mode Mode, version_set Version>
inline void validator<Mode, Version>::none_of_above(const char *rule_must_be_0, const char *rule_must_be_1,
                                                    version_set vs, code_ref none,
                                                    std::initializer_list<code_ref> items, msg_id none_must_be_0,
                                                    msg_id none_must_be_1) {
    if constexpr (recording) {
        if (!runs(vs)) return;
        note(rule_must_be_0, vs, none_must_be_0, accepts_none_of_above(true), items_of(none.id, items));
        note(rule_must_be_1, vs, none_must_be_1, accepts_none_of_above(false), items_of(none.id, items));
        return;
    }
    if (!runs(vs) || !item_known(none.id)) return;
    if constexpr (collecting)  // an item that failed decides nothing
        if (!all_items_known(items)) return;
    // Only an answer of 1 or 0 can fail, and the items are looked at up to
    // the first one marked.
    if (none.value == '1') {
        LTC_EVERY_ITEM
        for (const code_ref &item : items)
            if (item.value == '1') return fail_rule(rule_must_be_0, none.id, none_must_be_0);
    } else if (none.value == '0') {
        LTC_EVERY_ITEM
        for (const code_ref &item : items)
            if (item.value == '1') return;
        fail_rule(rule_must_be_1, none.id, none_must_be_1);
    }
}

template <run_mode Mode, version_set Version>
inline void validator<Mode, Version>::sites_required(const char *rule, version_set vs, code_ref parent,
                                                     std::initializer_list<code_ref> sites, msg_id m) {
    if constexpr (recording) {
        if (runs(vs)) note(rule, vs, m, accepts_sites(true), items_of(parent.id, sites));
        return;
    }
    if (!runs(vs) || !item_known(parent.id) || !all_items_known(sites)) return;
    LTC_EVERY_ITEM
    for (const code_ref &site : sites)
        if (site.value == '1') return;
    fail_rule(rule, parent.id, m);
}

template <run_mode Mode, version_set Version>
inline void validator<Mode, Version>::sites_zero(const char *rule, version_set vs, code_ref parent,
                                                 std::initializer_list<code_ref> sites, msg_id m) {
    if constexpr (recording) {
        if (runs(vs)) note(rule, vs, m, accepts_sites(false), items_of(parent.id, sites));
        return;
    }
    if (!runs(vs) || !item_known(parent.id) || !all_items_known(sites)) return;
    LTC_EVERY_ITEM
    for (const code_ref &site : sites) {
        if (site.value != '0') {
            fail_rule(rule, parent.id, m);
            return;
        }
    }
}

template <run_mode Mode, version_set Version>
inline void validator<Mode, Version>::at_least_one(const char *rule, version_set vs, code_ref parent,
                                                   std::initializer_list<int_ref> values, msg_id m) {
    if constexpr (recording) {
        if (runs(vs)) note(rule, vs, m, accepts_at_least_one(), items_of(parent.id, values));
        return;
    }
    if (!runs(vs) || !item_known(parent.id) || !all_items_known(values)) return;
    LTC_EVERY_ITEM
    for (const int_ref &n : values)
        if (n.value != 0) return;
    fail_rule(rule, parent.id, m);
}

template <run_mode Mode, version_set Version>
inline void validator<Mode, Version>::frequency_match(const char *rule, version_set vs, code_ref answer,
                                                      std::initializer_list<int_ref> values, any_above_zero when,
                                                      const char *wrong, msg_id m) {
    if constexpr (recording) {
        if (runs(vs))
            note(rule, vs, m, accepts_frequency(static_cast<bool>(when), wrong), items_of(answer.id, values));
        return;
    }
    if (!runs(vs) || !item_known(answer.id)) return;
    bool given = false;
    LTC_EVERY_ITEM
    for (const int_ref &n : values) {
        if (!item_known(n.id)) return;
        if (n.value > 0) given = true;
    }
    if (given != static_cast<bool>(when)) return;
    if (detail::one_of(answer.value, wrong)) fail_rule(rule, answer.id, m);
}

template <run_mode Mode, version_set Version>
inline void validator<Mode, Version>::only_one(const char *rule, version_set vs, code_ref item,
                                               std::initializer_list<int_ref> values, msg_id m) {
    if constexpr (recording) {
        if (runs(vs)) note(rule, vs, m, accepts_only_one(), items_of(item.id, values));
        return;
    }
    if (!runs(vs) || !item_known(item.id)) return;
    int above = 0, zero = 0;
    LTC_EVERY_ITEM
    for (const int_ref &n : values) {
        if (!item_known(n.id)) return;
        if (n.value > 0) ++above;
        if (n.value == 0) ++zero;
    }
    if (above == 0) return;
    if (above != 1 || zero != static_cast<int>(values.size()) - 1) fail_rule(rule, item.id, m);
}

template <version_set Version>
using stopping_validator = validator<run_mode::stop_at_first, Version>;
using collecting_validator = validator<run_mode::collect_all>;
using recording_validator = validator<run_mode::record_rules>;

// The section units, in the order of the form; each is built for the
// collecting validator, the recording one and the stopping validator of every
// version (a row of form_versions.def each).
template <class V> void check_sections_a_to_c(V &v);
template <class V> void check_sections_d_to_f(V &v);
template <class V> void check_sections_g_and_h(V &v);
template <class V> void check_sections_i_to_k(V &v);

// Runs every rule on the record.  Returns 1 when all pass; -1 with the first
// failing rule's message at the start of error_text otherwise.  With `all`,
// every failing rule is recorded there as well.  `first`, when given,
// receives the first failure.
int validate_record(assessment_record &record, char *error_text, finding *first = nullptr,
                    finding_list *all = nullptr);

} // namespace ltc
