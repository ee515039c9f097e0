// Rules of sections A, B and C, in the order of the form.
#include "framework.h"

namespace ltc {

// Placeholder until the rules of these sections are written: every record
// passes.
void check_sections_a_to_c(validator &v) { (void)v; }

} // namespace ltc
