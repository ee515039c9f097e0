/* A program as an MSVC toolchain builds it: compiled for the MSVC target,
 * linked against the import library ltcgrouper.lib (32-bit) or
 * ltcgrouper64.lib (64-bit), loading the DLL at start.  It needs no C
 * runtime: it talks to kernel32 directly, so that it links with an import
 * library of kernel32 alone.
 *
 *   msvc_host FILE
 *
 * groups every line of FILE and writes, like examples/group_sample.c, one
 * result per line ("NUMBER<TAB>CODE" or "NUMBER<TAB>MESSAGE") and then the
 * count line "N lines: A accepted, R rejected".  Exit code 0 when all went
 * well, 1 when FILE cannot be read, 2 when the loaded DLL is older than the
 * header (ltc_version_number() < LTC_VERSION_NUMBER).
 *
 * Linked as a DLL instead (lld-link /dll /noentry
 * /export:msvc_host_group), it does the same for a program that loads it:
 *   int msvc_host_group(const char *file, void *output_handle)
 * writes to the given file handle and returns the exit code.  The 32-bit
 * tests run it so, inside the one Windows program that runs them
 * (windows/dll_harness.cpp). */
#include "ltcgrouper.h"

typedef void *handle;
#define STD_OUTPUT_HANDLE ((unsigned long)-11)
#define GENERIC_READ 0x80000000ul
#define FILE_SHARE_READ 1ul
#define OPEN_EXISTING 3ul
#define INVALID_HANDLE ((handle)(long long)-1)

__declspec(dllimport) handle __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(handle file, const void *data, unsigned long size,
                                              unsigned long *written, void *overlapped);
__declspec(dllimport) int __stdcall ReadFile(handle file, void *data, unsigned long size,
                                             unsigned long *read, void *overlapped);
__declspec(dllimport) handle __stdcall CreateFileA(const char *name, unsigned long access, unsigned long share,
                                                   void *security, unsigned long disposition,
                                                   unsigned long flags, handle template_file);
__declspec(dllimport) int __stdcall CloseHandle(handle file);
__declspec(dllimport) char *__stdcall GetCommandLineA(void);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

static char out[1 << 16];
static unsigned long out_used;
static handle out_handle;

static void flush(void) {
    unsigned long written;
    if (out_used > 0) WriteFile(out_handle, out, out_used, &written, 0);
    out_used = 0;
}

static void put(const char *text, unsigned long length) {
    for (unsigned long i = 0; i < length; ++i) {
        if (out_used == sizeof out) flush();
        out[out_used++] = text[i];
    }
}

static void put_text(const char *text) {
    unsigned long length = 0;
    while (text[length] != '\0') ++length;
    put(text, length);
}

static void put_number(long number) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = (char)('0' + number % 10);
        number /= 10;
    } while (number > 0);
    while (n > 0) put(&digits[--n], 1);
}

/* The last argument of the command line, without its quotes. */
static char path[1024];

static const char *last_argument(void) {
    const char *p = GetCommandLineA();
    const char *last = 0;
    unsigned long length = 0;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') break;
        const char *start = p;
        if (*p == '"') {
            start = ++p;
            while (*p != '\0' && *p != '"') ++p;
            last = start;
            length = (unsigned long)(p - start);
            if (*p == '"') ++p;
        } else {
            while (*p != '\0' && *p != ' ' && *p != '\t') ++p;
            last = start;
            length = (unsigned long)(p - start);
        }
    }
    if (last == 0 || length >= sizeof path) return 0;
    for (unsigned long i = 0; i < length; ++i) path[i] = last[i];
    path[length] = '\0';
    return path;
}

static char data[1 << 22];

int msvc_host_group(const char *name, handle output);

int msvc_host_group(const char *name, handle output) {
    out_handle = output;
    out_used = 0;
    if (ltc_version_number() < LTC_VERSION_NUMBER) {
        put_text("msvc_host: ltcgrouper.dll is older than ltcgrouper.h\n");
        flush();
        return 2;
    }
    handle file = name ? CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, 0, OPEN_EXISTING, 0, 0) : INVALID_HANDLE;
    unsigned long size = 0;
    if (file == INVALID_HANDLE || !ReadFile(file, data, sizeof data - 1, &size, 0) || size == sizeof data - 1) {
        if (file != INVALID_HANDLE) CloseHandle(file);
        put_text("msvc_host: cannot read the file\n");
        flush();
        return 1;
    }
    CloseHandle(file);

    /* Lines up to each LF, as the bytes stand (a CR before the LF stays:
     * the library accepts a line end). */
    long number = 0, accepted = 0, rejected = 0;
    unsigned long at = 0;
    while (at < size) {
        unsigned long end = at;
        while (end < size && data[end] != '\n') ++end;
        data[end] = '\0';
        char code[LTC_CODE_SIZE];
        char message[LTC_MESSAGE_SIZE];
        put_number(++number);
        put("\t", 1);
        if (kx_cf_getcode12(data + at, code, message) == 1) {
            ++accepted;
            /* Three NUL bytes when no group applies. */
            for (int i = 0; i < LTC_CODE_SIZE && code[i] != '\0'; ++i) put(&code[i], 1);
        } else {
            ++rejected;
            put_text(message);
        }
        put("\n", 1);
        at = end + 1;
    }
    put_number(number);
    put_text(" lines: ");
    put_number(accepted);
    put_text(" accepted, ");
    put_number(rejected);
    put_text(" rejected\n");
    flush();
    return 0;
}

int main(void) {
    ExitProcess((unsigned int)msvc_host_group(last_argument(), GetStdHandle(STD_OUTPUT_HANDLE)));
}
