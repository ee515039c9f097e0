// The output rows of ltcgroup (CSV, JSON Lines or the Korean table), written
// with the formatting module (ltcgrouper_format.h, which also counts the
// totals behind the summary: tally).
#pragma once

#include "ltcgrouper_format.h"

#include "ltcgrouper_batch.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ltcgroup {

// ko_table: the Korean table for spreadsheets (ltcgrouper_format.h).
enum class output_format { csv, jsonl, ko_table };

struct row_options {
    output_format format = output_format::csv;
    bool all_findings = false;
    bool bom = false;  // CSV starts with a UTF-8 byte order mark
};

// The CSV header line, after a byte order mark when asked for (the Korean
// table's always has one; JSON Lines has no header).
std::string header(const row_options &options);

// Appends the row (or, with all findings in CSV, the rows) of one line of
// the input `file`.  The Korean table's hints are the findings' own (a batch
// made with LTC_BATCH_WITH_HINTS).
void append_rows(std::string &out, const row_options &options, std::string_view file, const ltc_batch_row &row);

} // namespace ltcgroup
