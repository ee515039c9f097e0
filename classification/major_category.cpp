// The major category: the first met category by priority, 1 before 2 ... 6;
// category 7 ("G") when none is met.
#include "classification.h"
#include "rule_tables.h"

namespace ltc {

namespace {

using namespace build;

// ORDER priority: each row holds alone, so the text of each says all.
constexpr major_rule rows[] = {
    {"major:A", 'A', when<category_met(1)>},
    {"major:B", 'B', when<all(category_unmet(1), category_met(2))>},
    {"major:C", 'C', when<all(category_unmet(1), category_unmet(2), category_met(3))>},
    {"major:D", 'D', when<all(category_unmet(1), category_unmet(2), category_unmet(3), category_met(4))>},
    {"major:E", 'E', when<all(category_unmet(1), category_unmet(2), category_unmet(3), category_unmet(4),
                              category_met(5))>},
    {"major:F", 'F', when<all(category_unmet(1), category_unmet(2), category_unmet(3), category_unmet(4),
                              category_unmet(5), category_met(6))>},
    {"major:G", 'G', when<all(category_unmet(1), category_unmet(2), category_unmet(3), category_unmet(4),
                              category_unmet(5), category_unmet(6))>},
};

} // namespace

std::span<const major_rule> major_rules() { return rows; }

int choose_major_category(const classification_run &x) {
    classification_state *s = x.state;
    if (s == nullptr) return 0;
    // The rows read only the state's flags.
    static const assessment_record no_record{};
    const assessment_record &r = x.record != nullptr ? *x.record : no_record;
    // The last row, category 7, holds when no other does.
    int chosen = 0;
    while (chosen < 6 && !rows[chosen].when.test(r, *s)) ++chosen;
    s->major_category[0] = rows[chosen].major;
    s->major_category[1] = '\0';
    const char *label = chosen < 6 ? s->subgroup_code[chosen] : "7A";
    s->deciding_rule[0] = label[0];
    s->deciding_rule[1] = label[1];
    s->deciding_rule[2] = '\0';
    return 1;
}

} // namespace ltc
