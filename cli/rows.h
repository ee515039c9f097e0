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
// the input `file`.  The Korean table's hints are made from the line as the
// library read it (CP949, line_cp949); none without it.
void append_rows(std::string &out, const row_options &options, std::string_view file, const ltc_batch_row &row,
                 const std::string *line_cp949 = nullptr);

// The line as the library read it: CP949, its UTF-8 (utf8) converted.  A
// line cut where the kept bytes end (cut) may end within a character,
// which is left out.
std::string cp949_line(const std::string &bytes, text_encoding encoding, bool cut);

// The plain hint for the failed check `rule` on the line (UTF-8), "" when
// there is none.
std::string rule_hint(const char *rule, const std::string &line_cp949);

} // namespace ltcgroup
