// Reading assessment lines from files or standard input, and converting
// UTF-8 lines to CP949.
#pragma once

#include "input_text.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ltcgroup {

// An input or output failure, with a message that names the file.
struct io_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bytes of a line that are kept: the library reads 600 at most, and a
// UTF-8 line needs at most half as many again before it is converted.
constexpr std::size_t kept_line_bytes = 4096;

// The offset of a line's first NUL byte when it has none.
constexpr std::uint64_t no_nul = ~std::uint64_t{0};

struct input_line {
    std::string bytes;         // the line without its LF, at most kept_line_bytes
    std::uint64_t length = 0;  // its full length in bytes
    std::uint64_t nul = no_nul;  // offset of its first NUL byte, kept or not
};

// Many lines read straight into one buffer.  Each line's kept bytes are
// followed by a NUL (written over its LF) so that they can be handed to the
// library as they stand; the buffer may hold bytes that belong to no line.
struct line_block {
    struct line {
        std::size_t offset;     // of its first kept byte in the buffer
        std::size_t kept;       // kept bytes, at most kept_line_bytes
        std::uint64_t length;   // the line's full length in bytes
        std::uint64_t nul;      // offset of its first NUL byte (kept or not), or no_nul
    };
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::vector<line> lines;

    const char *text(const line &l) const { return bytes.get() + l.offset; }
    void clear() { lines.clear(); }
};

// What identifies a file whatever path leads to it.
struct file_id {
    std::uint64_t device = 0, inode = 0;
    bool operator==(const file_id &) const = default;
};

// What a check of an input before the run found out.
struct input_info {
    std::string path;                  // as given ("-" for standard input)
    std::string name;                  // as rows show it ("standard input" for "-")
    std::optional<std::uint64_t> size; // bytes, for a regular file
    std::optional<file_id> id;         // for a regular file
};

// Checks that the input can be read (not a directory), without reading
// from it; throws io_error naming it otherwise.  A regular file is opened
// and closed again; anything else (a named pipe, a device) is looked at
// only, since opening and closing a pipe would cut off its writer.
input_info check_input(const std::string &path);

// How the encoding of an input is chosen: from its start, or as given.
enum class encoding_choice { detect, cp949, utf8 };

// What ltcgroup says on standard error when it reads a file as UTF-8 of its
// own accord, and when a line contradicts the encoding it chose (one line
// each, without the line end).
std::string utf8_detected_note(const std::string &name);
std::string contradicting_line_warning(const std::string &name, text_encoding chosen, std::uint64_t line);

// Whether a line contradicts the encoding chosen for its file: text that is
// not UTF-8 in a file read as UTF-8, or UTF-8 text with Hangul in one read
// as CP949.  `cut` says the text is the kept start of a longer line.
bool contradicts(text_encoding chosen, std::string_view text, bool cut);

// The identity of a regular file at path (following symbolic links), or of
// standard output (an empty path); nothing for any other kind of file or one
// that does not exist.
std::optional<file_id> regular_file_id(const std::string &path);

// One input: a file, standard input ("-"), or any other source of bytes.
class input_file {
public:
    // Reads up to `size` bytes into `to`; returns 0 at the end.  Throws
    // io_error on a failure.
    using source = std::function<std::size_t(char *to, std::size_t size)>;

    // Opens the file; throws io_error naming it when it cannot be read.
    explicit input_file(const std::string &path);
    // Opens an input checked before, and throws io_error when the path no
    // longer leads to the file that was checked.
    explicit input_file(const input_info &checked);
    // Reads from `read`, named `name` in messages.
    input_file(std::string name, source read);
    input_file(input_file &&other) noexcept;
    input_file &operator=(input_file &&) = delete;
    ~input_file();

    const std::string &name() const { return name_; }
    // Size in bytes when the input is a regular file.
    std::optional<std::uint64_t> size() const { return size_; }

    // Reads the next line (ending at LF; a last line without LF counts).
    // Returns false at the end.  Throws io_error on a read failure.  An input
    // is read either with next or with read_lines, not both.
    bool next(input_line &line);
    // Fills the block with the next lines: max_lines of them, or the lines
    // that have ended once max_bytes bytes were read, or those left at the
    // end of the input.  Returns the number of lines (0 at the end).  Throws
    // io_error on a read failure.
    std::size_t read_lines(line_block &block, std::size_t max_lines, std::size_t max_bytes);
    std::uint64_t bytes_read() const { return consumed_; }

    // Drops a UTF-8 byte order mark at the start of the first line.
    void skip_utf8_bom() { skip_bom_ = true; }

    // The encoding to read the input in: as given, or decided from its first
    // encoding_sample_bytes (read and kept for the lines, so that a stream
    // loses nothing).  Drops the byte order mark of UTF-8.  Call it before
    // any line is read.
    text_encoding choose_encoding(encoding_choice choice);

private:
    bool fill();
    std::size_t read_into(char *to, std::size_t size);

    std::string name_;
    source source_;
    int fd_ = -1;
    bool owned_ = false;
    std::optional<std::uint64_t> size_;
    std::optional<file_id> id_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    bool eof_ = false;
    std::uint64_t consumed_ = 0;
    bool skip_bom_ = false;
    bool first_line_ = true;
    std::string pending_;              // bytes read past the last line of a block
    std::uint64_t pending_dropped_ = 0; // bytes dropped from the unfinished line
    std::uint64_t pending_nul_ = no_nul; // a NUL among those dropped bytes
};

// UTF-8 to CP949, one converter per thread: the C library's iconv on POSIX
// systems, Windows code page 949 on Windows.
class utf8_to_cp949 {
public:
    utf8_to_cp949();
    ~utf8_to_cp949();
    utf8_to_cp949(const utf8_to_cp949 &) = delete;
    utf8_to_cp949 &operator=(const utf8_to_cp949 &) = delete;

    // Converts text; returns the byte offset of the first byte that cannot
    // be converted, or nothing when all of it was.  `cut` says that text is
    // the kept start of a longer line, so a sequence cut at its end is fine.
    std::optional<std::size_t> convert(std::string_view text, bool cut, std::string &out);

private:
    void *cd_ = nullptr;  // the C library's converter (POSIX); unused on Windows
};

// CP949 bytes shown as UTF-8; bytes that are not CP949 are shown as \xNN.
std::string cp949_for_display(const std::string &bytes);

} // namespace ltcgroup
