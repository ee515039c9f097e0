/*
 * Writes UTF-8 text for a person. On Windows, a console handle gets it as UTF-16 through
 * `WriteConsoleW`; a file, a pipe or other systems get the bytes through `fwrite`.
 */
#include "console.h"

#include <algorithm>
#include <cerrno>
#include <string>
#ifdef _WIN32
#include "file_names.h"

#include <io.h>
#include <windows.h>
#endif

namespace ltcgroup {

bool write_text(std::FILE *stream, std::string_view utf8) {
#ifdef _WIN32
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    std::wstring wide;
    // A console answers GetConsoleMode; text that is not UTF-8 (it never
    // should be) goes out as bytes.
    if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) && file_names::to_wide(utf8, wide)) {
        // Flushes first, so bytes buffered in the stream come out before text written straight to
        // the handle.
        std::fflush(stream);
        const wchar_t *next = wide.data();
        std::size_t left = wide.size();
        while (left > 0) {
            DWORD written = 0;
            const DWORD n = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
            // Written in pieces of at most 8192 characters, advancing by what was actually
            // written. Zero written counts as failure, so the loop cannot spin.
            if (!WriteConsoleW(h, next, n, &written, nullptr) || written == 0) {
                errno = EIO;
                return false;
            }
            next += written;
            left -= written;
        }
        return true;
    }
#endif
    // True only when every byte was written.
    return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
}

void report_error(std::string_view message) {
    std::string line = "ltcgroup: ";
    line += message;
    line += '\n';
    write_text(stderr, line);
}

} // namespace ltcgroup
