#include "output.h"

#include "file_names.h"
#include "input.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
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

// The temporary file a signal handler removes.  Set before the handlers are
// installed and cleared before the file is renamed or removed; the handler
// only reads it.
#ifdef _WIN32
char pending_temporary[3 * MAX_PATH + 1];  // UTF-8: 3 bytes at most for a UTF-16 unit
std::atomic<int> pending_fd{-1};  // Windows removes no file that is open
constexpr int cleanup_signals[] = {SIGINT, SIGTERM};
#else
char pending_temporary[PATH_MAX + 1];
constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};
#endif
std::atomic<bool> pending_armed{false};

extern "C" void remove_temporary_and_die(int sig) {
    if (pending_armed.load()) {
#ifdef _WIN32
        ::_close(pending_fd.load());
#endif
        file_names::remove_file(pending_temporary);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

#ifdef _WIN32
constexpr std::size_t longest_path = 3 * MAX_PATH;

// Windows has no file modes beyond read-only, and no symbolic links here.
std::string resolved_target(const std::string &path) { return path; }
bool replace_file(const char *from, const char *to) {
    std::wstring wide_from, wide_to;
    return file_names::to_wide(from, wide_from) && file_names::to_wide(to, wide_to) &&
           MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
#else
constexpr std::size_t longest_path = PATH_MAX;

mode_t created_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A symbolic link stays one: the file it leads to is replaced.
std::string resolved_target(const std::string &path) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char *resolved = ::realpath(path.c_str(), nullptr)) {
            std::string target = resolved;
            std::free(resolved);
            return target;
        }
    }
    return path;
}
bool replace_file(const char *from, const char *to) { return std::rename(from, to) == 0; }
#endif

} // namespace

bool reader_went_away(std::FILE *stream, int error) {
#ifdef _WIN32
    // A pipe whose reader has gone fails a write with a code of its own
    // (ERROR_NO_DATA, ERROR_BROKEN_PIPE), which the C runtime turns into
    // EPIPE or EINVAL, or it takes the write in part and says no more (Wine).
    const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    return (error == EPIPE || error == EINVAL) && GetFileType(h) == FILE_TYPE_PIPE;
#else
    (void)stream;
    return error == EPIPE;
#endif
}

row_output::row_output(const std::string &path) {
    if (path.empty()) {
        file_ = stdout;
        name_ = "standard output";
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
        return;
    }
    name_ = path;
    owned_ = true;
    struct stat st {};
    const bool exists = file_names::stat_file(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe: nothing to replace.
        file_ = file_names::open_stream(path.c_str(), "wb");
        if (file_ == nullptr) fail(errno);
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
        return;
    }
    target_ = resolved_target(path);
#ifdef _WIN32
    const std::size_t slash = target_.find_last_of("/\\:");
#else
    const std::size_t slash = target_.rfind('/');
#endif
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string temporary = folder + "." + base + ".ltcgroup-XXXXXX";
    if (temporary.size() > longest_path) fail(ENAMETOOLONG);
    const int fd = file_names::make_temporary(temporary.data());
    if (fd < 0) fail(errno);
    temporary_ = temporary;
    std::memcpy(pending_temporary, temporary_.c_str(), temporary_.size() + 1);
    pending_armed = true;
    for (const int sig : cleanup_signals) std::signal(sig, remove_temporary_and_die);

#ifdef _WIN32
    pending_fd = fd;
    const bool opened = (file_ = ::fdopen(fd, "wb")) != nullptr;
#else
    const mode_t mode = exists ? (st.st_mode & 07777) : created_file_mode();
    const bool opened = ::fchmod(fd, mode) == 0 && (file_ = ::fdopen(fd, "wb")) != nullptr;
#endif
    if (!opened) {
        const int error = errno;
        ::close(fd);
        discard();
        fail(error);
    }
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
}

row_output::~row_output() {
    if (owned_ && file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    discard();
}

void row_output::discard() {
    if (temporary_.empty()) return;
    pending_armed = false;
    file_names::remove_file(temporary_.c_str());
    temporary_.clear();
}

void row_output::fail(int error) {
    if (file_ != nullptr && reader_went_away(file_, error)) throw reader_gone(fmt::format("cannot write {}: its reader went away", name_));
    throw io_error(fmt::format("cannot write {}: {}", name_, std::strerror(error)));
}

void row_output::write(std::string_view text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail(errno);
}

void row_output::commit() {
    if (std::fflush(file_) != 0) fail(errno);
    if (!owned_) return;
    FILE *f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) fail(errno);
    if (temporary_.empty()) return;
    if (!replace_file(temporary_.c_str(), target_.c_str())) fail(errno != 0 ? errno : EACCES);
    pending_armed = false;
    temporary_.clear();
}

} // namespace ltcgroup
