#include "output.h"
#include "console.h"

#include "file_names.h"
#include "input.h"
#include "texts.h"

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
#else
#include <signal.h>
#endif

namespace ltcgroup {

namespace {

// The temporary file a signal handler removes.  Set before the handlers are
// installed and cleared before the file is renamed or removed; the handler
// only reads it.  On Unix, every signal whose default ends the process and
// that a run may meet: a hangup, a reader that went away, a file size limit,
// a timer or a user signal sent to it.
#ifdef _WIN32
char pending_temporary[3 * MAX_PATH + 1];  // UTF-8: 3 bytes at most for a UTF-16 unit
std::atomic<int> pending_fd{-1};  // Windows removes no file that is open
constexpr int cleanup_signals[] = {SIGINT, SIGTERM};
#else
char pending_temporary[PATH_MAX + 1];
constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM};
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

void install_cleanup_handlers() {
    for (const int sig : cleanup_signals) std::signal(sig, remove_temporary_and_die);
}

// Windows has no file modes beyond read-only, and no symbolic links here.
std::string resolved_target(const std::string &path) { return path; }
bool replace_file(const char *from, const char *to) {
    std::wstring wide_from, wide_to;
    return file_names::to_wide(from, wide_from) && file_names::to_wide(to, wide_to) &&
           MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
bool sync_file(FILE *f) { return ::_commit(::_fileno(f)) == 0; }
#else
constexpr std::size_t longest_path = PATH_MAX;

// A signal ignored when the program started stays ignored: `nohup` (SIGHUP)
// and a background job of a shell (SIGINT) rely on it.
void install_cleanup_handlers() {
    for (const int sig : cleanup_signals) {
        struct sigaction inherited {};
        if (::sigaction(sig, nullptr, &inherited) != 0 || inherited.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = remove_temporary_and_die;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
}

// The cleanup signals held back while the temporary file is made and named
// for the handler, so that none ends the run in between.
class cleanup_signals_held {
public:
    cleanup_signals_held() {
        sigset_t set;
        sigemptyset(&set);
        for (const int sig : cleanup_signals) sigaddset(&set, sig);
        ::pthread_sigmask(SIG_BLOCK, &set, &before_);
    }
    ~cleanup_signals_held() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    cleanup_signals_held(const cleanup_signals_held &) = delete;
    cleanup_signals_held &operator=(const cleanup_signals_held &) = delete;

private:
    sigset_t before_;
};

mode_t created_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A symbolic link stays one: the file it leads to is written, and created
// when it does not exist yet (as an open for writing does).  Empty, with
// errno set, for a loop of links.
std::string resolved_target(const std::string &path) {
    std::string target = path;
    for (int links = 0; links < 40; ++links) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        std::string next(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), next.data(), next.size());
        if (n <= 0) return target;
        next.resize(static_cast<std::size_t>(n));
        const std::size_t slash = target.rfind('/');
        if (next.front() != '/' && slash != std::string::npos) next = target.substr(0, slash + 1) + next;
        target = next;
    }
    errno = ELOOP;
    return {};
}
bool replace_file(const char *from, const char *to) { return std::rename(from, to) == 0; }
bool sync_file(FILE *f) { return ::fsync(::fileno(f)) == 0; }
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

row_output::row_output(const std::string &path, bool durable) : durable_(durable) {
    if (path.empty()) {
        file_ = stdout;
        name_ = text(text_id::standard_output);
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
    if (target_.empty()) fail(errno);
#ifndef _WIN32
    // Refused as an open for writing refuses it, with the same ids: root may
    // write a read-only file, another user may not.
    if (exists && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) fail(errno);
#endif
#ifdef _WIN32
    const std::size_t slash = target_.find_last_of("/\\:");
#else
    const std::size_t slash = target_.rfind('/');
#endif
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string temporary = folder + "." + base + ".ltcgroup-XXXXXX";
    if (temporary.size() > longest_path) fail(ENAMETOOLONG);
    int fd = -1;
    {
#ifndef _WIN32
        const cleanup_signals_held held;
#endif
        fd = file_names::make_temporary(temporary.data());
        if (fd < 0) fail(errno);
        temporary_ = temporary;
        std::memcpy(pending_temporary, temporary_.c_str(), temporary_.size() + 1);
        pending_armed = true;
        install_cleanup_handlers();
    }

#ifdef _WIN32
    pending_fd = fd;
    const bool opened = (file_ = ::fdopen(fd, "wb")) != nullptr;
#else
    bool opened = true;
    if (exists) {
        // Another name for the same file, or an owner or group a new file
        // cannot have: the rows go into the file itself once they are done.
        struct stat made {};
        const bool same_owner = ::fstat(fd, &made) == 0 && made.st_uid == st.st_uid && made.st_gid == st.st_gid;
        if (st.st_nlink > 1 || (!same_owner && ::fchown(fd, st.st_uid, st.st_gid) != 0)) {
            in_place_fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
            opened = in_place_fd_ >= 0;
        } else {
            opened = ::fchmod(fd, st.st_mode & 0777) == 0;
        }
    } else {
        opened = ::fchmod(fd, created_file_mode()) == 0;
    }
    opened = opened && (file_ = ::fdopen(fd, "wb")) != nullptr;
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
    if (in_place_fd_ >= 0) ::close(in_place_fd_);
    if (folder_fd_ >= 0) ::close(folder_fd_);
    discard();
}

void row_output::discard() {
    if (temporary_.empty()) return;
    pending_armed = false;
    file_names::remove_file(temporary_.c_str());
    temporary_.clear();
}

void row_output::fail(int error) {
    if (file_ != nullptr && reader_went_away(file_, error)) throw reader_gone(say(text_id::reader_went_away, name_));
    throw io_error(say(text_id::cannot_write, name_, error_reason(error)));
}

void row_output::write(std::string_view text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) fail(errno);
}

void row_output::finish() {
    if (std::fflush(file_) != 0) fail(errno);
    if (!owned_ || in_place_fd_ >= 0) return;  // a file written in place is read again by commit()
    FILE *f = file_;
    file_ = nullptr;
    // A power loss after the rename must find the rows, not an empty file.
    const bool synced = temporary_.empty() || !durable_ || sync_file(f);
    const int sync_error = errno;
    if (std::fclose(f) != 0) fail(errno);
    if (!synced) fail(sync_error);
#ifndef _WIN32
    if (durable_ && !temporary_.empty()) {
        const std::size_t slash = target_.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
        // A folder that cannot be read cannot be synced; the rename is still atomic.
        folder_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
#endif
}

void row_output::commit() {
    if (temporary_.empty()) return;
    if (in_place_fd_ >= 0) {
        write_in_place();
        return;
    }
    if (!replace_file(temporary_.c_str(), target_.c_str())) fail(errno != 0 ? errno : EACCES);
    pending_armed = false;
    temporary_.clear();
#ifndef _WIN32
    // The rename reaches the disk with the folder.  The file is in place
    // whatever this gives: a folder some file systems cannot sync is no error.
    if (folder_fd_ >= 0) {
        ::fsync(folder_fd_);
        ::close(folder_fd_);
        folder_fd_ = -1;
    }
#endif
}

void row_output::write_in_place() {
#ifndef _WIN32
    // From here a failure may leave the file cut short: the temporary file
    // with every row is kept, and named.
    pending_armed = false;
    const std::string kept = temporary_;
    temporary_.clear();
    const int from = ::fileno(file_);
    const auto failed = [&](int error) {
        throw io_error(say(text_id::cannot_write_rows_kept, name_, error_reason(error), kept));
    };
    struct stat st {};
    // New rows make no program: set-user-id and set-group-id go (the kernel
    // drops them itself when a user other than root writes).
    if (::fstat(in_place_fd_, &st) == 0 && (st.st_mode & (S_ISUID | S_ISGID)) != 0)
        ::fchmod(in_place_fd_, st.st_mode & 0777);
    if (::lseek(from, 0, SEEK_SET) != 0 || ::ftruncate(in_place_fd_, 0) != 0) failed(errno);
    std::string buffer(1 << 20, '\0');
    for (;;) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed(errno);
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(in_place_fd_, buffer.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) failed(errno);
            done += w;
        }
    }
    if (durable_ && ::fsync(in_place_fd_) != 0) failed(errno);
    const int fd = in_place_fd_;
    in_place_fd_ = -1;
    if (::close(fd) != 0) failed(errno);
    std::fclose(file_);
    file_ = nullptr;
    ::unlink(kept.c_str());
#endif
}

int write_report(std::string_view text) {
    if (!write_text(stdout, text) || std::fflush(stdout) != 0) {
        if (reader_went_away(stdout, errno)) return exit_reader_gone;
        report_error(say(text_id::cannot_write, ltcgroup::text(text_id::standard_output), error_reason(errno)));
        return 2;
    }
    return 0;
}

} // namespace ltcgroup
