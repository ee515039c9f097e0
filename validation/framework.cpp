#include "framework.h"

#include "text.h"

#include <cmath>
#include <cstring>

namespace ltc {

namespace {

// A limit of a decimal rule in tenths, rounded half away from zero as lround
// does (the limits have one decimal place: 99.9 -> 999).
inline std::int32_t limit_in_tenths(double limit) {
    const double x = limit * 10.0;
    return static_cast<std::int32_t>(x < 0 ? x - 0.5 : x + 0.5);
}

} // namespace

template <run_mode Mode, version_set Version>
validator<Mode, Version>::validator(assessment_record &rec, char *error_text, finding_list *all)
    : record(rec), error_text_(error_text), dates_(begin_date_checks()), all_(all),
      version_(Version != 0 ? Version : version_of(rec.form_version)) {}

template <run_mode Mode, version_set Version>
bool validator<Mode, Version>::is_one_of(code_ref c, const char *answers) const {
    return known(c.id) && detail::one_of(c.value, answers);
}

template <run_mode Mode, version_set Version>
bool validator<Mode, Version>::all_known(std::initializer_list<field_id> ids) const {
    for (field_id id : ids)
        if (!known(id)) return false;
    return true;
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::fail(field_id id, msg m) {
    if (stopped_) return;
    if (failures_++ == 0) {
        first_ = finding{m, id};
        if (error_text_ != nullptr) {
            const char *text = message_cp949(m);
            std::memcpy(error_text_, text, std::strlen(text) + 1);
        }
    }
    if constexpr (!collecting) {
        stopped_ = true;
        return;
    }
    if (id != field_id::count) failed_items_.set(static_cast<std::size_t>(id));
    if (all_->count < all_->capacity)
        all_->items[all_->count++] = finding{m, id};
    else
        all_->more = true;
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::digit_count(version_set vs, text_ref t, int n, msg m) {
    if (!runs(vs) || !known(t.id)) return;
    if (static_cast<int>(std::strlen(t.text)) != n || check_numeric(t.text) < 0) fail(t.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::name_length(version_set vs, text_ref name, int limit, msg m) {
    if (!runs(vs) || !known(name.id)) return;
    remove_character(' ', name.text);
    const auto length = std::strlen(name.text);
    if (length == 0 || length > static_cast<std::size_t>(limit)) fail(name.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::name_present(version_set vs, text_ref name, msg m) {
    if (!runs(vs) || !known(name.id)) return;
    remove_character(' ', name.text);
    if (name.text[0] == '\0') fail(name.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::valid_date(version_set vs, text_ref date, msg m) {
    if (!runs(vs) || !known(date.id)) return;
    if (run_date_value(dates_, date.text) == -1) fail(date.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::date_order(version_set vs, text_ref admission, text_ref care_start, text_ref written, msg m) {
    if (!runs(vs) || !all_known({admission.id, care_start.id, written.id})) return;
    const std::int32_t a = run_date_value(dates_, admission.text);
    if (a > run_date_value(dates_, care_start.text) || a > run_date_value(dates_, written.text)) fail(admission.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::number_range(version_set vs, dec_ref d, double lo, double hi, msg m) {
    if (!runs(vs) || !known(d.id)) return;
    const std::int32_t value = tenths(d.value);
    if (value < limit_in_tenths(lo) || value > limit_in_tenths(hi)) fail(d.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::zero_if_not_done(version_set vs, int_ref n, msg m) {
    if (!runs(vs) || !known(n.id)) return;
    if (n.value != 0) fail(n.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::zero_if_not_done(version_set vs, dec_ref d, msg m) {
    if (!runs(vs) || !known(d.id)) return;
    if (d.value != 0.0f) fail(d.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::zero_if_not_done(version_set vs, std::initializer_list<int_ref> values, msg m) {
    if (!runs(vs) || values.size() == 0 || !all_items_known(values)) return;
    for (const int_ref &n : values) {
        if (n.value != 0) {
            fail(values.begin()->id, m);
            return;
        }
    }
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::date_if_not_done(version_set vs, text_ref date, msg m) {
    if (!runs(vs) || !known(date.id)) return;
    // A date field holds 8 characters and its NUL.
    if (std::memcmp(date.text, "00000000", 9) != 0) fail(date.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::zero_unless_marked(version_set vs, int_ref n, msg m) {
    if (!runs(vs) || !known(n.id)) return;
    if (n.value != 0) fail(n.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::cutoff_date(version_set vs, code_ref item, text_ref written, const char *cutoff, msg m) {
    if (!runs(vs) || !known(item.id) || !known(written.id)) return;
    // A plain byte comparison of the texts, not a date comparison.
    const auto *a = reinterpret_cast<const unsigned char *>(written.text);
    const auto *b = reinterpret_cast<const unsigned char *>(cutoff);
    while (*a != '\0' && *a == *b) ++a, ++b;
    if (item.value == '1' && *a < *b) fail(item.id, m);
}

template <run_mode Mode, version_set Version>
void validator<Mode, Version>::zero_unless_marked(version_set vs, dec_ref d, msg m) {
    if (!runs(vs) || !known(d.id)) return;
    if (d.value != 0.0f) fail(d.id, m);
}

template class validator<run_mode::collect_all>;
#define LTC_FORM_VERSION(name, ...) template class validator<run_mode::stop_at_first, name>;
#include "form_versions.def"
#undef LTC_FORM_VERSION

namespace {

template <class V>
int run_sections(V &v, finding *first) {
    check_sections_a_to_c(v);
    check_sections_d_to_f(v);
    check_sections_g_and_h(v);
    check_sections_i_to_k(v);
    if (!v.failed()) return 1;
    if (first != nullptr) *first = v.first_failure();
    return -1;
}

} // namespace

int validate_record(assessment_record &record, char *error_text, finding *first, finding_list *all) {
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
