// The library's version and the identity of the form rules it carries.
#include "ltcgrouper.h"

#include "version.h"

extern "C" LTC_API const char *LTC_CALL ltc_version(void) {
    return "ltcgrouper " LTC_VERSION_TEXT
           " (forms 089 010 090 011 091 012 092 013 and the unversioned line;"
           " rule sets 1: 089/010/unversioned, 2: 090/011, 3: 091/012/092/013)";
}

extern "C" LTC_API int32_t LTC_CALL ltc_version_number(void) {
    return LTC_PROJECT_VERSION_NUMBER;
}
