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

// ---- Consistent edits of a form ----------------------------------------------
//
// Each keeps the line one that the form rules accept where it can: a marked
// item clears its none-of-the-above answer, a test done gets its results.

// The rule set of the line's version, as form_oracle.h gives it.
int rule_set(const test_line &l);

// The baseline of a version, with the answers that the form wants as spaces
// when their item does not apply: the diabetes tests without diabetes, the
// fever work-up without fever, calories and fluids without artificial
// feeding.
test_line plain_form(const std::string &version);

// Eating, repositioning, transferring and toilet use scored to a total of
// 4 (all independent) .. 20 (all totally dependent).
void adl(test_line &l, int score);

// In coma: delirium and section C blank, the tests not done; the four scored
// ADL items as given.
void coma(test_line &l, const char *adl_codes = "4484");

// An item of G.1 (health problems), with the layout's none item cleared.
void health_problem(test_line &l, const char *item);

void fever(test_line &l, int days = 3);

void recent_ostomy(test_line &l);

void problem_ostomy(test_line &l);

// An item of K.1 (special treatments), with the layout's none item cleared.
void treatment(test_line &l, const char *item);

void ventilator(test_line &l);

void central_nutrition(test_line &l);

// Oxygen, with saturation (tenths) and days where the form asks for them.
void oxygen(test_line &l, int saturation_tenths = 880, int days = 7);

void iv_medication(test_line &l, int days = 3);

// An item of I.4 (other skin problems), with I.4.e cleared.
void skin_problem(test_line &l, const char *item);

// An open lesion; the older layouts also name its site.
void open_lesion(test_line &l, bool foot);

// A skin treatment of I.5, with the layout's none item cleared; dressings
// get a site.
void skin_treatment(test_line &l, const char *item);

void other_dressing(test_line &l, bool foot);

// Burns; the 091-onward forms count them with their skin treatment (I.5.g).
void burns(test_line &l);

// Diabetes with a blood sugar test done.
void diabetes(test_line &l);

void tube_feeding(test_line &l, char calories = '3', char fluid = '2', int days = 7);

void parenteral_nutrition(test_line &l, char calories = '3', char fluid = '2');

// Pain on the later forms: frequency, one scale, and (091 onward) treatment.
void pain(test_line &l, char frequency, const char *scale, int value, bool treated = true);

void cancer_pain_treatment(test_line &l);

void continence_programme(test_line &l, const char *item);

void voiding_diary(test_line &l, int days = 7);

// Marks a diagnosis of F.1 (hypertension is already marked, so the none
// item stays '0').
void diagnosis(test_line &l, const char *item);

// ---- Clinical pictures -------------------------------------------------------

struct picture {
    std::string what;                          // in English, for the deck's list of lines
    std::function<void(test_line &)> apply;    // throws std::invalid_argument where a field is not carried
};

// First one picture for each group code of the 089/010 forms and the
// unversioned line, in code order ("A11" .. "A73"), then pictures that reach
// other rules of the categories.
const std::vector<picture> &clinical_pictures();

} // namespace ltc_test
