// Where ltcgroup's rows go: standard output, or a file that is replaced only
// when the whole run succeeded.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace ltcgroup {

// A file output is written to a temporary file beside it (same folder) and
// renamed over it by commit(); until then the file is untouched, and an
// output that is not committed (a failure, an exception, SIGINT, SIGTERM,
// SIGHUP) leaves no temporary file behind.  An output that exists and is not
// a regular file (a device, a pipe) is written directly.  The file keeps the
// mode of the one it replaces; a new one gets the mode a plain create gives.
class row_output {
public:
    // An empty path is standard output.  Throws io_error naming the file
    // when it cannot be written.
    explicit row_output(const std::string &path);
    ~row_output();
    row_output(const row_output &) = delete;
    row_output &operator=(const row_output &) = delete;

    // Throws io_error on a failure.
    void write(std::string_view text);
    // Flushes, and puts the file in place.  Throws io_error on a failure.
    void commit();

private:
    [[noreturn]] void fail(int error);
    void discard();

    FILE *file_ = nullptr;
    std::string name_;         // as messages show it
    std::string target_;       // the file replaced by commit(), when renamed
    std::string temporary_;    // the file written, when renamed
    bool owned_ = false;
};

} // namespace ltcgroup
