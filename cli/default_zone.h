// The time zone of a run when TZ is unset.
#pragma once

namespace ltcgroup {

// With TZ unset, names the system's default zone file explicitly
// (TZ=":/etc/localtime"), before any thread starts; the dates of every line
// get the same values either way.  Does nothing where the C library is not
// glibc, or when TZ is set.
void name_default_time_zone();

} // namespace ltcgroup
