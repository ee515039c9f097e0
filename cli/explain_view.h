// `ltcgroup explain`: one line decoded as a table, with the item that failed
// or the categories and rules that decided its group.
#pragma once

#include "input.h"

#include <cstdint>
#include <string>

namespace ltcgroup {

struct explain_options {
    std::string input = "-";
    std::uint64_t line_number = 1;
    encoding_choice input_encoding = encoding_choice::detect;
    bool all_findings = false;
};

// Prints the explanation on standard output; returns the exit code (0, or
// 2 with a one-line message when the input cannot be read or has no such line).
int run_explain(const explain_options &options);

} // namespace ltcgroup
