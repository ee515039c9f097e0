// The tests' own account of the form versions, one row each, written from
// the form and apart from intake/form_versions.def on purpose: it is what the
// library's table is checked against (test_layouts.cpp), and every test that
// needs to know which versions carry which rules asks it here.  A new form
// version is one row here, beside its row in form_versions.def.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ltc_test {

struct form_fact {
    const char *version;   // the version code, "U" for the line without one
    const char *layout;    // the version whose layout its lines have ("089" for 089 and 010)
    int rule_set;          // the classification rules: 1, 2 or 3
    bool catheter_date;    // its E.3.g insertion date is examined
    bool diary_days;       // its E.4 number of diary days is examined
    int required_length;   // the shortest line accepted
    int maximum_length;    // the layout length
};

// In the order the forms came out, the unversioned line last.
inline constexpr form_fact form_facts[] = {
    // version  layout  rule set  catheter date  diary days  required  maximum
    {"089",     "089",  1,        false,         false,      262,      262},
    {"010",     "089",  1,        false,         false,      262,      262},
    {"090",     "090",  2,        true,          false,      348,      372},
    {"011",     "090",  2,        true,          false,      348,      372},
    {"091",     "091",  3,        true,          true,       356,      380},
    {"012",     "091",  3,        false,         false,      356,      380},
    {"092",     "092",  3,        false,         true,       510,      534},
    {"013",     "092",  3,        false,         false,      510,      534},
    {"U",       "U",    1,        false,         false,      258,      258},
};

// The row of a version ("089" .. "U"); nullptr for any other text.
inline const form_fact *form_fact_of(std::string_view version) {
    for (const form_fact &f : form_facts)
        if (version == f.version) return &f;
    return nullptr;
}

// The versions whose row meets a condition, in the rows' order.
template <class Wanted>
std::vector<std::string> versions_with(Wanted wanted) {
    std::vector<std::string> out;
    for (const form_fact &f : form_facts)
        if (wanted(f)) out.emplace_back(f.version);
    return out;
}

// A layout's place among the layouts: the unversioned line's first (-1),
// then in the order the forms came out.
inline int layout_order(const form_fact &f) {
    if (std::string_view(f.layout) == "U") return -1;
    int place = 0;
    for (const form_fact &g : form_facts)
        if (std::string_view(g.layout) == f.layout) return place;
        else ++place;
    return place;
}
// The place of the layout of version `layout` ("090").
inline int layout_order(std::string_view layout) {
    const form_fact *f = form_fact_of(layout);
    return f == nullptr ? -2 : layout_order(*f);
}

} // namespace ltc_test
