// Where ltcgroup's rows go: standard output, or a file that is replaced only
// when the whole run succeeded.
#pragma once

#include "input.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace ltcgroup {

// The exit status of a run that ended because the reader of its output went
// away (`ltcgroup ... | head`): the status a POSIX shell reports for a
// program that SIGPIPE ended.  Such a run ends quietly, with nothing on
// standard error.  (Where SIGPIPE is not ignored, POSIX systems end it with
// that signal before it gets here.)
constexpr int exit_reader_gone = 141;

// Whether a write to stream that failed with `error` (errno) failed because
// the stream is a pipe that nobody reads any more.
bool reader_went_away(std::FILE *stream, int error);

// A write to a pipe whose reader went away.
struct reader_gone : io_error {
    using io_error::io_error;
};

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

    // Throws io_error on a failure, reader_gone when it is a pipe closed by
    // its reader.
    void write(std::string_view text);
    // Flushes, and puts the file in place.  Throws io_error (or reader_gone)
    // on a failure.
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
