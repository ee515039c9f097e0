// One CSV row of ltcgroup's output (RFC 4180, CR LF), from a batch row.
// Header-only and free of other libraries, so that every program that must
// write ltcgroup's CSV byte for byte (ltcgroup itself, the checker page's
// WebAssembly glue) writes it with this code.
#pragma once

#include "ltcgrouper.h"
#include "ltcgrouper_batch.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace ltcgroup {

inline const char *stage_name(int32_t stage) {
    switch (stage) {
    case LTC_STAGE_PARSING: return "parsing";
    case LTC_STAGE_VALIDATION: return "validation";
    case LTC_STAGE_CLASSIFIED: return "classified";
    case LTC_STAGE_INPUT: return "input";
    default: return "unknown";
    }
}

// The text holds a comma, quote, CR or LF.  (A plain loop: find_first_of
// calls memchr on the set for every character.)
inline bool needs_quotes(std::string_view text) {
    bool special = false;
    for (const char c : text) special |= c == ',' || c == '"' || c == '\r' || c == '\n';
    return special;
}

// A spreadsheet reads a cell that starts with one of these as a formula
// (or as the start of one).
inline bool starts_like_formula(std::string_view text) {
    if (text.empty()) return false;
    const char c = text.front();
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// One CSV text field: a text that starts like a formula gets a ' before it,
// so that a spreadsheet shows it as the text it is (of the row's texts only
// a file name can start so; the library's codes, names and messages never
// do); quoted when it holds a comma, quote, CR or LF.
inline void csv_field(std::string &out, std::string_view text) {
    const bool formula = starts_like_formula(text);
    if (!needs_quotes(text)) {
        if (formula) out += '\'';
        out += text;
        return;
    }
    out += '"';
    if (formula) out += '\'';
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

template <typename Number> void csv_number(std::string &out, Number n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

// The header line of the rows (without a byte order mark).  The `rule`
// column came last, after the columns of earlier versions, so that a
// reader that takes columns by their place keeps working.
inline const char *csv_header(bool finding_column) {
    return finding_column ? "file,line,length,result,group,stage,finding,field,position,width,message,rule\r\n"
                          : "file,line,length,result,group,stage,field,position,width,message,rule\r\n";
}

// Where a row comes from.
struct csv_origin {
    std::string_view file;
    std::uint64_t number;   // 1-based line number in its file
    std::uint64_t length;   // bytes of the input line without its LF
};

// Appends the row of finding f of a batch row (f is null for an accepted
// line).  finding_column: the all-findings layout, whose `finding` column
// holds finding_number (empty when 0).
inline void append_csv_row(std::string &out, const csv_origin &origin, const ltc_batch_row &r,
                           const ltc_batch_finding *f, bool finding_column, int finding_number) {
    csv_field(out, origin.file);
    out += ',';
    csv_number(out, origin.number);
    out += ',';
    csv_number(out, origin.length);
    out += ',';
    csv_number(out, r.result);
    out += ',';
    csv_field(out, r.group_code);
    out += ',';
    out += stage_name(r.stage);
    out += ',';
    if (finding_column) {
        if (finding_number > 0) csv_number(out, finding_number);
        out += ',';
    }
    const bool placed = f != nullptr && f->field_name[0] != '\0' && f->position >= 0;
    if (f != nullptr) csv_field(out, f->field_name);
    out += ',';
    if (placed) csv_number(out, f->position);
    out += ',';
    if (placed) csv_number(out, f->width);
    out += ',';
    if (f != nullptr) csv_field(out, f->message_utf8);
    out += ',';
    if (f != nullptr) csv_field(out, f->rule);
    out += "\r\n";
}

} // namespace ltcgroup
