// Opening and reading the input files of ltcgroup, and what it says about
// their encodings.
#pragma once

#include "input_text.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ltcgroup {

// An input or output failure, with a message that names the file.
struct io_error : std::runtime_error {
    using std::runtime_error::runtime_error;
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
enum class encoding_choice { detect, cp949, utf8, utf16le, utf16be };

// The batch's LTC_BATCH_ENCODING_* of a choice.
std::int32_t batch_encoding(encoding_choice choice);

// What ltcgroup says on standard error when it reads a file as UTF-8 of its
// own accord, and when a line contradicts the encoding it chose (one line
// each, without the line end).
std::string utf8_detected_note(const std::string &name);
std::string utf16_detected_note(const std::string &name);
std::string contradicting_line_warning(const std::string &name, text_encoding chosen, std::uint64_t line);

// The identity of a regular file at path (following symbolic links), or of
// standard output (an empty path); nothing for any other kind of file or one
// that does not exist.
std::optional<file_id> regular_file_id(const std::string &path);

// One input: a file or standard input ("-"), read in chunks.
class input_file {
public:
    // Opens the file; throws io_error naming it when it cannot be read.
    explicit input_file(const std::string &path);
    // Opens an input checked before, and throws io_error when the path no
    // longer leads to the file that was checked.
    explicit input_file(const input_info &checked);
    input_file(const input_file &) = delete;
    input_file &operator=(const input_file &) = delete;
    ~input_file();

    const std::string &name() const { return name_; }
    // Size in bytes when the input is a regular file.
    std::optional<std::uint64_t> size() const { return size_; }

    // Reads up to `size` bytes into `to`; returns 0 at the end.  Throws
    // io_error naming the input on a failure.
    std::size_t read(char *to, std::size_t size);

private:
    std::string name_;
    int fd_ = -1;
    bool owned_ = false;
    std::optional<std::uint64_t> size_;
    std::optional<file_id> id_;
};

} // namespace ltcgroup
