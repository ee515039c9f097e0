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

// Writes a report for a person (explain's, verify's, the rule list) to
// standard output.  Returns 0; exit_reader_gone when the reader went away;
// 2, after saying why on standard error, when the write failed otherwise.
int write_report(std::string_view text);

// A write to a pipe whose reader went away.
struct reader_gone : io_error {
    using io_error::io_error;
};

// A file output is written to a temporary file beside it (same folder) and
// put in place by commit(); until then the file is untouched, and an output
// that is not committed (a failure, an exception, a signal that ends the
// run) leaves no temporary file behind.  An output that exists and is not a
// regular file (a device, a pipe) is written directly.
//
// A file that is replaced keeps its protections: one the user may not write
// is refused as an open for writing would refuse it; the new file gets the
// old one's owner, group and permission bits (never set-user-id, set-group-id
// or sticky); a symbolic link stays one and the file it leads to is written,
// or created.  A file that cannot be replaced without losing something (it
// has other hard links, or its owner or group cannot be given to a new file)
// is written in place by commit(), from the finished temporary file.  A new
// file gets the mode a plain create gives.
class row_output {
public:
    // An empty path is standard output.  Throws io_error naming the file
    // when it cannot be written.  Unless durable is false, the rows reach
    // the disk (fsync) before the file is put in place.
    explicit row_output(const std::string &path, bool durable = true);
    ~row_output();
    row_output(const row_output &) = delete;
    row_output &operator=(const row_output &) = delete;

    // Throws io_error on a failure, reader_gone when it is a pipe closed by
    // its reader.
    void write(std::string_view text);
    // Writes out everything written so far and closes the temporary file:
    // whatever can fail before the file is put in place.  Throws io_error
    // (or reader_gone).
    void finish();
    // After finish(): puts the file in place, the last step of a run.  Only
    // a file written in place can still fail here (io_error; the temporary
    // file is then kept and named in the message, as FILE may be cut short).
    void commit();

private:
    [[noreturn]] void fail(int error);
    void discard();
    void write_in_place();

    FILE *file_ = nullptr;
    std::string name_;         // as messages show it
    std::string target_;       // the file replaced by commit(), when renamed
    std::string temporary_;    // the file written, when renamed
    bool owned_ = false;
    bool durable_ = true;
    int in_place_fd_ = -1;     // the file, when it is written in place
    int folder_fd_ = -1;       // target_'s folder, synced after the rename
};

} // namespace ltcgroup
