// The output rows of ltcgroup (CSV or JSON Lines) and the totals behind the
// summary.
#pragma once

#include "csv_row.h"
#include "ltcgrouper_batch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace ltcgroup {

enum class output_format { csv, jsonl };

struct row_options {
    output_format format = output_format::csv;
    bool all_findings = false;
    bool bom = false;  // CSV starts with a UTF-8 byte order mark
};

struct tally {
    std::uint64_t lines = 0, accepted = 0, rejected = 0;
    std::map<std::string, std::uint64_t, std::less<>> groups;      // group code ("" when none applies)
    std::map<std::string, std::uint64_t, std::less<>> rejections;  // first message, UTF-8

    // Counts the line; with `by_kind`, its group or first message too.
    void count(const ltc_batch_row &row, bool by_kind);
    void merge(const tally &other);
    void clear() { *this = tally{}; }
};

// The CSV header line, after a byte order mark when asked for (empty for
// JSON Lines).
std::string header(const row_options &options);

// Appends the row (or, with all findings in CSV, the rows) of one line of
// the input `file`.
void append_rows(std::string &out, const row_options &options, std::string_view file, const ltc_batch_row &row);

} // namespace ltcgroup
