// What ltcgroup writes for a person to read: help, messages, the summary,
// an explanation.  The text is UTF-8.  On Windows a console is given it as
// UTF-16 characters, so that Hangul shows whatever the console's code page;
// a file or a pipe gets the UTF-8 bytes, as on every other system.  (Rows
// are bytes for programs and never pass through here.)
#pragma once

#include <cstdio>
#include <string_view>

namespace ltcgroup {

// Writes the text to stream (stdout or stderr); false when it could not be
// written (errno set).
bool write_text(std::FILE *stream, std::string_view utf8);

// "ltcgroup: MESSAGE" and a line end on standard error.
void report_error(std::string_view message);

} // namespace ltcgroup
