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
// its message and every later rule is skipped.  In the collecting mode every
// failing rule is recorded and the run goes on; a rule whose inputs include an
// item that has already failed, or whose condition reads such an item, is
// skipped, so each mistake is reported once and nothing that follows from it.
#pragma once

#include "assessment_record.h"
#include "finding.h"
#include "form_versions.h"
#include "text.h"

#include <bitset>
#include <cstdint>
#include <initializer_list>

namespace ltc {

// ---- Form versions --------------------------------------------------------

// Each version's bit (v089 .. v013, v_unversioned) and version_of come from
// form_versions.def; these are the sets the rules name.
constexpr version_set v_old = v089 | v010;
constexpr version_set v_current = v090 | v011 | v091 | v012 | v092 | v013;
constexpr version_set v_all = v_old | v_current | v_unversioned;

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
};

inline code_ref field_ref(char &value, field_id id) { return {value, id}; }
inline int_ref field_ref(std::int32_t &value, field_id id) { return {value, id}; }
inline dec_ref field_ref(float &value, field_id id) { return {value, id}; }
template <std::size_t N>
text_ref field_ref(char (&text)[N], field_id id) { return {text, id}; }

#define F(name) ::ltc::field_ref(r.name, ::ltc::field_id::name)

// ---- The runner -----------------------------------------------------------

// The date values of one time zone setting (see begin_date_checks below): a
// plain value that holds no resource.
struct zone_table;
struct date_zone {
    zone_table *table;         // nullptr: every date goes to the C library
    std::uint64_t generation;  // the setting the table held when it was looked up
};

// Room for every finding of one line in the collecting mode.
struct finding_list {
    finding *items = nullptr;
    int capacity = 0;
    int count = 0;
    bool more = false;  // there were more findings than fit
};

// Whether a frequency's intensities are given (see frequency_match).
enum class any_above_zero : bool { no = false, yes = true };

// A validation run in one of the two modes.  The mode is part of the type, so
// that the stopping mode, the one every grouping call uses, tests nothing for
// the collecting one: an item is known there until the first failure.
enum class run_mode : bool { stop_at_first, collect_all };

// `Version` is 0 for a validator that tests the record's version at every
// rule, or one version's bit for a validator built for that version alone:
// every rule's version test is then decided when the library is built, and
// the rules of other layouts are left out of its code.
template <run_mode Mode, version_set Version = 0>
class validator {
public:
    static constexpr bool collecting = Mode == run_mode::collect_all;

    // all must be given (and only be given) in the collecting mode.
    validator(assessment_record &record, char *error_text, finding_list *all);

    assessment_record &record;

    // True once a rule has failed in the stopping mode: nothing more runs.
    bool stopped() const { return stopped_; }
    bool failed() const { return failures_ > 0; }
    const finding &first_failure() const { return first_; }

    // Conditions on earlier answers.  False when the item itself has failed,
    // so that nothing is judged on a wrong answer.
    bool is(code_ref c, char answer) const { return known(c.id) && c.value == answer; }
    bool is_not(code_ref c, char answer) const { return known(c.id) && c.value != answer; }
    bool is_one_of(code_ref c, const char *answers) const;
    bool known(field_id id) const {
        if constexpr (collecting)
            return !failed_items_[static_cast<std::size_t>(id)];
        else
            return !stopped_;
    }

    // ---- Check idioms: each fails when what its comment says holds. ----

