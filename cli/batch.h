// A batch of input lines on its way through ltcgroup: read, grouped into
// rows by a worker, written in input order.
#pragma once

#include "input.h"
#include "rows.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace ltcgroup {

struct batch {
    const std::string *file = nullptr;
    std::uint64_t first_line = 0;  // the number of the block's first line in its file
    text_encoding encoding = text_encoding::cp949;  // of its file
    bool detected = false;         // the encoding was chosen from the file's start
    std::uint64_t contradiction = 0;  // the number of its first line that contradicts a detected encoding
    line_block block;
    std::size_t next = 0;          // the first line whose rows are not made yet
    std::uint64_t bytes_done = 0;  // input bytes read when the batch was complete
    std::string output;            // rows made and not yet written
    tally counts;                  // of the lines behind `output`
    bool done = false;

    bool finished() const { return next == block.lines.size(); }
    void reset() {
        block.clear();
        next = 0;
        output.clear();
        counts = tally{};
        done = false;
        contradiction = 0;
    }
};

// What a worker keeps from one batch to the next.
struct grouping_state {
    std::optional<utf8_to_cp949> converter;  // for UTF-8 input and messages
    std::string converted;
    ltc_explanation explanation{};
};

// Makes the rows of the batch's lines from `next` on, and stops after the
// line that takes its output to `output_limit` bytes or more: the rest are
// grouped once the output was written.  Lines are read in the batch's
// encoding; a line with a NUL byte is rejected whole.
void group_batch(batch &b, const row_options &rows, grouping_state &state, std::size_t output_limit);

} // namespace ltcgroup
