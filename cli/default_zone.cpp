#include "default_zone.h"

#include <cstdlib>

namespace ltcgroup {

// glibc's mktime, with TZ unset, looks at /etc/localtime again on every call
// (a stat, and a fresh copy of its saved setting) while it holds a lock that
// every thread's mktime takes: about 2 us a call.  The library fills its date
// tables with some 26,000 such calls at the start of a run, one after
// another, so every run of ltcgroup began with 60 to 80 ms in which the
// workers mostly waited.  TZ=":/etc/localtime" names the file that glibc
// reads when TZ is unset (and falls back to UTC alike when the file is
// missing or unreadable), so every value stays the same; glibc then sees the
// setting unchanged from one call to the next and reads nothing again.  A
// zone file replaced while ltcgroup runs is not followed either way: the
// library's tables keep the values they were filled with.
void name_default_time_zone() {
#if defined(__GLIBC__)
    if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
#endif
}

} // namespace ltcgroup
