// `ltcgroup verify EXPECTED RESULTS`: compares a results file that another
// program wrote over a test file of assessments with the expected results,
// line by line, byte for byte.
//
// Both files are CSV (RFC 4180) with a header row line,result,group,message
// (a rule column, if present, is not compared), CR LF or LF line ends, each
// in UTF-8 or CP949 (a UTF-8 byte order mark or valid UTF-8 text means
// UTF-8).  Texts are compared as the CP949 bytes the library gives.
#pragma once

#include <string>

namespace ltcgroup {

struct verify_options {
    std::string expected;  // "-" for standard input
    std::string results;   // "-" for standard input
};

// Prints each difference and a one-line verdict on standard output.
// Returns 0 when every line matches, 1 when they differ, 2 (with a message
// on standard error) when a file cannot be read or is not a results file.
int run_verify(const verify_options &options);

} // namespace ltcgroup
