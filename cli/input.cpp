#include "input.h"

#include "file_names.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace ltcgroup {

namespace {
constexpr std::size_t read_size = 1 << 20;

#ifdef _WIN32
constexpr int open_for_reading = O_RDONLY | O_BINARY | O_NOINHERIT;

std::optional<file_id> handle_id(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    return file_id{info.dwVolumeSerialNumber,
                   (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}
#else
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

input_file::input_file(const std::string &path) : name_(path == "-" ? "standard input" : path) {
    if (path == "-") {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = file_names::open_file(path.c_str(), open_for_reading);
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
    id_ = fd_id(fd_, st);
}

input_file::input_file(const input_info &checked) : input_file(checked.path) {
    // Standard input is the same whatever it is; a path may lead elsewhere
    // by now (a file saved anew, renamed, or a link changed).
    if (checked.path != "-" && id_ != checked.id)
        throw io_error(fmt::format("cannot read {}: it was replaced after ltcgroup checked it", name_));
}

input_file::input_file(std::string name, source read) : name_(std::move(name)), source_(std::move(read)) {}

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
            throw io_error(fmt::format("cannot open {}: {}", info.name, std::strerror(errno)));
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            if (S_ISSOCK(st.st_mode))
                throw io_error(fmt::format("cannot open {}: {}", info.name, std::strerror(ENXIO)));
            if (::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0)
                throw io_error(fmt::format("cannot open {}: {}", info.name, std::strerror(errno)));
            return info;
        }
    }
#endif
    int fd = STDIN_FILENO;
    if (path != "-") {
        fd = file_names::open_file(path.c_str(), open_for_reading);
        if (fd < 0) throw io_error(fmt::format("cannot open {}: {}", info.name, std::strerror(errno)));
    }
    struct stat st {};
    const int stat_error = ::fstat(fd, &st) != 0 ? errno : 0;
    if (stat_error == 0) {
        if (S_ISREG(st.st_mode)) info.size = static_cast<std::uint64_t>(st.st_size);
        info.id = fd_id(fd, st);
    }
    if (path != "-") ::close(fd);
    if (stat_error != 0) throw io_error(fmt::format("cannot read {}: {}", info.name, std::strerror(stat_error)));
    if (S_ISDIR(st.st_mode)) throw io_error(fmt::format("cannot read {}: {}", info.name, std::strerror(EISDIR)));
    return info;
}

std::optional<file_id> regular_file_id(const std::string &path) {
#ifdef _WIN32
    if (path.empty()) return handle_id(GetStdHandle(STD_OUTPUT_HANDLE));
    std::wstring name;
    if (!file_names::to_wide(path, name)) return std::nullopt;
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

input_file::input_file(input_file &&o) noexcept
    : name_(std::move(o.name_)), source_(std::move(o.source_)), fd_(o.fd_), owned_(o.owned_), size_(o.size_),
      id_(o.id_), buffer_(std::move(o.buffer_)), pos_(o.pos_), end_(o.end_), eof_(o.eof_), consumed_(o.consumed_),
      skip_bom_(o.skip_bom_), first_line_(o.first_line_), pending_(std::move(o.pending_)),
      pending_dropped_(o.pending_dropped_), pending_nul_(o.pending_nul_) {
    o.fd_ = -1;
    o.owned_ = false;
}

input_file::~input_file() {
    if (owned_ && fd_ >= 0) ::close(fd_);
}

bool input_file::fill() {
    if (!pending_.empty()) {
        // The start read to choose the encoding.
        buffer_.assign(pending_.begin(), pending_.end());
        pending_.clear();
        pos_ = 0;
        end_ = buffer_.size();
        return true;
    }
    if (eof_) return false;
    if (buffer_.size() < read_size) buffer_.resize(read_size);
    if (source_) {
        pos_ = 0;
        end_ = read_into(buffer_.data(), buffer_.size());
        return end_ > 0;
    }
    for (;;) {
        const auto n = ::read(fd_, buffer_.data(), static_cast<unsigned>(buffer_.size()));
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
    line.nul = no_nul;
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
        if (line.nul == no_nul)
            if (const void *nul = std::memchr(begin, '\0', chunk))
                line.nul = line.length + static_cast<std::size_t>(static_cast<const char *>(nul) - begin);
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
        if (line.nul != no_nul) line.nul -= 3;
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
        const auto n = ::read(fd_, to, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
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
    std::uint64_t dropped_nul = pending_nul_;  // the line offset of a NUL among them
    std::memcpy(buf, pending_.data(), pending_.size());
    pending_.clear();
    pending_dropped_ = 0;
    pending_nul_ = no_nul;

    // The line offset of the first NUL in buf[from, from + size), whose first
    // byte is at line offset `at`; or `found` when an earlier one was.
    const auto first_nul = [&](std::size_t from, std::size_t size, std::uint64_t at, std::uint64_t found) {
        if (found != no_nul) return found;
        const void *nul = std::memchr(buf + from, '\0', size);
        return nul ? at + static_cast<std::uint64_t>(static_cast<const char *>(nul) - (buf + from)) : no_nul;
    };

    const auto finish_line = [&](std::size_t stored, bool has_lf) {
        std::size_t offset = start, kept = std::min(stored, kept_line_bytes);
        std::uint64_t length = stored + dropped;
        // In line order: the kept bytes, those dropped, those stored after.
        std::uint64_t nul = first_nul(start, kept, 0, no_nul);
        if (nul == no_nul) nul = dropped_nul;
        if (stored > kept) nul = first_nul(start + kept, stored - kept, kept + dropped, nul);
        buf[start + kept] = '\0';
        if (first_line_ && skip_bom_ && kept >= 3 && std::memcmp(buf + start, "\xef\xbb\xbf", 3) == 0) {
            offset += 3;
            kept -= 3;
            length -= 3;
            consumed_ += 3;
            if (nul != no_nul) nul -= 3;
        }
        first_line_ = false;
        block.lines.push_back({offset, kept, length, nul});
        consumed_ += length + (has_lf ? 1 : 0);
        dropped = 0;
        dropped_nul = no_nul;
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
            dropped_nul = first_nul(start + kept_line_bytes, end - (start + kept_line_bytes),
                                    kept_line_bytes + dropped, dropped_nul);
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
    pending_nul_ = dropped_nul;
    return block.lines.size();
}

text_encoding input_file::choose_encoding(encoding_choice choice) {
    text_encoding chosen = choice == encoding_choice::utf8 ? text_encoding::utf8 : text_encoding::cp949;
    if (choice == encoding_choice::detect) {
        // The start stays in pending_, where the lines are read from first.
        while (pending_.size() < encoding_sample_bytes && !eof_) {
            const std::size_t had = pending_.size();
            pending_.resize(encoding_sample_bytes);
            pending_.resize(had + read_into(pending_.data() + had, encoding_sample_bytes - had));
        }
        chosen = detect_encoding(pending_, eof_);
    }
    if (chosen == text_encoding::utf8) skip_bom_ = true;
    return chosen;
}

std::string utf8_detected_note(const std::string &name) {
    return fmt::format("ltcgroup: reading {} as UTF-8 (its start is UTF-8 text); --input-encoding cp949 reads it as CP949",
                       name);
}

std::string contradicting_line_warning(const std::string &name, text_encoding chosen, std::uint64_t line) {
    if (chosen == text_encoding::utf8)
        return fmt::format("ltcgroup: warning: {} is read as UTF-8, but its line {} is not UTF-8 text", name, line);
    return fmt::format("ltcgroup: warning: {} is read as CP949, but its line {} is UTF-8 text with Hangul", name,
                       line);
}

bool contradicts(text_encoding chosen, std::string_view text, bool cut) {
    const utf8_scan scan = scan_utf8(text, cut);
    return chosen == text_encoding::utf8 ? !scan.valid : scan.valid && scan.hangul;
}

#ifdef _WIN32

namespace {

constexpr UINT cp949 = 949;

} // namespace

utf8_to_cp949::utf8_to_cp949() {}

utf8_to_cp949::~utf8_to_cp949() {}

std::optional<std::size_t> utf8_to_cp949::convert(std::string_view text, bool cut, std::string &out) {
    out.clear();
    out.reserve(text.size() + 8);
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out += text[i++];
            continue;
        }
        char32_t code = 0;
        const int n = utf8_sequence(text, i, code);
        if (n < 0 && cut) break;  // a sequence cut where the kept bytes end
        if (n <= 0) return i;
        wchar_t wide[2];
        int wide_size = 1;
        if (code >= 0x10000) {
            wide[0] = static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            wide[1] = static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
            wide_size = 2;
        } else {
            wide[0] = static_cast<wchar_t>(code);
        }
        char bytes[8];
        BOOL defaulted = FALSE;
        const int size = WideCharToMultiByte(cp949, WC_NO_BEST_FIT_CHARS, wide, wide_size, bytes, sizeof bytes,
                                             nullptr, &defaulted);
        if (size <= 0 || defaulted) return i;
        out.append(bytes, static_cast<std::size_t>(size));
        i += static_cast<std::size_t>(n);
    }
    return std::nullopt;
}

std::string cp949_for_display(const std::string &bytes) {
    std::string shown;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const int n = c < 0x80 ? 1 : 2;
        wchar_t wide[2];
        char utf8[8];
        int wide_size = 0, size = 0;
        if (c >= 0x20 && c != 0x7f && i + static_cast<std::size_t>(n) <= bytes.size() &&
            (wide_size = MultiByteToWideChar(cp949, MB_ERR_INVALID_CHARS, bytes.data() + i, n, wide, 2)) > 0 &&
            (size = WideCharToMultiByte(CP_UTF8, 0, wide, wide_size, utf8, sizeof utf8, nullptr, nullptr)) > 0) {
            shown.append(utf8, static_cast<std::size_t>(size));
            i += static_cast<std::size_t>(n);
        } else {
            shown += fmt::format("\\x{:02X}", c);
            i += 1;
        }
    }
    return shown;
}

#else

utf8_to_cp949::utf8_to_cp949() : cd_(iconv_open("CP949", "UTF-8")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw io_error("this system's iconv cannot convert UTF-8 to CP949");
}

utf8_to_cp949::~utf8_to_cp949() { iconv_close(static_cast<iconv_t>(cd_)); }

std::optional<std::size_t> utf8_to_cp949::convert(std::string_view text, bool cut, std::string &out) {
    const auto cd = static_cast<iconv_t>(cd_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(text.size() * 2 + 8);
    char *in = const_cast<char *>(text.data());
    std::size_t in_left = text.size();
    char *o = out.data();
    std::size_t out_left = out.size();
    while (in_left > 0) {
        if (iconv(cd, &in, &in_left, &o, &out_left) != static_cast<std::size_t>(-1)) break;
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

#endif

} // namespace ltcgroup