    // The text is not exactly n digits.
    void digit_count(version_set vs, text_ref t, int n, msg m);
    // After removing its spaces in place, the name is empty or longer than limit bytes.
    void name_length(version_set vs, text_ref name, int limit, msg m);
    // After removing its spaces in place, nothing of the name is left.
    void name_present(version_set vs, text_ref name, msg m);
    // The date text is not a valid date (form_date_value gives -1).
    void valid_date(version_set vs, text_ref date, msg m);
    // The admission date is later than the care start date or the written date.
    void date_order(version_set vs, text_ref admission, text_ref care_start, text_ref written, msg m);
    // The code is not a character from lo to hi.
    void code_range(version_set vs, code_ref c, char lo, char hi, msg m) {
        if (runs(vs) && known(c.id) && (c.value < lo || c.value > hi)) fail(c.id, m);
    }
    // The code is none of the characters of allowed.
    void code_set(version_set vs, code_ref c, const char *allowed, msg m);
    // The code is not a space.
    void must_be_blank(version_set vs, code_ref c, msg m) {
        if (runs(vs) && known(c.id) && c.value != ' ') fail(c.id, m);
    }
    // The number is below lo or above hi (both inclusive).
    void number_range(version_set vs, int_ref n, std::int32_t lo, std::int32_t hi, msg m) {
        if (runs(vs) && known(n.id) && (n.value < lo || n.value > hi)) fail(n.id, m);
    }
    // The decimal is below lo or above hi (both inclusive, compared in tenths).
    void number_range(version_set vs, dec_ref d, double lo, double hi, msg m);
    // A result of a test not done is not exactly 0.
    void zero_if_not_done(version_set vs, int_ref n, msg m);
    void zero_if_not_done(version_set vs, dec_ref d, msg m);
    // Reported on the first value: any of the values is not 0.
    void zero_if_not_done(version_set vs, std::initializer_list<int_ref> values, msg m);
    // The date of a test not done is not exactly "00000000".
    void date_if_not_done(version_set vs, text_ref date, msg m);
    // The count of an item not marked is not 0.
    void zero_unless_marked(version_set vs, int_ref n, msg m);
    // An item of the group is '1' and none is '1' (none_must_be_0), or no item
    // is '1' and none is '0' (none_must_be_1).
    void none_of_above(version_set vs, code_ref none, std::initializer_list<code_ref> items,
                       msg none_must_be_0, msg none_must_be_1);
    // Reported on parent: none of the sites is '1'.
    void sites_required(version_set vs, code_ref parent, std::initializer_list<code_ref> sites, msg m);
    // Reported on parent: a site is not '0'.
    void sites_zero(version_set vs, code_ref parent, std::initializer_list<code_ref> sites, msg m);
    // Reported on parent: every one of the values is 0.
    void at_least_one(version_set vs, code_ref parent, std::initializer_list<int_ref> values, msg m);
    // The item is '1' and the written date's text sorts before cutoff.
    void cutoff_date(version_set vs, code_ref item, text_ref written, const char *cutoff, msg m);
    // The amount of an item not marked is not exactly 0.
    void zero_unless_marked(version_set vs, dec_ref d, msg m);
    // Reported on answer: whether any of the values is above 0 is `when`, and
    // the answer is one of the characters of `wrong`.  (A frequency that must
    // be 0 when no intensity is given, and not 0 when one is.)
    using any_above_zero = ltc::any_above_zero;
    void frequency_match(version_set vs, code_ref answer, std::initializer_list<int_ref> values,
                         any_above_zero when, const char *wrong, msg m);
    // Reported on item: a value is above 0, but it is not so that exactly one
    // value is above 0 and every other value is exactly 0.
    void only_one(version_set vs, code_ref item, std::initializer_list<int_ref> values, msg m);

    // Records a failure of a rule on item `id`.  Section units call it
    // directly for a rule that no idiom covers, after testing runs() and that
    // the rule's inputs are known().
    void fail(field_id id, msg m);

    // The rule applies to this record and may run.
    bool runs(version_set vs) const {
        if constexpr (Version != 0)
            return !stopped_ && (vs & Version) != 0;
        else
            return !stopped_ && (vs & version_) != 0;
    }

private:
    bool all_known(std::initializer_list<field_id> ids) const;
    // Every item of a rule's group is known.
    template <class Ref>
    bool all_items_known(std::initializer_list<Ref> items) const {
        for (const Ref &item : items)
            if (!known(item.id)) return false;
        return true;
    }

    char *error_text_;
    date_zone dates_;
    finding_list *all_;
    version_set version_;
    bool stopped_ = false;
    int failures_ = 0;
    finding first_{};
    std::bitset<field_count> failed_items_{};
};

// The value of a date text: seconds from 1970-01-01 00:00 UTC to local
// midnight of that day, or -1 when the text is not a valid date.
std::int32_t form_date_value(const char *date_text);

