// Rules of sections G and H, in the order of the form.
#include "framework.h"

namespace ltc {

// Placeholder until the rules of these sections are written: every record
// passes.
void check_sections_g_and_h(validator &v) { (void)v; }

} // namespace ltc
