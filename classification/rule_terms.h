// Conditions as data.  A condition is a small tree of terms over the record's
// fields and the run's indicators, laid out flat in one array, each node
// before its children.  One interpreter (holds) runs it for every record and
// one function (describe_condition) turns the very same terms into Korean for
// the rule catalogue, so the two cannot drift apart.
//
// The trees are built at compile time by the helpers below (all, any, is,
// at_least ...), e.g.
//
//   all(adl_at_least(18), ref(qualifying_diagnosis_rs1))
//
// and evaluated without allocating.
#pragma once

#include "assessment_record.h"
#include "classification_state.h"
#include "form_versions.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace ltc {

enum class term_kind : std::uint8_t {
    all,            // every child holds
    any,            // at least one child holds
    code_in,        // the field's answer is one of codes
    number_in,      // the number (source) lies in [low, high]
    number_out,     // the number (source) lies outside [low, high]
    condition,      // the named condition ref holds
    category_met,   // category low was met (its flag is stored already)
    category_unmet, // category low was not met
    version_in,     // the record's form version is in versions
};

// Where a number term reads its number.
enum class number_source : std::uint8_t {
    integer_field,        // an integer field of the record
    tenths_field,         // a decimal field, in tenths (90.0 -> 900)
    adl_score,            // the indicators of the run
    ulcer_total,
    skin_care_count,
    tube_feeding,
    parenteral_nutrition,
    category1_criteria,   // category 1's criteria that hold (its tier)
};

struct named_condition;

struct term {
    term_kind kind = term_kind::all;
    number_source source = number_source::integer_field;
    std::uint16_t count = 0;   // all, any: the children
    std::uint16_t size = 1;    // nodes of this subtree, itself included
    field_id field = field_id::count;
    std::uint16_t offset = 0;  // the field's byte offset in assessment_record
    std::int32_t low = 0, high = 0;
    version_set versions = 0;
    char codes[6] = {};                      // code_in: the answers that hold
    const named_condition *ref = nullptr;    // condition
};

// A condition that rules share under a name, e.g. the qualifying diagnoses.
struct named_condition {
    const char *id;           // its catalogue id, "ind:diagnosis-rs1"
    const char *phrase_utf8;  // how a rule's condition names it, "인정 진단이 있음"
    const term *when;
};

// ---- Evaluation -------------------------------------------------------------

bool holds(const term *t, const assessment_record &r, const classification_state &s);
// The number of children of an all/any node that hold.
std::int32_t count_holding(const term *t, const assessment_record &r, const classification_state &s);

// ---- Text -------------------------------------------------------------------

// The condition in plain Korean, the items named by their form labels.
std::string describe_condition(const term *t);
// The children of an all/any node, counted: "다음 중 맞는 것의 수: ...".
std::string describe_counted(const term *t);
// The record fields the condition reads, the named conditions' included, in
// order of first use, each once.
void collect_fields(const term *t, std::vector<field_id> &out);

// ---- Building ---------------------------------------------------------------

template <std::size_t N>
struct condition_terms {
    static constexpr std::size_t n = N;
    std::array<term, N> t{};
    constexpr const term *data() const { return t.data(); }
};

