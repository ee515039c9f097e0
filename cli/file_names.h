// File names reach the system through these functions.  Inside ltcgroup a
// file name is UTF-8 (as it is written into the rows).  POSIX systems take
// it as it is; Windows takes it as UTF-16 through the wide-character
// functions, so that a name holds any character (Hangul folders and files
// included), whatever the system's ANSI code page is.
//
// Each function behaves as the C or POSIX function it stands for: it sets
// errno on a failure.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>
#ifndef _WIN32
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace ltcgroup::file_names {

#ifdef _WIN32

// open(2): a descriptor, or -1.
int open_file(const char *path, int flags);
// fopen(3).
FILE *open_stream(const char *path, const char *mode);
// stat(2).
int stat_file(const char *path, struct stat *st);
// mkstemp(3): the X's that end name_template are replaced by the name of the
// file created; its descriptor, or -1.  ENAMETOOLONG for a name Windows
// cannot take.
int make_temporary(char *name_template);
// unlink(2).  Allocates nothing: a signal handler may call it.
int remove_file(const char *path);

// UTF-8 to UTF-16 for the Windows API; false (errno EILSEQ) when the text is
// not UTF-8.
bool to_wide(std::string_view utf8, std::wstring &wide);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view wide);

// The program's arguments as UTF-8, from those of wmain.
class utf8_arguments {
public:
    utf8_arguments(int argc, wchar_t **argv);
    utf8_arguments(const utf8_arguments &) = delete;
    utf8_arguments &operator=(const utf8_arguments &) = delete;

    int count() const { return static_cast<int>(values_.size()); }
    char **values() { return pointers_.data(); }

private:
    std::vector<std::string> values_;
    std::vector<char *> pointers_;  // to values_, then a null pointer
};

#else

inline int open_file(const char *path, int flags) { return ::open(path, flags); }
inline FILE *open_stream(const char *path, const char *mode) { return std::fopen(path, mode); }
inline int stat_file(const char *path, struct stat *st) { return ::stat(path, st); }
inline int make_temporary(char *name_template) { return ::mkstemp(name_template); }
inline int remove_file(const char *path) { return ::unlink(path); }

#endif

} // namespace ltcgroup::file_names
