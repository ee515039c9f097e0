// Grouping whole inputs: each read in chunks into a batch of the library,
// which groups its lines on worker threads; the rows are written in input
// order, with the summary and the progress line.
#pragma once

#include "input.h"
#include "rows.h"

#include <string>
#include <vector>

namespace ltcgroup {

struct run_options {
    std::vector<std::string> inputs;  // file names; "-" is standard input
    row_options rows;
    encoding_choice input_encoding = encoding_choice::detect;  // of each input
    unsigned threads = 1;
    bool summary = false;
    bool write_rows = true;
    std::string output_path;          // empty: standard output
    bool sync_output = true;          // fsync the output file before it is put in place
    bool fail_on_reject = false;
};

// Runs ltcgroup over the inputs and returns the exit code: 0 done, 1 when a
// line was rejected and fail_on_reject is set, 2 on an input/output error
// (reported on standard error, one line naming the file).
int run_grouping(const run_options &options);

} // namespace ltcgroup
