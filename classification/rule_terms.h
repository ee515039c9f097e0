// Conditions as data.  A condition is a small tree of terms over the record's
// fields and the run's indicators, laid out flat in one array, each node
// before its children.  The trees are built at compile time by the helpers
// below (all, any, is, at_least ...), e.g.
//
//   when<all(adl_at_least(18), ref(qualifying_diagnosis_rs1))>
//
// and the very same terms are
//   - run for every record by the evaluator that the compiler instantiates
//     from them (compiled_condition below: the interpreter unrolled at compile
//     time, as fast as the expression written out by hand);
//   - run by the interpreter holds, which reads them at run time (the tests
//     check that both agree);
//   - turned into Korean by describe_condition, for the rule catalogue;
// so the rule and its description cannot drift apart.  Nothing allocates
// but the description.
#pragma once

#include "assessment_record.h"
#include "classification_state.h"
#include "form_versions.h"
#include "text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
struct term;

// A condition: its terms, and the evaluator compiled from them.
using condition_test = bool (*)(const assessment_record &, const classification_state &);
struct term_condition {
    const term *terms;
    condition_test test;
};
// Terms whose root's children are counted, not combined.
using condition_count = std::int32_t (*)(const assessment_record &, const classification_state &);
struct counted_condition {
    const term *terms;
    condition_count count;
};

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
    std::uint16_t answer_bits = 0;           // code_in: bit d for the answer '0' + d
    const named_condition *ref = nullptr;    // condition
};

// A condition that rules share under a name, e.g. the qualifying diagnoses.
struct named_condition {
    const char *id;           // its catalogue id, "ind:diagnosis-rs1"
    const char *phrase_utf8;  // how a rule's condition names it, "인정 진단이 있음"
    term_condition when;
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
        if (i + 1 >= sizeof t.codes || codes[i] < '0' || codes[i] > '9') field_of_another_kind();
        t.codes[i] = codes[i];
        t.answer_bits = static_cast<std::uint16_t>(t.answer_bits | 1u << (codes[i] - '0'));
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

} // namespace build

// ---- The evaluator compiled from the terms -----------------------------------------

namespace compiled {

inline const char *bytes(const assessment_record &r, std::uint16_t offset) {
    return reinterpret_cast<const char *>(&r) + offset;
}

template <number_source source>
inline std::int32_t number(const assessment_record &r, const classification_state &s, std::uint16_t offset) {
    if constexpr (source == number_source::integer_field) {
        std::int32_t v;
        std::memcpy(&v, bytes(r, offset), sizeof v);
        return v;
    } else if constexpr (source == number_source::tenths_field) {
        float v;
        std::memcpy(&v, bytes(r, offset), sizeof v);
        return tenths(v);
    } else if constexpr (source == number_source::adl_score) {
        return s.adl_score;
    } else if constexpr (source == number_source::ulcer_total) {
        return s.ulcer_total;
    } else if constexpr (source == number_source::skin_care_count) {
        return s.skin_care_count;
    } else if constexpr (source == number_source::tube_feeding) {
        return s.tube_feeding_indicator;
    } else if constexpr (source == number_source::parenteral_nutrition) {
        return s.parenteral_nutrition_indicator;
    } else {
        return s.category1_tier_count;
    }
}

template <std::int32_t category>
inline std::int32_t category_flag(const classification_state &s) {
    static_assert(category >= 1 && category <= 6);
    if constexpr (category == 1) return s.category1_met;
    else if constexpr (category == 2) return s.category2_met;
    else if constexpr (category == 3) return s.category3_met;
    else if constexpr (category == 4) return s.category4_met;
    else if constexpr (category == 5) return s.category5_met;
    else return s.category6_met;
}

template <condition_terms c, std::size_t at, std::size_t left, bool all>
inline bool children(const assessment_record &r, const classification_state &s);

// Node i of the terms c.
template <condition_terms c, std::size_t i>
inline bool node(const assessment_record &r, const classification_state &s) {
    constexpr term t = c.t[i];
    if constexpr (t.kind == term_kind::all || t.kind == term_kind::any) {
        return children<c, i + 1, t.count, t.kind == term_kind::all>(r, s);
    } else if constexpr (t.kind == term_kind::code_in) {
        const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*bytes(r, t.offset))) - '0';
        return digit < 10 && (t.answer_bits >> digit & 1u) != 0;
    } else if constexpr (t.kind == term_kind::number_in) {
        const std::int32_t v = number<t.source>(r, s, t.offset);
        return v >= t.low && v <= t.high;
    } else if constexpr (t.kind == term_kind::number_out) {
        const std::int32_t v = number<t.source>(r, s, t.offset);
        return v < t.low || v > t.high;
    } else if constexpr (t.kind == term_kind::condition) {
        return t.ref->when.test(r, s);
    } else if constexpr (t.kind == term_kind::category_met) {
        return category_flag<t.low>(s) == 1;
    } else if constexpr (t.kind == term_kind::category_unmet) {
        return category_flag<t.low>(s) != 1;
    } else {
        return (version_of(r.form_version) & t.versions) != 0;
    }
}

// The `left` children from node `at` on, and-ed (all) or or-ed.
template <condition_terms c, std::size_t at, std::size_t left, bool all>
inline bool children(const assessment_record &r, const classification_state &s) {
    if constexpr (left == 0) {
        return all;
    } else {
        if (node<c, at>(r, s) != all) return !all;
        return children<c, at + c.t[at].size, left - 1, all>(r, s);
    }
}

template <condition_terms c, std::size_t at, std::size_t left>
inline std::int32_t count(const assessment_record &r, const classification_state &s) {
    if constexpr (left == 0) {
        return 0;
    } else {
        return (node<c, at>(r, s) ? 1 : 0) + count<c, at + c.t[at].size, left - 1>(r, s);
    }
}

template <condition_terms c>
bool test(const assessment_record &r, const classification_state &s) {
    return node<c, 0>(r, s);
}

template <condition_terms c>
std::int32_t count_root(const assessment_record &r, const classification_state &s) {
    return count<c, 1, c.t[0].count>(r, s);
}

} // namespace compiled

namespace build {

// The terms of a condition kept for the program's life, so that a rule row
// can point at them, with their compiled evaluator.
template <condition_terms c>
inline constexpr auto stored_terms = c;
template <condition_terms c>
inline constexpr term_condition when = {stored_terms<c>.data(), &compiled::test<c>};
// The children of the root counted: counted<any(...)>.
template <condition_terms c>
inline constexpr counted_condition counted = {stored_terms<c>.data(), &compiled::count_root<c>};

} // namespace build

} // namespace ltc
