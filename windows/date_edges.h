// The date check at the edges of the 32-bit time range, with expected values
// computed by calendar arithmetic (local time UTC+9, TZ=KST-9).  Shared by
// the native test and the Windows harness so that glibc's and msvcrt's
// mktime are held to the same table.
#pragma once

// Runs the table; prints each mismatch to stdout and returns their number.
int run_date_edges();