namespace build {

constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();

constexpr condition_terms<1> leaf(term t) {
    t.size = 1;
    return {{t}};
}

template <class... P>
constexpr auto join(term_kind kind, const P &...parts) {
    constexpr std::size_t n = 1 + (std::remove_cvref_t<P>::n + ...);
    condition_terms<n> c{};
    c.t[0].kind = kind;
    c.t[0].count = static_cast<std::uint16_t>(sizeof...(parts));
    c.t[0].size = static_cast<std::uint16_t>(n);
    std::size_t at = 1;
    auto append = [&](const auto &part) {
        for (std::size_t i = 0; i < part.n; ++i) c.t[at + i] = part.t[i];
        at += part.n;
    };
    (append(parts), ...);
    return c;
}

template <class... P> constexpr auto all(const P &...parts) { return join(term_kind::all, parts...); }
template <class... P> constexpr auto any(const P &...parts) { return join(term_kind::any, parts...); }

constexpr std::uint16_t offset_of(field_id f) { return field_table[static_cast<std::size_t>(f)].offset; }

// Not constexpr: a term over a field of the wrong kind fails to compile.
void field_of_another_kind();
constexpr void expect_kind(field_id f, field_kind kind) {
    if (field_table[static_cast<std::size_t>(f)].kind != kind) field_of_another_kind();
}

// The field's answer is one of codes ("1"; "23": 2 or 3).
constexpr condition_terms<1> is(field_id f, const char *codes) {
    expect_kind(f, field_kind::code);
    term t;
    t.kind = term_kind::code_in;
    t.field = f;
    t.offset = offset_of(f);
    for (std::size_t i = 0; codes[i] != '\0'; ++i) {
        if (i + 1 >= sizeof t.codes) field_of_another_kind();
        t.codes[i] = codes[i];
    }
    return leaf(t);
}
template <class... F> constexpr auto any_is(const char *codes, F... fields) { return any(is(fields, codes)...); }
template <class... F> constexpr auto all_are(const char *codes, F... fields) { return all(is(fields, codes)...); }
template <class... F> constexpr auto any_yes(F... fields) { return any_is("1", fields...); }
constexpr condition_terms<1> yes(field_id f) { return is(f, "1"); }

constexpr condition_terms<1> number(term_kind kind, number_source source, std::int32_t low, std::int32_t high,
                                    field_id f = field_id::count) {
    term t;
    t.kind = kind;
    t.source = source;
    t.low = low;
    t.high = high;
    t.field = f;
    if (f != field_id::count) {
        expect_kind(f, source == number_source::tenths_field ? field_kind::decimal : field_kind::integer);
        t.offset = offset_of(f);
    }
    return leaf(t);
}
constexpr auto field_at_least(field_id f, std::int32_t n) {
    return number(term_kind::number_in, number_source::integer_field, n, highest, f);
}
constexpr auto field_between(field_id f, std::int32_t a, std::int32_t b) {
    return number(term_kind::number_in, number_source::integer_field, a, b, f);
}
constexpr auto field_equals(field_id f, std::int32_t n) { return field_between(f, n, n); }
constexpr auto tenths_at_most(field_id f, std::int32_t n) {
    return number(term_kind::number_in, number_source::tenths_field, lowest, n, f);
}
constexpr auto indicator_at_least(number_source s, std::int32_t n) { return number(term_kind::number_in, s, n, highest); }
constexpr auto adl_at_least(std::int32_t n) { return indicator_at_least(number_source::adl_score, n); }
constexpr auto adl_at_most(std::int32_t n) { return number(term_kind::number_in, number_source::adl_score, lowest, n); }
constexpr auto adl_between(std::int32_t a, std::int32_t b) {
    return number(term_kind::number_in, number_source::adl_score, a, b);
}
constexpr auto adl_outside(std::int32_t a, std::int32_t b) {
    return number(term_kind::number_out, number_source::adl_score, a, b);
}
constexpr auto indicator_met(number_source s) { return number(term_kind::number_in, s, 1, 1); }

constexpr condition_terms<1> ref(const named_condition &c) {
    term t;
    t.kind = term_kind::condition;
    t.ref = &c;
    return leaf(t);
}
constexpr condition_terms<1> category(term_kind met_or_unmet, int category) {
    term t;
    t.kind = met_or_unmet;
    t.low = category;
    return leaf(t);
}
constexpr auto category_met(int c) { return category(term_kind::category_met, c); }
constexpr auto category_unmet(int c) { return category(term_kind::category_unmet, c); }
constexpr condition_terms<1> version_in(version_set versions) {
    term t;
    t.kind = term_kind::version_in;
    t.versions = versions;
    return leaf(t);
}

// The terms of a condition kept for the program's life, so that a rule row
// can point at them: when<all(...)> is its first node.
template <condition_terms c>
inline constexpr auto stored_terms = c;
template <condition_terms c>
inline constexpr const term *when = stored_terms<c>.data();

} // namespace build

} // namespace ltc
