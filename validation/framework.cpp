/*
 * Builds the plain-Korean texts that tell the rule catalogue what each check idiom accepts, and
 * defines the validator's constructors, its failure recording and its single-item zero, date and
 * cutoff checks. validate_record runs a record through the four section units in form order. It
 * uses a collecting validator when a finding list is given, and otherwise a stopping validator
 * built for the record's form version. Every failure goes through fail_rule, which keeps the
 * failure count, the first finding, the error text and, when collecting, the set of failed items.
 * Later rules read that set to skip items that have already failed.
 */
#include "framework.h"

#include "labels.h"
#include "text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ltc {

namespace {

// "0, 1, 3": the characters of a set, listed.
std::string listed(const char *set) {
    // Joins the characters with ", " between them, so "013" gives "0, 1, 3" and an empty set gives
    // an empty string.
    std::string out;
    for (; *set != '\0'; ++set) {
        if (!out.empty()) out += ", ";
        out += *set;
    }
    return out;
}

std::string decimal_text(double value) {
    char text[32];
    // One decimal place, as the limits are written: 99.9 gives "99.9" and 5 gives "5.0".
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}


} // namespace

const char *subject_particle(std::string_view text) {
    if (text.empty()) return "이(가)";
    const char last = text.back();
    // A final digit is read as its Korean number name: the table is true where that name ends in a
    // consonant, so "...3" takes 이 and "...2" takes 가.
    if (last >= '0' && last <= '9') {
        // 영 일 이 삼 사 오 육 칠 팔 구
        static constexpr bool consonant[10] = {true, true, false, true, false, false, true, true, true, false};
        return consonant[last - '0'] ? "이" : "가";
    }
    // The last UTF-8 sequence: a Hangul syllable takes three bytes.
    if (text.size() >= 3) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[text.size() - 3 + k]); };
        // Tests for a three-byte UTF-8 sequence at the end: a lead byte 1110xxxx followed by two
        // continuation bytes 10xxxxxx.
        if ((b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
            // Reassembles the code point from 4 + 6 + 6 payload bits; the bytes EA B0 80 give
            // 0xAC00.
            const char32_t code = ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
            // Inside the Hangul syllable block, the remainder mod 28 is the index of the final
            // consonant, and 0 means none. So U+AC00 gives 가, and U+AC01, with remainder 1, gives
            // 이.
            if (code >= 0xAC00 && code <= 0xD7A3) return (code - 0xAC00) % 28 != 0 ? "이" : "가";
        }
    }
    // Latin letters, punctuation, text shorter than three bytes and any other script all fall
    // through to the form that covers both particles.
    return "이(가)";
}

std::string accepts_code_range(char lo, char hi) {
    // ('1', '7') gives "1~7"; a single allowed code such as ('0', '0') gives just "0".
    return lo == hi ? std::string(1, lo) : std::string(1, lo) + "~" + std::string(1, hi);
}
std::string accepts_code_set(const char *allowed) { return listed(allowed) + " 중 하나"; }
std::string accepts_blank() { return "공란(space)"; }
std::string accepts_number_range(std::int32_t lo, std::int32_t hi) {
    return std::to_string(lo) + "~" + std::to_string(hi);
}
std::string accepts_decimal_range(double lo, double hi) { return decimal_text(lo) + "~" + decimal_text(hi); }
std::string accepts_digits(int n) { return "숫자 " + std::to_string(n) + "자리"; }
std::string accepts_name_length(int limit) {
    return "공백을 뺀 1~" + std::to_string(limit) + "바이트의 이름";
}
std::string accepts_name_present() { return "공백을 뺀 이름이 한 글자 이상"; }
std::string accepts_valid_date() { return "YYYYMMDD 형식의 있는 날짜"; }
std::string accepts_date_order(field_id admission, field_id care_start, field_id written) {
    // The particle is chosen from the first label, since it is the grammatical subject of the
    // sentence.
    const char *label = field_label_utf8(admission);
    return std::string(label) + subject_particle(label) + " " + field_label_utf8(care_start) + ", " +
           field_label_utf8(written) + "보다 늦지 않은 날짜";
}
std::string accepts_zero(bool several) { return several ? "모두 0" : "0"; }
std::string accepts_zero_date() { return "00000000"; }
std::string accepts_none_of_above(bool something_marked) {
    return something_marked ? "함께 읽는 항목 중 1인 것이 있으면 1이 아닌 값"
                            : "함께 읽는 항목 중 1인 것이 없으면 0이 아닌 값";
}
std::string accepts_sites(bool required) {
    return required ? "함께 읽는 부위 중 하나 이상이 1" : "함께 읽는 부위가 모두 0";
}
std::string accepts_at_least_one() { return "함께 읽는 값 중 하나 이상이 0이 아님"; }
std::string accepts_cutoff(field_id written, const char *cutoff) {
    const char *label = field_label_utf8(written);
    return std::string("1이 아니거나, ") + label + subject_particle(label) + " " + cutoff + " 이후";
}
std::string accepts_frequency(bool given, const char *wrong) {
    return std::string(given ? "함께 읽는 값 중 0보다 큰 것이 있으면 " : "함께 읽는 값이 모두 0이면 ") + listed(wrong) +
           " 중 어느 것도 아닌 값";
}
std::string accepts_only_one() { return "함께 읽는 값 중 0보다 큰 것이 있으면 그 하나만 0보다 크고 나머지는 0"; }

