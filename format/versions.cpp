// The library's form versions as a list, and the names of rule kinds.
#include "ltcgrouper_format.h"

namespace ltcgroup {

const std::vector<ltc_form_version_info> &form_versions() {
    // The list is built once, on the first call, by asking for index 0, 1, 2 and so on; the first
    // index that does not return 1 ends it.
    static const std::vector<ltc_form_version_info> versions = [] {
        std::vector<ltc_form_version_info> out;
        for (int32_t i = 0;; ++i) {
            ltc_form_version_info v{};
            v.size = sizeof v;
            if (ltc_form_version_get(i, &v) != 1) break;
            out.push_back(v);
        }
        return out;
    }();
    return versions;
}

std::string form_version_name(std::string_view label) {
    // Each version's label is compared in list order and the first match wins; with no match, the
    // label comes back unchanged.
    for (const ltc_form_version_info &v : form_versions())
        if (label == v.label) return v.label_utf8;
    return std::string(label);
}

const char *rule_kind_key(int32_t kind) {
    switch (kind) {
    case LTC_RULE_INTAKE: return "intake";
    case LTC_RULE_VALIDATION: return "validation";
    case LTC_RULE_CLASSIFICATION: return "classification";
    default: return "unknown";
    }
}

} // namespace ltcgroup
