// The library's version and the identity of the form rules it carries.
#include "ltcgrouper.h"

#include "form_versions.h"
#include "version.h"

#include <cstddef>

namespace ltc {

namespace {

// A text written when the library is built.
struct built_text {
    char text[256] = {};
    std::size_t length = 0;
    constexpr void add(const char *s) {
        while (*s != '\0') text[length++] = *s++;  // past the room: not a constant, the build fails
    }
};

// "ltcgrouper 1.0.0 (forms 089 010 ... and the unversioned line; rule sets
// 1: 089/010/unversioned, 2: ...)": the versions and rule sets of the rows
// of form_versions.def, in their order.
constexpr built_text version_text() {
    built_text t;
    t.add("ltcgrouper " LTC_VERSION_TEXT " (forms");
    for (const form_version_row &v : form_versions) {
        if (v.code[0] == '\0') continue;
        t.add(" ");
        t.add(v.code);
    }
    t.add(" and the unversioned line; rule sets");
    int last_rule_set = 0;
    for (const form_version_row &v : form_versions)
        if (v.rule_set > last_rule_set) last_rule_set = v.rule_set;
    for (int rule_set = 1; rule_set <= last_rule_set; ++rule_set) {
        const char number[] = {static_cast<char>('0' + rule_set), ':', '\0'};
        t.add(rule_set == 1 ? " " : ", ");
        t.add(number);
        const char *separator = " ";
        for (const form_version_row &v : form_versions) {
            if (v.rule_set != rule_set) continue;
            t.add(separator);
            t.add(v.code[0] == '\0' ? "unversioned" : v.code);
            separator = "/";
        }
    }
    t.add(")");
    return t;
}

constexpr built_text the_version_text = version_text();

} // namespace

} // namespace ltc

extern "C" LTC_API const char *LTC_CALL ltc_version(void) { return ltc::the_version_text.text; }

extern "C" LTC_API int32_t LTC_CALL ltc_version_number(void) {
    return LTC_PROJECT_VERSION_NUMBER;
}
