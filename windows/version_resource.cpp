// Reads a file's Windows version resource back the way Explorer does
// (GetFileVersionInfo, VerQueryValue) and holds it to the version that the
// DLL itself reports through ltc_version().
#include "version_resource.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Counts mismatches for the current call. `fail` adds to it, and `check_version_resource` resets
// it first and returns it, so each call reports only its own failures.
int failures = 0;

void fail(const std::string &what) {
    std::printf("FAIL %s\n", what.c_str());
    ++failures;
}

// The first language and code page of the resource's translation table.
bool first_translation(const std::vector<char> &info, std::string &block) {
    // Each entry of the translation table is a pair of WORDs. Only the first is read, and the size
    // check below makes sure at least one whole entry exists.
    struct translation {
        WORD language;
        WORD code_page;
    } *table = nullptr;
    UINT size = 0;
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void **>(&table), &size) ||
        size < sizeof(translation))
        return false;
    char text[16];
    // Gives eight hex digits, language first. For example, language 0x0409 with code page 0x04b0
    // gives "040904b0", which names the block under StringFileInfo.
    std::snprintf(text, sizeof text, "%04x%04x", table->language, table->code_page);
    block = text;
    return true;
}

std::string string_value(const std::vector<char> &info, const std::string &block, const char *name) {
    const std::string path = "\\StringFileInfo\\" + block + "\\" + name;
    char *value = nullptr;
    UINT size = 0;
    // A missing key and a null value both become "(missing)". The caller then sees it as an
    // ordinary mismatch, or checks for it directly as with FileDescription.
    if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void **>(&value), &size) || value == nullptr)
        return std::string("(missing)");
    return std::string(value);
}

void expect_text(const std::string &name, const std::string &got, const std::string &expected) {
    std::printf("  %-16s %s\n", name.c_str(), got.c_str());
    // Every value is printed, whether or not it matches, so the output shows the whole resource.
    if (got != expected) fail(name + " is \"" + got + "\", expected \"" + expected + "\"");
}

} // namespace

int check_version_resource(const char *file, const char *reported_version) {
    failures = 0;
    const std::string reported = reported_version;
    unsigned major = 0, minor = 0, patch = 0;
    int used = 0;
    // `%n` stores how many characters the three numbers took. The character after them must be a
    // space or the end, so "ltcgrouper 1.2.3x" is rejected. Fewer than three numbers returns 1 at
    // once, without using the failure counter.
    if (std::sscanf(reported.c_str(), "ltcgrouper %u.%u.%u%n", &major, &minor, &patch, &used) != 3 ||
        (reported[used] != ' ' && reported[used] != '\0')) {
        std::printf("FAIL ltc_version() is \"%s\", not \"ltcgrouper X.Y.Z ...\"\n", reported.c_str());
        return 1;
    }
    const std::string number = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    std::printf("ltc_version(): %s\n", reported.c_str());

    DWORD ignored = 0;
    // A size of 0 means the file has no readable version resource. `GetLastError` gives the
    // reason.
    const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    if (size == 0) {
        std::printf("FAIL %s has no version resource (error %lu)\n", file, GetLastError());
        return 1;
    }
    std::vector<char> info(size);
    if (!GetFileVersionInfoA(file, 0, size, info.data())) {
        std::printf("FAIL GetFileVersionInfo(%s): error %lu\n", file, GetLastError());
        return 1;
    }
    std::printf("version resource of %s:\n", file);

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixed_size = 0;
    // The root path "\\" gives the fixed block. Its signature and size are checked before any
    // field is read.
    if (!VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &fixed_size) ||
        fixed_size < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BDu) {
        fail("no fixed file information");
    } else {
        // For 1.2.3, ms is 0x00010002 and ls is 0x00030000, which is 1,2,3,0. This requires the
        // fourth field to be 0.
        const DWORD ms = (major << 16) | minor, ls = patch << 16;
        char text[64];
        std::snprintf(text, sizeof text, "%lu,%lu,%lu,%lu", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
                      fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
        std::printf("  %-16s %s\n", "FILEVERSION", text);
        const std::string expected = std::to_string(major) + "," + std::to_string(minor) + "," + std::to_string(patch) + ",0";
        if (fixed->dwFileVersionMS != ms || fixed->dwFileVersionLS != ls)
            fail(std::string("FILEVERSION is ") + text + ", expected " + expected);
        if (fixed->dwProductVersionMS != ms || fixed->dwProductVersionLS != ls)
            fail("PRODUCTVERSION differs from " + expected);
    }

    std::string block;
    if (!first_translation(info, block)) {
        fail("no translation table (VarFileInfo\\Translation)");
    } else {
        // OriginalFilename is compared with the part after the last backslash or slash. For
        // example, "out\\ltcgrouper.dll" gives "ltcgrouper.dll".
        std::string own_name = file;
        const std::size_t slash = own_name.find_last_of("\\/");
        if (slash != std::string::npos) own_name.erase(0, slash + 1);

        expect_text("FileVersion", string_value(info, block, "FileVersion"), number);
        expect_text("ProductVersion", string_value(info, block, "ProductVersion"), number);
        expect_text("ProductName", string_value(info, block, "ProductName"), "ltcgrouper");
        expect_text("OriginalFilename", string_value(info, block, "OriginalFilename"), own_name);
        const std::string description = string_value(info, block, "FileDescription");
        std::printf("  %-16s %s\n", "FileDescription", description.c_str());
        // An empty or missing description counts as a failure. Any other text is accepted.
        if (description.empty() || description == "(missing)") fail("no FileDescription");
        const std::string copyright = string_value(info, block, "LegalCopyright");
        std::printf("  %-16s %s\n", "LegalCopyright", copyright.c_str());
        if (copyright.find("the ltcgrouper authors") == std::string::npos)
            fail("LegalCopyright does not name the ltcgrouper authors");
    }

    // Counts only the checks that ran. The early returns above give 1 instead.
    return failures;
}
