// The interpreter of condition terms and their Korean text.
#include "rule_terms.h"

#include "labels.h"
#include "rule_tables.h"
#include "text.h"

#include <algorithm>
#include <cstring>

namespace ltc {

namespace {

// Each term carries a byte offset into the record; the field is read as raw bytes at that offset.
const char *field_bytes(const assessment_record &r, const term *t) {
    return reinterpret_cast<const char *>(&r) + t->offset;
}

// Field sources read the record, and the others read indicators already stored in the state, so a
// term over an indicator is only meaningful once classify_record has stored it. A source outside
// the switch yields 0.
std::int32_t number_of(const term *t, const assessment_record &r, const classification_state &s) {
    switch (t->source) {
    case number_source::integer_field: {
        std::int32_t v;
        // memcpy reads the int at any offset without alignment or aliasing trouble.
        std::memcpy(&v, field_bytes(r, t), sizeof v);
        return v;
    }
    case number_source::tenths_field: {
        float v;
        std::memcpy(&v, field_bytes(r, t), sizeof v);
        return tenths(v);
    }
    case number_source::adl_score: return s.adl_score;
    case number_source::ulcer_total: return s.ulcer_total;
    case number_source::skin_care_count: return s.skin_care_count;
    case number_source::tube_feeding: return s.tube_feeding_indicator;
    case number_source::parenteral_nutrition: return s.parenteral_nutrition_indicator;
    case number_source::category1_criteria: return s.category1_tier_count;
    }
    return 0;
}

// Only categories 1..6 have a flag; any other number gives nullptr, which makes both category_met
// and category_unmet false.
const std::int32_t *category_flag(const classification_state &s, std::int32_t category) {
    switch (category) {
    case 1: return &s.category1_met;
    case 2: return &s.category2_met;
    case 3: return &s.category3_met;
    case 4: return &s.category4_met;
    case 5: return &s.category5_met;
    case 6: return &s.category6_met;
    default: return nullptr;
    }
}

} // namespace

namespace {

// An answer test, the most common node: checked in place by the loops below.
inline bool answer_holds(const term *t, const assessment_record &r) {
    // The subtraction is unsigned, so a byte below '0' wraps to a huge value and one comparison
    // rejects every non-digit. Bit d of answer_bits allows digit d: answer '4' passes only when
    // bit 4 is set.
    const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*field_bytes(r, t))) - '0';
    return digit < 10 && (t->answer_bits >> digit & 1u) != 0;
}

// Answer tests are checked inline, skipping the switch in holds.
inline bool child_holds(const term *t, const assessment_record &r, const classification_state &s) {
    return t->kind == term_kind::code_in ? answer_holds(t, r) : holds(t, r, s);
}

} // namespace

// Terms are stored flat: a node's first child is at t + 1, and each next sibling is size nodes
// further on, size counting a node and all its descendants. For an all with two leaf children, the
// children are at t + 1 and t + 2.
bool holds(const term *t, const assessment_record &r, const classification_state &s) {
    switch (t->kind) {
    case term_kind::all: {
        const term *child = t + 1;
        // Stops at the first child that fails; an all with no children holds, and an any with none
        // fails.
        for (std::uint16_t i = 0; i < t->count; ++i, child += child->size)
            if (!child_holds(child, r, s)) return false;
        return true;
    }
    case term_kind::any: {
        const term *child = t + 1;
        for (std::uint16_t i = 0; i < t->count; ++i, child += child->size)
            if (child_holds(child, r, s)) return true;
        return false;
    }
    case term_kind::code_in: return answer_holds(t, r);
    case term_kind::number_in: {
        const std::int32_t v = number_of(t, r, s);
        return v >= t->low && v <= t->high;
    }
    case term_kind::number_out: {
        const std::int32_t v = number_of(t, r, s);
        return v < t->low || v > t->high;
    }
    // Evaluates the named condition's own terms in place.
    case term_kind::condition: return holds(t->ref->when.terms, r, s);
    case term_kind::category_met: {
        const std::int32_t *flag = category_flag(s, t->low);
        return flag != nullptr && *flag == 1;
    }
    case term_kind::category_unmet: {
        const std::int32_t *flag = category_flag(s, t->low);
        // A flag of 0 counts as unmet. That includes categories 4 and 5 under rule sets 2 and 3,
        // which classify_record leaves zeroed.
        return flag != nullptr && *flag != 1;
    }
    case term_kind::version_in: return (version_of(r.form_version) & t->versions) != 0;
    }
    return false;
}

// Unlike holds, every child is evaluated and each one that holds adds 1. The parent's own kind is
// not read.
std::int32_t count_holding(const term *t, const assessment_record &r, const classification_state &s) {
    std::int32_t n = 0;
    const term *child = t + 1;
    for (std::uint16_t i = 0; i < t->count; ++i, child += child->size)
        if (holds(child, r, s)) ++n;
    return n;
}

