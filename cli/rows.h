// The output rows of ltcgroup (CSV or JSON Lines) and the totals behind the
// summary.
#pragma once

#include "csv_row.h"
#include "ltcgrouper.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace ltcgroup {

enum class output_format { csv, jsonl };

struct row_options {
    output_format format = output_format::csv;
    bool all_findings = false;
    bool bom = false;  // CSV starts with a UTF-8 byte order mark
};

class utf8_to_cp949;

// Explanations for lines rejected before the library saw them (stage
// "input"): a UTF-8 line that could not be converted, byte `offset` being
// the first that could not; a line with a NUL byte at `offset`.
void explain_unconvertible(std::size_t offset, ltc_explanation &e);
void explain_nul_byte(std::uint64_t offset, utf8_to_cp949 &to_cp949, ltc_explanation &e);

struct tally {
    std::uint64_t lines = 0, accepted = 0, rejected = 0;
    std::map<std::string, std::uint64_t, std::less<>> groups;      // group code ("" when none applies)
    std::map<std::string, std::uint64_t, std::less<>> rejections;  // first message, UTF-8

    void count(const ltc_explanation &e);
    void merge(const tally &other);
};

// Where a row comes from.
struct line_origin {
    const std::string *file;
    std::uint64_t number;   // 1-based line number in its file
    std::uint64_t length;   // bytes of the input line without its LF
};

// The CSV header line, after a byte order mark when asked for (empty for
// JSON Lines).
std::string header(const row_options &options);

// Appends the row (or, with all findings in CSV, the rows) of one line.
void append_rows(std::string &out, const row_options &options, const line_origin &origin, const ltc_explanation &e);

} // namespace ltcgroup
