#include "output.h"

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

namespace ltcgroup {

namespace {

// The temporary file a signal handler removes.  Set before the handlers are
// installed and cleared before the file is renamed or removed; the handler
// only reads it.
char pending_temporary[PATH_MAX + 1];
std::atomic<bool> pending_armed{false};
constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_temporary_and_die(int sig) {
    if (pending_armed.load()) ::unlink(pending_temporary);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

mode_t created_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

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
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or a pipe: nothing to replace.
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) fail(errno);
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
        return;
    }
    // A symbolic link stays one: the file it leads to is replaced.
    target_ = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char *resolved = ::realpath(path.c_str(), nullptr)) {
            target_ = resolved;
            std::free(resolved);
        }
    }
    const std::size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string temporary = folder + "." + base + ".ltcgroup-XXXXXX";
    if (temporary.size() > PATH_MAX) fail(ENAMETOOLONG);
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) fail(errno);
    temporary_ = temporary;
    std::memcpy(pending_temporary, temporary_.c_str(), temporary_.size() + 1);
    pending_armed = true;
    for (const int sig : cleanup_signals) std::signal(sig, remove_temporary_and_die);

    const mode_t mode = exists ? (st.st_mode & 07777) : created_file_mode();
    if (::fchmod(fd, mode) != 0 || (file_ = ::fdopen(fd, "wb")) == nullptr) {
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
    ::unlink(temporary_.c_str());
    temporary_.clear();
}

void row_output::fail(int error) {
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
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
    pending_armed = false;
    temporary_.clear();
}

} // namespace ltcgroup
