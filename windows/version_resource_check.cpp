// Checks the version resource of a DLL or program against the number that
// an ltcgrouper DLL reports (windows/version_resource.h).
//
//   version_resource_check FILE DLL
//
// FILE is the file whose resource is read; DLL is the ltcgrouper DLL whose
// ltc_version() gives the expected number (the same file when FILE is that
// DLL).
#include "version_resource.h"

#include <windows.h>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::printf("usage: version_resource_check FILE DLL\n");
        return 2;
    }
    HMODULE dll = LoadLibraryA(argv[2]);
    if (dll == nullptr) {
        std::printf("FAIL LoadLibrary(%s): error %lu\n", argv[2], GetLastError());
        return 1;
    }
    using version_fn = const char *(__stdcall *)();
    const auto version = reinterpret_cast<version_fn>(reinterpret_cast<void *>(GetProcAddress(dll, "ltc_version")));
    if (version == nullptr) {
        std::printf("FAIL no export named ltc_version\n");
        return 1;
    }
    const int failures = check_version_resource(argv[1], version());
    FreeLibrary(dll);
    std::printf(failures == 0 ? "all passed\n" : "%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
