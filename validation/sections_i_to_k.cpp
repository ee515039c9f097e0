// Rules of sections I, J and K and the signatures, in the order of the form.
#include "framework.h"

namespace ltc {

// Placeholder until the rules of these sections are written: every record
// passes.
void check_sections_i_to_k(validator &v) { (void)v; }

} // namespace ltc
