// The Windows side of file_names.h: UTF-8 names become UTF-16 for the
// C runtime's and the system's wide-character functions.  (POSIX systems
// need no code here: the header forwards to the functions themselves.)
#include "file_names.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <random>
#include <share.h>
#include <windows.h>

namespace ltcgroup::file_names {

// Measures with a null buffer first, then converts into a string of that size.
// MB_ERR_INVALID_CHARS makes invalid UTF-8 fail the measure, which is reported as EILSEQ. An empty
// input returns true early with an empty string.
bool to_wide(std::string_view utf8, std::wstring &wide) {
    wide.clear();
    if (utf8.empty()) return true;
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                         nullptr, 0);
    if (size <= 0) {
        errno = EILSEQ;
        return false;
    }
    wide.resize(static_cast<std::size_t>(size));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return true;
}

// The same two calls, without the error flag; a failed measure returns an empty string.
std::string to_utf8(std::wstring_view wide) {
    std::string utf8;
    if (wide.empty()) return utf8;
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return utf8;
    utf8.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

int open_file(const char *path, int flags) {
    std::wstring name;
    if (!to_wide(path, name)) return -1;
    return ::_wopen(name.c_str(), flags);
}

FILE *open_stream(const char *path, const char *mode) {
    std::wstring name;
    if (!to_wide(path, name)) return nullptr;
    // Mode letters are ASCII, so widening each byte on its own is enough.
    const std::wstring wide_mode(mode, mode + std::strlen(mode));  // ASCII
    return ::_wfopen(name.c_str(), wide_mode.c_str());
}

// Goes through _wstat64 so that large sizes and times fit, then copies each field into the narrow
// struct stat, casting the size and times to its types.
int stat_file(const char *path, struct stat *st) {
    std::wstring name;
    if (!to_wide(path, name)) return -1;
    struct _stat64 s {};
    if (::_wstat64(name.c_str(), &s) != 0) return -1;
    *st = {};
    st->st_dev = s.st_dev;
    st->st_ino = s.st_ino;
    st->st_mode = s.st_mode;
    st->st_nlink = s.st_nlink;
    st->st_uid = s.st_uid;
    st->st_gid = s.st_gid;
    st->st_rdev = s.st_rdev;
    st->st_size = static_cast<decltype(st->st_size)>(s.st_size);
    st->st_atime = static_cast<decltype(st->st_atime)>(s.st_atime);
    st->st_mtime = static_cast<decltype(st->st_mtime)>(s.st_mtime);
    st->st_ctime = static_cast<decltype(st->st_ctime)>(s.st_ctime);
    return 0;
}

// Counts the trailing X's, stopping at six, and fewer than six gives EINVAL. For example
// "outXXXXXX" gives length 9 and x 3, so bytes 3 to 8 are replaced.
int make_temporary(char *name_template) {
    const std::size_t length = std::strlen(name_template);
    std::size_t x = length;
    while (x > 0 && length - x < 6 && name_template[x - 1] == 'X') --x;
    if (length - x != 6) {
        errno = EINVAL;
        return -1;
    }
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<int> pick(0, sizeof letters - 2);
    // Tries up to 100 random names drawn from 62 letters. Only EEXIST leads to another try; any
    // other error is returned, and 100 names that all exist end with EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = x; i < length; ++i) name_template[i] = letters[pick(random)];
        std::wstring name;
        if (!to_wide(name_template, name)) return -1;
        // Longer names need a form of path that the C runtime does not take.
        if (name.size() >= MAX_PATH) {
            errno = ENAMETOOLONG;
            return -1;
        }
        int fd = -1;
        // _O_EXCL makes creation fail when the name already exists, so an existing file is never
        // taken over; _O_NOINHERIT keeps the descriptor from child processes.
        const errno_t error = ::_wsopen_s(&fd, name.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                          _SH_DENYNO, _S_IREAD | _S_IWRITE);
        if (error == 0) return fd;
        if (error != EEXIST) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

int remove_file(const char *path) {
    // On the stack: a temporary file's name is shorter than MAX_PATH.
    wchar_t name[MAX_PATH];
    // A length of -1 converts the terminating null as well. A name that does not fit the buffer
    // fails with ERROR_INSUFFICIENT_BUFFER, which is mapped to ENAMETOOLONG.
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, name, MAX_PATH);
    if (size <= 0) {
        errno = GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ENAMETOOLONG : EILSEQ;
        return -1;
    }
    return ::_wunlink(name);
}

// Pointers are taken only after values_ is complete, since push_back could move the strings; the
// closing null pointer ends the list as argv does.
utf8_arguments::utf8_arguments(int argc, wchar_t **argv) {
    for (int i = 0; i < argc; ++i) values_.push_back(to_utf8(argv[i]));
    for (std::string &v : values_) pointers_.push_back(v.data());
    pointers_.push_back(nullptr);
}

} // namespace ltcgroup::file_names
