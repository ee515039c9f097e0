// ltc_form_version_count and ltc_form_version_get: the rows of
// form_versions.def and of their families, for every program.
#include "ltcgrouper.h"

#include "form_versions.h"
#include "result_parts.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace ltc {

namespace {

// A text written when the library is built.
struct built_text {
    char text[LTC_FORM_VERSION_TEXT_SIZE] = {};
    std::size_t length = 0;
    constexpr void add(const char *s) {
        while (*s != '\0') text[length++] = *s++;  // past the room: not a constant, the build fails
    }
};

// The Korean particle "과" or "와" after a version code, as its last digit
// is read (영, 일, 이, 삼, 사, 오, 육, 칠, 팔, 구: a final consonant takes 과).
constexpr const char *korean_and_after(const char *code) {
    const char last = code[2];
    return last == '2' || last == '4' || last == '5' || last == '9' ? "와" : "과";
}

// The versions of a rule set, in Korean: "서식 089·010과 구 서식의 기준",
// "서식 090·011의 기준".
constexpr built_text rule_set_korean(int rule_set) {
    built_text t;
    const char *last_code = nullptr;
    bool unversioned = false;
    for (const form_version_row &v : form_versions) {
        if (v.rule_set != rule_set) continue;
        if (v.code[0] == '\0') {
            unversioned = true;
            continue;
        }
        t.add(last_code == nullptr ? "서식 " : "·");
        t.add(v.code);
        last_code = v.code;
    }
    if (unversioned) {
        if (last_code != nullptr) {
            t.add(korean_and_after(last_code));
            t.add(" ");
        }
        t.add(unversioned_form.label_ko);
    }
    t.add("의 기준");
    return t;
}

// The versions of a rule set, in English: "forms 089 and 010, unversioned
// line", "forms 091, 012, 092 and 013".
constexpr built_text rule_set_english(int rule_set) {
    std::size_t codes = 0;
    bool unversioned = false;
    for (const form_version_row &v : form_versions) {
        if (v.rule_set != rule_set) continue;
        if (v.code[0] == '\0')
            unversioned = true;
        else
            ++codes;
    }
    built_text t;
    t.add(codes > 1 ? "forms" : codes == 1 ? "form" : "");
    std::size_t written = 0;
    for (const form_version_row &v : form_versions) {
        if (v.rule_set != rule_set || v.code[0] == '\0') continue;
        t.add(written == 0 ? " " : written + 1 == codes ? " and " : ", ");
        t.add(v.code);
        ++written;
    }
    if (unversioned) t.add(codes > 0 ? ", unversioned line" : "unversioned line");
    return t;
}

struct rule_set_texts {
    built_text korean[rule_set_count + 1];
    built_text english[rule_set_count + 1];
};

constexpr rule_set_texts make_rule_set_texts() {
    rule_set_texts t;
    for (int r = 1; r <= rule_set_count; ++r) {
        t.korean[r] = rule_set_korean(r);
        t.english[r] = rule_set_english(r);
    }
    return t;
}

constexpr rule_set_texts the_rule_set_texts = make_rule_set_texts();

// Every name fits its member of ltc_form_version_info whole.
constexpr bool names_fit() {
    for (const form_version_row &v : form_versions)
        if (std::char_traits<char>::length(v.label_ko) >= sizeof(ltc_form_version_info::label_utf8) ||
            std::char_traits<char>::length(v.label_en) >= sizeof(ltc_form_version_info::label_en) ||
            std::char_traits<char>::length(v.label) >= sizeof(ltc_form_version_info::label))
            return false;
    return true;
}
static_assert(names_fit(), "form_versions.def: a name too long for ltc_form_version_info");

} // namespace

} // namespace ltc

extern "C" LTC_API int32_t LTC_CALL ltc_form_version_count(void) {
    return static_cast<int32_t>(ltc::form_version_count);
}

extern "C" LTC_API int32_t LTC_CALL ltc_form_version_get(int32_t index, ltc_form_version_info *out) {
    if (out == nullptr || out->size < sizeof(ltc_form_version_info)) return -1;
    if (index < 0 || static_cast<std::size_t>(index) >= ltc::form_version_count) return 0;
    const ltc::form_version_row &v = ltc::form_versions[index];
    const ltc::form_family_row &f = ltc::family_row(v.layout);
    const uint32_t size = out->size;
    std::memset(out, 0, sizeof *out);
    out->size = size;
    ltc::copy_text(out->code, sizeof out->code, v.code);
    ltc::copy_text(out->label, sizeof out->label, v.label);
    ltc::copy_text(out->layout, sizeof out->layout, f.label);
    out->rule_set = v.rule_set;
    out->bit = v.bit;
    out->fields_start = f.fields_start;
    out->required_length = f.required_length;
    out->maximum_length = f.maximum_length;
    out->exact_length = f.exact_length ? 1 : 0;
    out->signature_length = f.signature_length;
    ltc::copy_text(out->label_utf8, sizeof out->label_utf8, v.label_ko);
    ltc::copy_text(out->label_en, sizeof out->label_en, v.label_en);
    ltc::copy_text(out->rule_set_utf8, sizeof out->rule_set_utf8, ltc::the_rule_set_texts.korean[v.rule_set].text);
    ltc::copy_text(out->rule_set_en, sizeof out->rule_set_en, ltc::the_rule_set_texts.english[v.rule_set].text);
    return 1;
}
