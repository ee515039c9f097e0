// The date edges on this platform's C library (run with TZ=KST-9).
#include "date_edges.h"

int main() { return run_date_edges() == 0 ? 0 : 1; }
