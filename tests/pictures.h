// Clinical pictures: consistent edits of a baseline line that the form rules
// accept (a marked item clears its none-of-the-above answer, a test done
// gets its results, a coma blanks section C, and so on), one or more for
// every group code of every rule set.  Used by the sample file and the
// conformance deck.
#pragma once

#include "fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace ltc_test {

// 1: 089/010 and the unversioned line, 2: 090/011, 3: 091 to 013.
int rule_set(const test_line &l);

// The baseline of a version with the answers that the form wants as spaces
// when their item does not apply (the diabetes tests without diabetes, the
// fever work-up without fever, calories and fluids without artificial
// feeding).
test_line plain_form(const std::string &version);

struct picture {
    std::string what;                          // in English, for the deck's list of lines
    std::function<void(test_line &)> apply;    // throws std::invalid_argument where a field is not carried
};

// First one picture for each group code of the 089/010 forms and the
// unversioned line, in code order ("A11" .. "A73"), then pictures that reach
// other rules of the categories.
const std::vector<picture> &clinical_pictures();

} // namespace ltc_test
