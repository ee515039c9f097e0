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
    }
};

// What a worker keeps from one batch to the next.
struct grouping_state {
    std::optional<utf8_to_cp949> converter;  // for UTF-8 input
    std::string converted;
    ltc_explanation explanation{};
};

// Makes the rows of the batch's lines from `next` on, and stops after the
// line that takes its output to `output_limit` bytes or more: the rest are
// grouped once the output was written.
void group_batch(batch &b, const row_options &rows, bool utf8_input, grouping_state &state,
                 std::size_t output_limit);

} // namespace ltcgroup