// ---- Text -------------------------------------------------------------------

namespace {

// The subject particle after a word: "이" after a closed syllable, "가"
// after an open one (the digits as read aloud: 영 일 이 삼 ...).
const char *subject_particle(const std::string &text) {
    // "2단계(욕창(압박성 궤양))": the word before the closing brackets.
    std::string word = text;
    while (!word.empty() && word.back() == ')') word.pop_back();
    // Nothing left after the brackets, or a word ending other than in a digit or a Hangul
    // syllable, gets both particles.
    if (word.empty()) return "이(가)";
    const unsigned char last = static_cast<unsigned char>(word.back());
    if (last >= '0' && last <= '9') return std::strchr("013678", last) != nullptr ? "이" : "가";
    if (word.size() >= 3) {
        const auto *p = reinterpret_cast<const unsigned char *>(word.data() + word.size() - 3);
        // Checks for a three-byte UTF-8 sequence: a 1110xxxx lead byte and two 10xxxxxx
        // continuation bytes.
        if ((p[0] & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            const unsigned cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            // In the Hangul syllable block, (cp - 0xAC00) % 28 is the final-consonant index; 0
            // means an open syllable. For example, "수" gives "가", so the result reads "ADL 점수가".
            if (cp >= 0xAC00 && cp <= 0xD7A3) return (cp - 0xAC00) % 28 != 0 ? "이" : "가";
        }
    }
    return "이(가)";
}

std::string with_subject(const std::string &word) { return word + subject_particle(word); }

// "a, b 또는 c"
std::string listed(const std::vector<std::string> &parts, const char *last_joint) {
    // Joins with ", " and puts last_joint before the final part. {"a","b","c"} with " 또는 " gives
    // "a, b 또는 c"; one part is returned alone, and no parts give "".
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += i + 1 == parts.size() ? last_joint : ", ";
        out += parts[i];
    }
    return out;
}

// "1"; "2 또는 3 중 하나"
std::string answers(const char *codes) {
    // Each character of codes is one answer.
    std::vector<std::string> parts;
    for (const char *c = codes; *c != '\0'; ++c) parts.emplace_back(1, *c);
    return parts.size() > 1 ? listed(parts, " 또는 ") + " 중 하나" : listed(parts, "");
}

std::string number_text(std::int32_t v, bool in_tenths) {
    if (!in_tenths) return std::to_string(v);
    // Tenths are printed as whole.tenth, with the tenth made non-negative: 25 gives "2.5" and -25
    // gives "-2.5".
    const std::int32_t whole = v / 10, tenth = v % 10 < 0 ? -(v % 10) : v % 10;
    return std::to_string(whole) + "." + std::to_string(tenth);
}

std::string number_name(const term *t) {
    switch (t->source) {
    case number_source::integer_field:
    case number_source::tenths_field: return field_label_utf8(t->field);
    case number_source::adl_score: return "ADL 점수";
    case number_source::ulcer_total: return "욕창·궤양 개수 합";
    case number_source::skin_care_count: return "피부관리 처치 수";
    case number_source::tube_feeding: return "경관영양 지표";
    case number_source::parenteral_nutrition: return "정맥영양 지표";
    case number_source::category1_criteria: return "범주 1 기준(ind:cat1-criteria) 중 맞는 것의 수";
    }
    return "";
}

std::string number_condition(const term *t) {
    // The two feeding indicators are yes/no: named by what they mean.
    if (t->kind == term_kind::number_in && t->low == 1 && t->high == 1) {
        if (t->source == number_source::tube_feeding) return "경관영양으로 섭취 기준을 채움(ind:tube-feeding)";
        if (t->source == number_source::parenteral_nutrition)
            return "정맥영양으로 섭취 기준을 채움(ind:parenteral)";
    }
    const bool in_tenths = t->source == number_source::tenths_field;
    const std::string subject = with_subject(number_name(t));
    const std::string low = number_text(t->low, in_tenths), high = number_text(t->high, in_tenths);
    // The checks run in order: out of range, a single value, open above (build::highest), open
    // below (build::lowest), then a closed range. ADL 13..20 reads "ADL 점수가 13~20".
    if (t->kind == term_kind::number_out) return subject + " " + low + "~" + high + " 범위 밖";
    if (t->low == t->high) return subject + " " + low;
    if (t->high == build::highest) return subject + " " + low + " 이상";
    if (t->low == build::lowest) return subject + " " + high + " 이하";
    return subject + " " + low + "~" + high;
}

// Lists the code of every form_versions row whose bit is in the set; a row with an empty code is
// named by a placeholder.
std::string version_names(version_set versions) {
    std::vector<std::string> names;
    for (const form_version_row &row : form_versions)
        if ((versions & row.bit) != 0) names.emplace_back(row.code[0] != '\0' ? row.code : "버전 코드 없는 줄");
    return listed(names, " 또는 ");
}

// The children of an all/any node when every one is an answer test with the
// same answers: then said as one phrase over the list of items.
bool same_answers(const term *t) {
    // Needs at least two children, each an answer test whose codes text equals the first child's.
    if (t->count < 2) return false;
    const term *child = t + 1;
    for (std::uint16_t i = 0; i < t->count; ++i, child += child->size)
        if (child->kind != term_kind::code_in || std::strcmp(child->codes, t[1].codes) != 0) return false;
    return true;
}

// Parentheses are added only for a node with more than one child inside a parent with more than
// one child, so single-child wrappers never add brackets.
std::string describe(const term *t, bool nested) {
    switch (t->kind) {
    case term_kind::all:
    case term_kind::any: {
        const bool all = t->kind == term_kind::all;
        std::vector<std::string> parts;
        const term *child = t + 1;
        for (std::uint16_t i = 0; i < t->count; ++i, child += child->size)
            parts.push_back(same_answers(t) ? field_label_utf8(child->field) : describe(child, t->count > 1));
        std::string text;
        if (same_answers(t)) {
            // For example, all_are("48", ...) reads "<labels> 모두 4 또는 8 중 하나".
            text = all ? listed(parts, ", ") + " 모두 " + answers(t[1].codes)
                       : listed(parts, " 또는 ") + " 중 하나 이상이 " + answers(t[1].codes);
        } else {
            for (std::size_t i = 0; i < parts.size(); ++i) text += (i > 0 ? (all ? " 그리고 " : " 또는 ") : "") + parts[i];
        }
        return nested && t->count > 1 ? "(" + text + ")" : text;
    }
    case term_kind::code_in:
        return with_subject(field_label_utf8(t->field)) + " " + answers(t->codes);
    case term_kind::number_in:
    case term_kind::number_out: return number_condition(t);
    // The id follows the phrase so the reader can find the named condition's own catalogue entry.
    case term_kind::condition: return std::string(t->ref->phrase_utf8) + "(" + t->ref->id + ")";
    case term_kind::category_met: return "범주 " + std::to_string(t->low) + " 충족";
    case term_kind::category_unmet: return "범주 " + std::to_string(t->low) + " 미충족";
    case term_kind::version_in: return "평가표 버전이 " + version_names(t->versions);
    }
    return "";
}

// field_id::count is skipped, and duplicates are dropped, so the list keeps first-seen order.
void add_field(field_id f, std::vector<field_id> &out) {
    if (f != field_id::count && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
}

} // namespace

std::string describe_condition(const term *t) { return describe(t, false); }

// The count of children is part of the text, for example "다음 6가지 중 맞는 것의 수: " followed by each
// child joined by "; ".
std::string describe_counted(const term *t) {
    std::string text = "다음 " + std::to_string(t->count) + "가지 중 맞는 것의 수: ";
    const term *child = t + 1;
    for (std::uint16_t i = 0; i < t->count; ++i, child += child->size)
        text += (i > 0 ? "; " : "") + describe(child, false);
    return text;
}

void collect_fields(const term *t, std::vector<field_id> &out) {
    // Visits every node of the subtree in flat order, so nested all/any nodes need no recursion.
    // It recurses only into named conditions and into indicators built from other terms.
    for (std::uint16_t i = 0; i < t->size; ++i) {
        const term &n = t[i];
        if (n.kind == term_kind::code_in || n.kind == term_kind::number_in || n.kind == term_kind::number_out)
            add_field(n.field, out);
        // An indicator reads the fields it is made of.
        if (n.kind == term_kind::number_in || n.kind == term_kind::number_out) {
            switch (n.source) {
            case number_source::integer_field:
            case number_source::tenths_field: break;
            case number_source::adl_score:
                for (field_id f : adl_items) add_field(f, out);
                break;
            case number_source::ulcer_total:
                for (field_id f : ulcer_count_items) add_field(f, out);
                break;
            case number_source::skin_care_count: collect_fields(skin_care_measures.terms, out); break;
            case number_source::tube_feeding: collect_fields(tube_feeding_condition.when.terms, out); break;
            case number_source::parenteral_nutrition: collect_fields(parenteral_nutrition_condition.when.terms, out); break;
            case number_source::category1_criteria: collect_fields(category1_tier_criteria.terms, out); break;
            }
        }
        // A version test reads the record's form_version field.
        if (n.kind == term_kind::version_in) add_field(field_id::form_version, out);
        if (n.kind == term_kind::condition) collect_fields(n.ref->when.terms, out);
    }
}

} // namespace ltc