// The values of one time zone setting, as a validation run uses them:
// begin_date_checks looks at the time zone setting once, at the start of the
// run; run_date_value then gives form_date_value's value under that setting
// without looking again for every date.
date_zone begin_date_checks();
std::int32_t run_date_value(const date_zone &zone, const char *date_text);

// ---- The idioms that take a group of items ---------------------------------
//
// Defined here so that a rule's group is only built when the rule runs.

namespace detail {
// c is one of the characters of set (never the NUL that ends it).
inline bool one_of(char c, const char *set) {
    for (; *set != '\0'; ++set)
        if (*set == c) return true;
    return false;
}
} // namespace detail

template <run_mode Mode, version_set Version>
inline void validator<Mode, Version>::none_of_above(version_set vs, code_ref none, std::initializer_list<code_ref> items,
                              msg none_must_be_0, msg none_must_be_1) {
    if (!runs(vs) || !known(none.id)) return;
    if constexpr (collecting)  // an item that failed decides nothing
        if (!all_items_known(items)) return;
    bool marked = false;
    for (const code_ref &item : items) marked |= item.value == '1';
    if (marked && none.value == '1')
        fail(none.id, none_must_be_0);
    else if (!marked && none.value == '0')
        fail(none.id, none_must_be_1);
}

template <run_mode Mode, version_set Version>
inline void validator<Mode, Version>::sites_required(version_set vs, code_ref parent, std::initializer_list<code_ref> sites,
                                            msg m) {
    if (!runs(vs) || !known(parent.id) || !all_items_known(sites)) return;
    for (const code_ref &site : sites)
        if (site.value == '1') return;
    fail(parent.id, m);
}

template <run_mode Mode, version_set Version>
inline void validator<Mode, Version>::sites_zero(version_set vs, code_ref parent, std::initializer_list<code_ref> sites, msg m) {
    if (!runs(vs) || !known(parent.id) || !all_items_known(sites)) return;
    for (const code_ref &site : sites) {
        if (site.value != '0') {
            fail(parent.id, m);
            return;
        }
    }
}

template <run_mode Mode, version_set Version>
inline void validator<Mode, Version>::at_least_one(version_set vs, code_ref parent, std::initializer_list<int_ref> values,
                                          msg m) {
    if (!runs(vs) || !known(parent.id) || !all_items_known(values)) return;
    for (const int_ref &n : values)
        if (n.value != 0) return;
    fail(parent.id, m);
}

template <run_mode Mode, version_set Version>
inline void validator<Mode, Version>::frequency_match(version_set vs, code_ref answer, std::initializer_list<int_ref> values,
                                any_above_zero when, const char *wrong, msg m) {
    if (!runs(vs) || !known(answer.id)) return;
    bool given = false;
    for (const int_ref &n : values) {
        if (!known(n.id)) return;
        if (n.value > 0) given = true;
    }
    if (given != static_cast<bool>(when)) return;
    if (detail::one_of(answer.value, wrong)) fail(answer.id, m);
}

template <run_mode Mode, version_set Version>
inline void validator<Mode, Version>::only_one(version_set vs, code_ref item, std::initializer_list<int_ref> values, msg m) {
    if (!runs(vs) || !known(item.id)) return;
    int above = 0, zero = 0;
    for (const int_ref &n : values) {
        if (!known(n.id)) return;
        if (n.value > 0) ++above;
        if (n.value == 0) ++zero;
    }
    if (above == 0) return;
    if (above != 1 || zero != static_cast<int>(values.size()) - 1) fail(item.id, m);
}

template <run_mode Mode, version_set Version>
inline void validator<Mode, Version>::code_set(version_set vs, code_ref c, const char *allowed, msg m) {
    if (!runs(vs) || !known(c.id)) return;
    if (!detail::one_of(c.value, allowed)) fail(c.id, m);
}

template <version_set Version>
using stopping_validator = validator<run_mode::stop_at_first, Version>;
using collecting_validator = validator<run_mode::collect_all>;

// The section units, in the order of the form; each is built for the
// collecting validator and for the stopping validator of every version (a
// row of form_versions.def each).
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
