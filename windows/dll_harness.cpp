// The Windows test of ltcgrouper.dll and ltcgrouper64.dll, as host programs
// see them, in one Windows process (under the i386 emulator every Wine
// program start costs about a minute).  Three checks, each reported by name:
//
// dll_cases: loads the DLL, finds kx_cf_getcode12 by its plain name, calls
//   it (as stdcall on 32-bit Windows, measuring the stack pointer over the
//   call; x64 has one calling convention) and runs the case table written by
//   the native build (make_dll_cases).  Also holds msvcrt's mktime to the
//   date-edge table, and the DLL's version resource to its ltc_version().
// msvc_import_library: loads msvc_host.dll (windows/msvc_host.c, built by
//   clang and lld-link against the MSVC import library), which loads the DLL
//   through its import table, and has it group SAMPLE into OUTPUT.
// harness_c_dll_deck: loads ltc_harness.dll (the C harness, linked against
//   the mingw import library) and runs it over DECK into RESULTS.
//
// The last two write what windows/run_dll_checks.cmake then compares with
// the native programs' results; here each must load the DLL under test and
// finish with exit code 0.  Exit code 0 when every check given passed here.
//
//   dll_harness DLL CASES [--msvc-host HOST.dll SAMPLE OUTPUT]
//               [--c-harness HARNESS.dll DECK RESULTS]          (TZ=KST-9)
#include "date_edges.h"
#include "version_resource.h"
#include "ltcgrouper.h"  // buffer sizes only; the function comes from GetProcAddress

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using grouper_fn = std::int32_t(__stdcall *)(const char *, char *, char *);

int failures = 0;

void fail(const std::string &what) {
    std::printf("FAIL %s\n", what.c_str());
    ++failures;
}

#if defined(__i386__)
constexpr int call_ways = 2;  // through the measuring thunk and the declared pointer

