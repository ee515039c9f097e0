/*
 * Opens and checks inputs, and identifies files by device and inode, or on Windows by volume
 * serial and file index. check_input looks at a path before the run, opening only regular files
 * and directories, and records their size and identity. input_file reopens the path later and
 * compares that identity, so a path that leads to another file by then is refused. read retries on
 * EINTR and turns any other error into an io_error naming the input. The remaining functions map
 * encoding choices and notes to the batch's constants and the program's texts.
 */
#include "input.h"

#include "file_names.h"
#include "texts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

namespace ltcgroup {

namespace {

#ifdef _WIN32
constexpr int open_for_reading = O_RDONLY | O_BINARY | O_NOINHERIT;

std::optional<file_id> handle_id(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    // Gives an identity only for disk files that are not directories, so pipes, consoles and
    // folders get none.
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    // The two 32-bit index halves form one number: high 1 and low 2 give 0x100000002.
    return file_id{info.dwVolumeSerialNumber,
                   (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}
#else
// O_CLOEXEC keeps the descriptor out of programs started later.
constexpr int open_for_reading = O_RDONLY | O_CLOEXEC;
#endif

// The identity of the open file fd, when it is a regular file.
std::optional<file_id> fd_id(int fd, const struct stat &st) {
#ifdef _WIN32
    // The handle says best what it is (the C runtime may call a redirected
    // standard input a character device).
    (void)st;
    return handle_id(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)));
#else
    (void)fd;
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return file_id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
#endif
}
} // namespace

// Only a descriptor opened here is owned and closed, so standard input is never closed. A
// directory is refused with EISDIR after its descriptor is closed, and a size is kept only for a
// regular file.
input_file::input_file(const std::string &path) : name_(path == "-" ? "standard input" : path) {
    if (path == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = file_names::open_file(path.c_str(), open_for_reading);
        if (fd_ < 0) throw io_error(say(text_id::cannot_open, name_, error_reason(errno)));
        owned_ = true;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw io_error(say(text_id::cannot_read, name_, error_reason(errno)));
    if (S_ISDIR(st.st_mode)) {
        if (owned_) ::close(fd_);
        fd_ = -1;
        throw io_error(say(text_id::cannot_read, name_, error_reason(EISDIR)));
    }
    if (S_ISREG(st.st_mode)) size_ = static_cast<std::uint64_t>(st.st_size);
    id_ = fd_id(fd_, st);
}

// The path constructor runs first, so id_ is the reopened file's identity. An input that had no
// identity when checked and still has none passes the comparison.
input_file::input_file(const input_info &checked) : input_file(checked.path) {
    // Standard input is the same whatever it is; a path may lead elsewhere
    // by now (a file saved anew, renamed, or a link changed).
    if (checked.path != "-" && id_ != checked.id)
        throw io_error(say(text_id::input_replaced, name_));
}

input_info check_input(const std::string &path) {
    input_info info;
    info.path = path;
    info.name = path == "-" ? "standard input" : path;
#ifndef _WIN32
    // Only a regular file or a folder is opened here.  A named pipe opened
    // and closed would cut off its writer (what it wrote so far is lost, and
    // it may stop), a device may act on being opened, and a socket cannot
    // be opened at all.
    if (path != "-") {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            throw io_error(say(text_id::cannot_open, info.name, error_reason(errno)));
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            if (S_ISSOCK(st.st_mode))
                throw io_error(say(text_id::cannot_open, info.name, error_reason(ENXIO)));
            // For a pipe or device the only check is whether it could be opened for reading, using
            // the effective user and group ids.
            if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
                throw io_error(say(text_id::cannot_open, info.name, error_reason(errno)));
            return info;
        }
    }
#endif
    int fd = STDIN_FILENO;
    if (path != "-") {
        fd = file_names::open_file(path.c_str(), open_for_reading);
        if (fd < 0) throw io_error(say(text_id::cannot_open, info.name, error_reason(errno)));
    }
    struct stat st {};
    // errno is saved before close can change it, and the descriptor is closed before any throw.
    const int stat_error = ::fstat(fd, &st) != 0 ? errno : 0;
    if (stat_error == 0) {
        if (S_ISREG(st.st_mode)) info.size = static_cast<std::uint64_t>(st.st_size);
        info.id = fd_id(fd, st);
    }
    if (path != "-") ::close(fd);
    if (stat_error != 0) throw io_error(say(text_id::cannot_read, info.name, error_reason(stat_error)));
    if (S_ISDIR(st.st_mode)) throw io_error(say(text_id::cannot_read, info.name, error_reason(EISDIR)));
    return info;
}

std::optional<file_id> regular_file_id(const std::string &path) {
#ifdef _WIN32
    // An empty path stands for standard output, identified through its handle.
    if (path.empty()) return handle_id(GetStdHandle(STD_OUTPUT_HANDLE));
    std::wstring name;
    if (!file_names::to_wide(path, name)) return std::nullopt;
    // Access 0 opens the file only to query it; FILE_FLAG_BACKUP_SEMANTICS lets a directory open
    // too, and handle_id then gives it no identity.
    HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    const std::optional<file_id> id = handle_id(h);
    CloseHandle(h);
    return id;
#else
    struct stat st {};
    const int r = path.empty() ? ::fstat(STDOUT_FILENO, &st) : ::stat(path.c_str(), &st);
    if (r != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return file_id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
#endif
}

input_file::~input_file() {
    if (owned_ && fd_ >= 0) ::close(fd_);
}

std::size_t input_file::read(char *to, std::size_t size) {
    for (;;) {
        // Each read asks for at most 1 GiB, which fits the unsigned count; an interrupted read is
        // tried again.
        const auto n = ::read(fd_, to, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throw io_error(say(text_id::cannot_read, name_, error_reason(errno)));
    }
}

std::string utf8_detected_note(const std::string &name) {
    return say(text_id::note_read_as_utf8, name);
}

std::string utf16_detected_note(const std::string &name) {
    return say(text_id::note_read_as_utf16, name);
}

// detect, and any value not listed, map to automatic detection.
std::int32_t batch_encoding(encoding_choice choice) {
    switch (choice) {
    case encoding_choice::cp949: return LTC_BATCH_ENCODING_CP949;
    case encoding_choice::utf8: return LTC_BATCH_ENCODING_UTF8;
    case encoding_choice::utf16le: return LTC_BATCH_ENCODING_UTF16LE;
    case encoding_choice::utf16be: return LTC_BATCH_ENCODING_UTF16BE;
    default: return LTC_BATCH_ENCODING_AUTO;
    }
}

std::string contradicting_line_warning(const std::string &name, text_encoding chosen, std::uint64_t line) {
    return say(chosen == text_encoding::utf8 ? text_id::warning_not_utf8 : text_id::warning_utf8_in_cp949, name, line);
}

} // namespace ltcgroup
