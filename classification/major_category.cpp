// The major category: the first met category by priority, 1 before 2 ... 6;
// category 7 ("G") when none is met.
#include "classification.h"

namespace ltc {

int choose_major_category(const classification_run &x) {
    classification_state *s = x.state;
    if (s == nullptr) return 0;
    const std::int32_t flags[6] = {s->category1_met, s->category2_met, s->category3_met,
                                   s->category4_met, s->category5_met, s->category6_met};
    int chosen = 6;  // category 7
    for (int i = 0; i < 6; ++i) {
        if (flags[i] == 1) {
            chosen = i;
            break;
        }
    }
    s->major_category[0] = static_cast<char>('A' + chosen);
    s->major_category[1] = '\0';
    const char *label = chosen < 6 ? s->subgroup_code[chosen] : "7A";
    s->deciding_rule[0] = label[0];
    s->deciding_rule[1] = label[1];
    s->deciding_rule[2] = '\0';
    return 1;
}

} // namespace ltc