// Calls fn(a, b, c) pushing the arguments itself and reports how far the
// stack pointer moved over the call: 0 for a stdcall callee, which removes
// its 12 bytes of arguments; -12 for a cdecl callee, which leaves them.
extern "C" std::int32_t __cdecl ltc_call_measured(void *fn, const char *a, char *b, char *c, std::int32_t *moved);
asm(R"(
    .text
    .globl _ltc_call_measured
_ltc_call_measured:
    pushl %ebp
    movl  %esp, %ebp
    pushl %esi
    movl  %esp, %esi
    pushl 20(%ebp)
    pushl 16(%ebp)
    pushl 12(%ebp)
    call  *8(%ebp)
    movl  %esp, %ecx
    subl  %esi, %ecx
    movl  %esi, %esp
    movl  24(%ebp), %edx
    movl  %ecx, (%edx)
    popl  %esi
    popl  %ebp
    ret
)");
#else
constexpr int call_ways = 1;  // the declared pointer
#endif

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool unhex(const std::string &text, std::string &out) {
    out.clear();
    if (text == "-") return true;
    if (text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::string show(const std::string &bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

struct dll_case {
    std::string name;
    std::string line;
    int result;
    std::string expected;  // 3 code bytes, or the message bytes without NUL
};

bool read_cases(const char *path, std::vector<dll_case> &cases) {
    std::FILE *in = std::fopen(path, "rb");
    if (in == nullptr) {
        std::printf("cannot open the case table %s\n", path);
        return false;
    }
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
    std::fclose(in);

    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string row = text.substr(pos, end - pos);
        pos = end + 1;
        if (row.empty()) continue;
        std::vector<std::string> cols;
        std::size_t start = 0, tab;
        while ((tab = row.find('\t', start)) != std::string::npos) {
            cols.push_back(row.substr(start, tab - start));
            start = tab + 1;
        }
        cols.push_back(row.substr(start));
        dll_case c;
        if (cols.size() != 4 || !unhex(cols[1], c.line) || !unhex(cols[3], c.expected) ||
            (cols[2] != "1" && cols[2] != "-1")) {
            std::printf("malformed case row: %s\n", row.substr(0, 60).c_str());
            return false;
        }
        c.name = cols[0];
        c.result = cols[2] == "1" ? 1 : -1;
        cases.push_back(c);
    }
    return true;
}

constexpr unsigned char untouched = 0xA5;

// On 32-bit Windows one call through the measuring thunk, one through the
// declared stdcall pointer; on x64 one through the pointer.  Each must give
// the expected bytes and leave the rest alone.
void run_case(grouper_fn fn, const dll_case &c) {
    for (int way = call_ways == 2 ? 0 : 1; way < 2; ++way) {
        const std::string label = c.name + (way == 0 ? " (measured)" : " (declared pointer)");
        char code[8];
        char message[1024];
        std::memset(code, untouched, sizeof code);
        std::memset(message, untouched, sizeof message);
        std::int32_t result;
#if defined(__i386__)
        if (way == 0) {
            std::int32_t moved = 1;
            result = ltc_call_measured(reinterpret_cast<void *>(fn), c.line.c_str(), code, message, &moved);
            if (moved != 0) fail(label + ": the stack pointer moved by " + std::to_string(moved) + " bytes over the call");
        } else {
            result = fn(c.line.c_str(), code, message);
        }
#else
        result = fn(c.line.c_str(), code, message);
#endif
        if (result != c.result) {
            fail(label + ": result " + std::to_string(result) + ", expected " + std::to_string(c.result));
            continue;
        }
        if (result == 1) {
            if (std::memcmp(code, c.expected.data(), 3) != 0)
                fail(label + ": code " + show(std::string(code, 3)) + ", expected " + show(c.expected));
            for (std::size_t i = 3; i < sizeof code; ++i)
                if (static_cast<unsigned char>(code[i]) != untouched) fail(label + ": out_code written after its third byte");
            if (static_cast<unsigned char>(message[0]) != untouched) fail(label + ": out_error written on success");
        } else {
            const std::size_t n = c.expected.size();
            if (std::memcmp(message, c.expected.data(), n) != 0 || message[n] != '\0') {
                const void *nul = std::memchr(message, '\0', sizeof message);
                const std::size_t got = nul ? static_cast<std::size_t>(static_cast<const char *>(nul) - message) : 0;
                fail(label + ": message " + show(std::string(message, got)) + ", expected " + show(c.expected));
            }
            for (std::size_t i = n + 1; i < sizeof message; ++i)
                if (static_cast<unsigned char>(message[i]) != untouched) {
                    fail(label + ": out_error written after the message's NUL");
                    break;
                }
            for (char b : code)
                if (static_cast<unsigned char>(b) != untouched) {
                    fail(label + ": out_code written on failure");
                    break;
                }
        }
    }
}

// A path with backslashes, as LoadLibraryEx's altered search path needs it;
// in lower case too when given `lower`, for comparing.
std::string windows_path(std::string path, bool lower = false) {
    for (char &c : path) {
        if (c == '/') c = '\\';
        if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return path;
}

std::string file_name(const char *path) {
    const std::string windows = windows_path(path, true);
    return windows.substr(windows.find_last_of('\\') + 1);
}

// Loads a test DLL by its full path; the DLLs it imports are looked for
// first in its own folder, where the DLL under test is.  The DLL under test
// must not be loaded yet: the test DLL's import table loads it afresh.
HMODULE load_test_dll(const char *check, const char *path, const char *dll_path) {
    if (GetModuleHandleA(file_name(dll_path).c_str()) != nullptr) {
        fail(std::string(check) + ": " + file_name(dll_path) + " is still loaded");
        return nullptr;
    }
    HMODULE module = LoadLibraryExA(windows_path(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) fail(std::string(check) + ": LoadLibrary(" + path + "): error " + std::to_string(GetLastError()));
    return module;
}

// Requires the DLL that a test DLL loaded through its import table to be the
// DLL under test, not another copy found on the search path.
bool bound_to_dll_under_test(const char *check, const char *dll_path) {
    const std::string wanted = windows_path(dll_path, true);
    const std::string name = file_name(dll_path);
    HMODULE loaded = GetModuleHandleA(name.c_str());
    char found[MAX_PATH] = "";
    if (loaded != nullptr) GetModuleFileNameA(loaded, found, sizeof found);
    if (loaded == nullptr || windows_path(found, true) != wanted) {
        fail(std::string(check) + ": " + name + " loaded from \"" + found + "\", not " + dll_path);
        return false;
    }
    return true;
}

void check_dll_cases(const char *dll_path, const char *cases_path) {
    HMODULE dll = LoadLibraryA(dll_path);
    if (dll == nullptr) {
        fail(std::string("LoadLibrary(") + dll_path + "): error " + std::to_string(GetLastError()));
        return;
    }
    FARPROC plain = GetProcAddress(dll, "kx_cf_getcode12");
    if (plain == nullptr) {
        fail("no export named kx_cf_getcode12");
        FreeLibrary(dll);
        return;
    }
    for (const char *decorated : {"kx_cf_getcode12@12", "_kx_cf_getcode12@12", "_kx_cf_getcode12"})
        if (GetProcAddress(dll, decorated) != nullptr) fail(std::string("the DLL also exports ") + decorated);
    const grouper_fn fn = reinterpret_cast<grouper_fn>(reinterpret_cast<void *>(plain));

    std::vector<dll_case> cases;
    if (!read_cases(cases_path, cases) || cases.empty()) {
        fail(std::string("no cases read from ") + cases_path);
        FreeLibrary(dll);
        return;
    }
    int accepted = 0;
    for (const dll_case &c : cases) {
        run_case(fn, c);
        accepted += c.result == 1;
    }
    std::printf("%zu cases (%d accepted, %zu rejected) run against the DLL\n", cases.size(), accepted,
                cases.size() - static_cast<std::size_t>(accepted));

    // NULL buffers are refused and nothing is written.
    {
        char code[4] = {'x', 'y', 'z', 'w'};
        char message[LTC_MESSAGE_SIZE];
        std::memset(message, 'q', sizeof message);
        if (fn("091", nullptr, message) != -1 || message[0] != 'q') fail("NULL out_code");
        if (fn("091", code, nullptr) != -1 || std::memcmp(code, "xyzw", 4) != 0) fail("NULL out_error");
    }
    {
        // The line given as a NULL pointer rather than an empty text.
        char code[8], message[1024];
        std::memset(code, untouched, sizeof code);
        std::memset(message, untouched, sizeof message);
#if defined(__i386__)
        std::int32_t moved = 1;
        const std::int32_t r = ltc_call_measured(reinterpret_cast<void *>(fn), nullptr, code, message, &moved);
#else
        const std::int32_t moved = 0;
        const std::int32_t r = fn(nullptr, code, message);
#endif
        for (const dll_case &c : cases)
            if (c.name == "empty" && (r != c.result || std::memcmp(message, c.expected.data(), c.expected.size() + 1) != 0 || moved != 0))
                fail("a NULL line differs from the empty text");
    }

    failures += run_date_edges();

    using version_fn = const char *(LTC_CALL *)();
    const auto version = reinterpret_cast<version_fn>(reinterpret_cast<void *>(GetProcAddress(dll, "ltc_version")));
    if (version == nullptr)
        fail("no export named ltc_version");
    else
        failures += check_version_resource(dll_path, version());
    FreeLibrary(dll);
}

// msvc_host.dll groups SAMPLE into OUTPUT.
void run_msvc_host(const char *dll_path, const char *host_path, const char *sample, const char *output) {
    const char *check = "msvc_import_library";
    HMODULE host = load_test_dll(check, host_path, dll_path);
    if (host == nullptr) return;
    using group_fn = int(__cdecl *)(const char *, void *);
    const auto group = reinterpret_cast<group_fn>(reinterpret_cast<void *>(GetProcAddress(host, "msvc_host_group")));
    if (group == nullptr) {
        fail(std::string(check) + ": " + host_path + " exports no msvc_host_group");
    } else if (bound_to_dll_under_test(check, dll_path)) {
        HANDLE out = CreateFileA(output, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            fail(std::string(check) + ": cannot write " + output);
        } else {
            const int rc = group(sample, out);
            CloseHandle(out);
            // 1: the sample could not be read; 2: the DLL is older than the header.
            if (rc != 0) fail(std::string(check) + ": msvc_host_group returned " + std::to_string(rc) + " (see " + output + ")");
        }
    }
    FreeLibrary(host);
}

// ltc_harness.dll runs the deck into RESULTS.
void run_c_harness(const char *dll_path, const char *harness_path, const char *deck, const char *results) {
    const char *check = "harness_c_dll_deck";
    HMODULE harness = load_test_dll(check, harness_path, dll_path);
    if (harness == nullptr) return;
    using main_fn = int(__cdecl *)(int, char **);
    const auto harness_main = reinterpret_cast<main_fn>(reinterpret_cast<void *>(GetProcAddress(harness, "ltc_harness_main")));
    if (harness_main == nullptr) {
        fail(std::string(check) + ": " + harness_path + " exports no ltc_harness_main");
    } else if (bound_to_dll_under_test(check, dll_path)) {
        std::string program = "ltc_harness", deck_arg = deck, results_arg = results;
        char *argv[] = {program.data(), deck_arg.data(), results_arg.data(), nullptr};
        std::fflush(stdout);
        const int rc = harness_main(3, argv);
        std::fflush(stderr);
        // 1: kx_cf_getcode12 and ltc_explain disagreed on a line; 2: usage or I/O error.
        if (rc != 0) fail(std::string(check) + ": ltc_harness returned " + std::to_string(rc));
    }
    FreeLibrary(harness);
}

} // namespace

int main(int argc, char **argv) {
    const char *usage = "usage: dll_harness DLL CASES [--msvc-host HOST.dll SAMPLE OUTPUT] "
                        "[--c-harness HARNESS.dll DECK RESULTS]\n";
    if (argc < 3) {
        std::printf("%s", usage);
        return 2;
    }
    const char *msvc_host[3] = {}, *c_harness[3] = {};
    for (int i = 3; i < argc; i += 4) {
        const char **into = std::strcmp(argv[i], "--msvc-host") == 0   ? msvc_host
                            : std::strcmp(argv[i], "--c-harness") == 0 ? c_harness
                                                                       : nullptr;
        if (into == nullptr || i + 3 >= argc) {
            std::printf("%s", usage);
            return 2;
        }
        for (int k = 0; k < 3; ++k) into[k] = argv[i + 1 + k];
    }

    // Each check loads the DLL afresh: the one before has unloaded it.
    std::vector<std::string> failed;
    // What run_dll_checks.cmake reads: "NAME: passed" when the check is
    // done here, "NAME: ran" when its output is compared afterwards.
    auto report = [&failed](const char *check, int failures_before, const char *done) {
        if (failures == failures_before)
            std::printf("%s: %s\n", check, done);
        else
            std::printf("%s: FAILED\n", check);
        std::fflush(stdout);
        if (failures != failures_before) failed.push_back(check);
    };
    int before = failures;
    std::printf("== dll_cases\n");
    check_dll_cases(argv[1], argv[2]);
    report("dll_cases", before, "passed");
    if (msvc_host[0] != nullptr) {
        before = failures;
        std::printf("== msvc_import_library\n");
        run_msvc_host(argv[1], msvc_host[0], msvc_host[1], msvc_host[2]);
        report("msvc_import_library", before, "ran");
    }
    if (c_harness[0] != nullptr) {
        before = failures;
        std::printf("== harness_c_dll_deck\n");
        run_c_harness(argv[1], c_harness[0], c_harness[1], c_harness[2]);
        report("harness_c_dll_deck", before, "ran");
    }
    if (failed.empty()) return 0;
    std::string names;
    for (const std::string &name : failed) names += (names.empty() ? "" : ", ") + name;
    std::printf("%d failures, in: %s\n", failures, names.c_str());
    return 1;
}