// Without a fixed Version the record's own form_version decides which rules run. begin_date_checks
// reads the time zone setting once here, for every date of the run.
template <run_mode Mode, version_set Version>
validator<Mode, Version>::validator(assessment_record &rec, char *error_text, finding_list *all)
    : record(rec), error_text_(error_text), dates_(begin_date_checks()), all_(all),
      version_(Version != 0 ? Version : version_of(rec.form_version)) {}

// Recording reads no dates and keeps no findings: a null table sends any date to the C library,
// and all_ stays null.
template <run_mode Mode, version_set Version>
validator<Mode, Version>::validator(assessment_record &rec, rule_recorder &recorder, version_set version)
    : record(rec), error_text_(nullptr), dates_{nullptr, 0}, all_(nullptr), version_(version),
      recorder_(&recorder) {}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::fail_rule(const char *rule, field_id id, msg_id m) {
    // From here on only the first failure writes first_ and error_text_, so both keep the earliest
    // finding.
    if constexpr (!collecting)
        if (failures_ != 0) return;  // the stopping mode keeps its first failure only
    if (failures_++ == 0) {
        first_ = finding{m, id, rule};
        if (error_text_ != nullptr) {
            const char *text = message_cp949(m);
            // The message is copied with its NUL, so error_text must have room for the longest
            // message.
            std::memcpy(error_text_, text, std::strlen(text) + 1);
        }
    }
    if constexpr (!collecting) return;
    // field_id::count stands for no item. Marking an item makes item_known false for it, so later
    // rules and conditions that read it are skipped.
    if (id != field_id::count) failed_items_.set(static_cast<std::size_t>(id));
    // A full list sets `more` instead of writing past capacity.
    if (all_->count < all_->capacity)
        all_->items[all_->count++] = finding{m, id, rule};
    else
        all_->more = true;
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::zero_if_not_done(const char *rule, version_set vs, int_ref n, msg_id m) {
    if constexpr (recording) {
        if (runs(vs)) note(rule, vs, m, accepts_zero(false), {n.id});
        return;
    }
    // Outside the collecting mode item_known is always true, so this test only skips items that
    // have already failed while collecting.
    if (!runs(vs) || !item_known(n.id)) return;
    if (n.value != 0) fail_rule(rule, n.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::zero_if_not_done(const char *rule, version_set vs, dec_ref d, msg_id m) {
    if constexpr (recording) {
        if (runs(vs)) note(rule, vs, m, accepts_zero(false), {d.id});
        return;
    }
    if (!runs(vs) || !item_known(d.id)) return;
    if (d.value != 0.0f) fail_rule(rule, d.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::zero_if_not_done(const char *rule, version_set vs, std::initializer_list<int_ref> values, msg_id m) {
    if constexpr (recording) {
        if (runs(vs) && values.size() != 0) {
            std::vector<field_id> items;
            for (const int_ref &n : values) items.push_back(n.id);
            note(rule, vs, m, accepts_zero(true), std::move(items));
        }
        return;
    }
    // An empty group checks nothing. If any value has already failed, the whole group is skipped.
    if (!runs(vs) || values.size() == 0 || !all_items_known(values)) return;
    for (const int_ref &n : values) {
        if (n.value != 0) {
            // The failure is reported on the first value even when a later one is the nonzero
            // value.
            fail_rule(rule, values.begin()->id, m);
            return;
        }
    }
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::date_if_not_done(const char *rule, version_set vs, text_ref date, msg_id m) {
    if constexpr (recording) {
        if (runs(vs)) note(rule, vs, m, accepts_zero_date(), {date.id});
        return;
    }
    if (!runs(vs) || !item_known(date.id)) return;
    // A date field holds 8 characters and its NUL.
    if (std::memcmp(date.text, "00000000", 9) != 0) fail_rule(rule, date.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::zero_unless_marked(const char *rule, version_set vs, int_ref n, msg_id m) {
    if constexpr (recording) {
        if (runs(vs)) note(rule, vs, m, accepts_zero(false), {n.id});
        return;
    }
    if (!runs(vs) || !item_known(n.id)) return;
    if (n.value != 0) fail_rule(rule, n.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::cutoff_date(const char *rule, version_set vs, code_ref item, text_ref written, const char *cutoff, msg_id m) {
    if constexpr (recording) {
        if (runs(vs)) note(rule, vs, m, accepts_cutoff(written.id, cutoff), {item.id, written.id});
        return;
    }
    // Both the answer and the written date must be unfailed, since the rule reads each of them.
    if (!runs(vs) || !item_known(item.id) || !item_known(written.id)) return;
    // A plain byte comparison of the texts, not a date comparison.
    const auto *a = reinterpret_cast<const unsigned char *>(written.text);
    const auto *b = reinterpret_cast<const unsigned char *>(cutoff);
    while (*a != '\0' && *a == *b) ++a, ++b;
    if (item.value == '1' && *a < *b) fail_rule(rule, item.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::zero_unless_marked(const char *rule, version_set vs, dec_ref d, msg_id m) {
    if constexpr (recording) {
        if (runs(vs)) note(rule, vs, m, accepts_zero(false), {d.id});
        return;
    }
    if (!runs(vs) || !item_known(d.id)) return;
    if (d.value != 0.0f) fail_rule(rule, d.id, m);
}

// The collecting and recording validators test the version at every rule. The stopping validator
// is built once for each row of form_versions.def.
template class validator<run_mode::collect_all>;
template class validator<run_mode::record_rules>;
#define LTC_FORM_VERSION(name, ...) template class validator<run_mode::stop_at_first, name>;
#include "form_versions.def"
#undef LTC_FORM_VERSION

namespace {

// All four section units always run, even after a failure, and the outcome is read only at the
// end.
template <class V>
int run_sections(V &v, finding *first) {
    check_sections_a_to_c(v);
    check_sections_d_to_f(v);
    check_sections_g_and_h(v);
    check_sections_i_to_k(v);
    if (!v.failed()) return 1;
    // first is filled only on failure; on success it is left as the caller passed it.
    if (first != nullptr) *first = v.first_failure();
    return -1;
}

} // namespace

int validate_record(assessment_record &record, char *error_text, finding *first, finding_list *all) {
    // Passing a finding list is the only way to get the collecting mode.
    if (all != nullptr) {
        collecting_validator v(record, error_text, all);
        return run_sections(v, first);
    }
    // A grouping call: the validator built for the line's version.
    switch (version_of(record.form_version)) {
#define LTC_FORM_VERSION(name, ...)                             \
    case name: {                                                \
        stopping_validator<name> v(record, error_text, nullptr); \
        return run_sections(v, first);                          \
    }
#include "form_versions.def"
#undef LTC_FORM_VERSION
    }
    return -1;  // version_of gives one of the rows above
}

} // namespace ltc
