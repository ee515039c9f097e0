// Rules of sections D, E and F, in the order of the form.
#include "framework.h"

namespace ltc {

// Placeholder until the rules of these sections are written: every record
// passes.
void check_sections_d_to_f(validator &v) { (void)v; }

} // namespace ltc
