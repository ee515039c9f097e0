#include "input.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ltcgroup {

namespace {
constexpr std::size_t read_size = 1 << 20;
}

input_file::input_file(const std::string &path) : name_(path == "-" ? "standard input" : path) {
    if (path == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw io_error(fmt::format("cannot open {}: {}", name_, std::strerror(errno)));
        owned_ = true;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throw io_error(fmt::format("cannot read {}: {}", name_, std::strerror(errno)));
    if (S_ISDIR(st.st_mode)) {
        if (owned_) ::close(fd_);
        fd_ = -1;
        throw io_error(fmt::format("cannot read {}: {}", name_, std::strerror(EISDIR)));
    }
    if (S_ISREG(st.st_mode)) size_ = static_cast<std::uint64_t>(st.st_size);
}

input_file::input_file(std::string name, source read) : name_(std::move(name)), source_(std::move(read)) {}

input_info check_input(const std::string &path) {
    input_info info;
    info.name = path == "-" ? "standard input" : path;
    int fd = STDIN_FILENO;
    if (path != "-") {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw io_error(fmt::format("cannot open {}: {}", info.name, std::strerror(errno)));
    }
    struct stat st {};
    const int stat_error = ::fstat(fd, &st) != 0 ? errno : 0;
    if (path != "-") ::close(fd);
    if (stat_error != 0) throw io_error(fmt::format("cannot read {}: {}", info.name, std::strerror(stat_error)));
    if (S_ISDIR(st.st_mode)) throw io_error(fmt::format("cannot read {}: {}", info.name, std::strerror(EISDIR)));
    if (S_ISREG(st.st_mode)) {
        info.size = static_cast<std::uint64_t>(st.st_size);
        info.id = file_id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    }
    return info;
}

std::optional<file_id> regular_file_id(const std::string &path) {
    struct stat st {};
    const int r = path.empty() ? ::fstat(STDOUT_FILENO, &st) : ::stat(path.c_str(), &st);
    if (r != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return file_id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

input_file::input_file(input_file &&o) noexcept
    : name_(std::move(o.name_)), source_(std::move(o.source_)), fd_(o.fd_), owned_(o.owned_), size_(o.size_), buffer_(std::move(o.buffer_)),
      pos_(o.pos_), end_(o.end_), eof_(o.eof_), consumed_(o.consumed_), skip_bom_(o.skip_bom_),
      first_line_(o.first_line_) {
    o.fd_ = -1;
    o.owned_ = false;
}

input_file::~input_file() {
    if (owned_ && fd_ >= 0) ::close(fd_);
}

bool input_file::fill() {
    if (eof_) return false;
    if (buffer_.empty()) buffer_.resize(read_size);
    if (source_) {
        pos_ = 0;
        end_ = read_into(buffer_.data(), buffer_.size());
        return end_ > 0;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw io_error(fmt::format("cannot read {}: {}", name_, std::strerror(errno)));
        }
        pos_ = 0;
        end_ = static_cast<std::size_t>(n);
        if (n == 0) eof_ = true;
        return n > 0;
    }
}

bool input_file::next(input_line &line) {
    line.bytes.clear();
    line.length = 0;
    bool started = false;
    for (;;) {
        if (pos_ == end_ && !fill()) {
            if (!started) return false;
            break;
        }
        started = true;
        const char *begin = buffer_.data() + pos_;
        const std::size_t available = end_ - pos_;
        const void *nl = std::memchr(begin, '\n', available);
        const std::size_t chunk = nl ? static_cast<std::size_t>(static_cast<const char *>(nl) - begin) : available;
        if (line.bytes.size() < kept_line_bytes)
            line.bytes.append(begin, std::min(chunk, kept_line_bytes - line.bytes.size()));
        line.length += chunk;
        pos_ += chunk;
        consumed_ += chunk;
        if (nl) {
            ++pos_;
            ++consumed_;
            break;
        }
    }
    if (first_line_ && skip_bom_ && line.bytes.rfind("\xef\xbb\xbf", 0) == 0) {
        line.bytes.erase(0, 3);
        line.length -= 3;
    }
    first_line_ = false;
    return true;
}

std::size_t input_file::read_into(char *to, std::size_t size) {
    if (source_) {
        const std::size_t n = source_(to, size);
        if (n == 0) eof_ = true;
        return n;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, to, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw io_error(fmt::format("cannot read {}: {}", name_, std::strerror(errno)));
        }
        if (n == 0) eof_ = true;
        return static_cast<std::size_t>(n);
    }
}

std::size_t input_file::read_lines(line_block &block, std::size_t max_lines, std::size_t max_bytes) {
    // Room for max_bytes, the kept bytes of an unfinished line and its NUL,
    // and a sizeable read after them.
    const std::size_t capacity = max_bytes + kept_line_bytes + 1 + (64 << 10);
    if (block.capacity < capacity) {
        block.bytes = std::make_unique_for_overwrite<char[]>(capacity);
        block.capacity = capacity;
    }
    block.lines.clear();
    char *const buf = block.bytes.get();

    std::size_t start = 0;  // of the unfinished line
    std::size_t end = pending_.size();
    std::uint64_t dropped = pending_dropped_;  // bytes of that line not kept
    std::memcpy(buf, pending_.data(), pending_.size());
    pending_.clear();
    pending_dropped_ = 0;

    const auto finish_line = [&](std::size_t stored, bool has_lf) {
        std::size_t offset = start, kept = std::min(stored, kept_line_bytes);
        std::uint64_t length = stored + dropped;
        buf[start + kept] = '\0';
        if (first_line_ && skip_bom_ && kept >= 3 && std::memcmp(buf + start, "\xef\xbb\xbf", 3) == 0) {
            offset += 3;
            kept -= 3;
            length -= 3;
            consumed_ += 3;
        }
        first_line_ = false;
        block.lines.push_back({offset, kept, length});
        consumed_ += length + (has_lf ? 1 : 0);
        dropped = 0;
    };

    std::size_t scan = start;
    for (;;) {
        if (const void *nl = std::memchr(buf + scan, '\n', end - scan)) {
            const std::size_t lf = static_cast<std::size_t>(static_cast<const char *>(nl) - buf);
            finish_line(lf - start, true);
            start = scan = lf + 1;
            if (block.lines.size() >= max_lines) break;
            continue;
        }
        scan = end;
        // Of a line longer than the kept bytes, the rest is only counted.
        if (end - start > kept_line_bytes) {
            dropped += end - (start + kept_line_bytes);
            end = scan = start + kept_line_bytes;
        }
        if (eof_) {
            if (end > start) finish_line(end - start, false);
            start = end;
            break;
        }
        if (start >= max_bytes) break;
        end += read_into(buf + end, capacity - 1 - end);
    }
    pending_.assign(buf + start, end - start);
    pending_dropped_ = dropped;
    return block.lines.size();
}

utf8_to_cp949::utf8_to_cp949() : cd_(iconv_open("CP949", "UTF-8")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw io_error("this system's iconv cannot convert UTF-8 to CP949");
}

utf8_to_cp949::~utf8_to_cp949() { iconv_close(cd_); }

std::optional<std::size_t> utf8_to_cp949::convert(std::string_view text, bool cut, std::string &out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out.resize(text.size() * 2 + 8);
    char *in = const_cast<char *>(text.data());
    std::size_t in_left = text.size();
    char *o = out.data();
    std::size_t out_left = out.size();
    while (in_left > 0) {
        if (iconv(cd_, &in, &in_left, &o, &out_left) != static_cast<std::size_t>(-1)) break;
        if (errno == EINVAL && cut) break;  // a sequence cut where the kept bytes end
        out.resize(static_cast<std::size_t>(o - out.data()));
        return static_cast<std::size_t>(in - text.data());
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return std::nullopt;
}

std::string cp949_for_display(const std::string &bytes) {
    iconv_t cd = iconv_open("UTF-8", "CP949");
    std::string shown;
    if (cd == reinterpret_cast<iconv_t>(-1)) return bytes;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const std::size_t n = c < 0x80 ? 1 : 2;
        char in_buf[2] = {bytes[i], i + 1 < bytes.size() ? bytes[i + 1] : '\0'};
        char out_buf[8];
        char *in = in_buf, *o = out_buf;
        std::size_t in_left = std::min(n, bytes.size() - i), out_left = sizeof out_buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (c >= 0x20 && c != 0x7f && iconv(cd, &in, &in_left, &o, &out_left) != static_cast<std::size_t>(-1) &&
            in_left == 0) {
            shown.append(out_buf, static_cast<std::size_t>(o - out_buf));
            i += n;
        } else {
            shown += fmt::format("\\x{:02X}", c);
            i += 1;
        }
    }
    iconv_close(cd);
    return shown;
}

} // namespace ltcgroup
