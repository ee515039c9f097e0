// The formatting module: what ltcgroup, the checker page, the Python
// package and the document generator write alike, from the rows and calls
// of the public interface (include/) and nothing else of the library:
//   - stage names, CSV fields (RFC 4180) with the formula guard, and
//     ltcgroup's CSV rows;
//   - the Korean table for spreadsheets, row by row;
//   - JSON strings and ltcgroup's JSON Lines rows;
//   - the summary's counts: lines, groups, and rejections by the rule id of
//     each line's first finding, ranked the one way both ltcgroup's summary
//     and the page's show them;
//   - the library's form versions as a list, and the names of rule kinds;
//   - through input_text.h and shown_text.h (header-only, compiled into the
//     library too): encodings and the messages about them, and a line's
//     bytes shown to people.
// Programs include this header and link the target ltcgrouper_format, and
// a grouper library besides (the shared or the static one): the module
// calls the public functions only.
#pragma once

#include "input_text.h"
#include "shown_text.h"

#include "ltcgrouper.h"
#include "ltcgrouper_batch.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ltcgroup {

// ---- Stage names and CSV ------------------------------------------------------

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

// Appends the row, in the all-findings layout, that says a rejected line
// had more findings than the rows before it show.
void append_csv_more_row(std::string &out, const csv_origin &origin, const ltc_batch_row &r);

// ---- The Korean table -------------------------------------------------------
//
// The Korean table for spreadsheets ("엑셀용 한글 표"), from batch rows.
// Every program that writes this table (ltcgroup --format ko-table, the
// checker page) writes it with this code, byte for byte the same.
//
// The table:
//   - UTF-8, starting with the byte order mark EF BB BF (a spreadsheet then
//     reads the Hangul right); every row ends with CR LF, the last one too.
//   - The header row, then one row per line of the input, in input order
//     (with all findings: one row per finding of a rejected line, in the
//     order of the findings, and one row for an accepted line).
//   - Columns, in this order:
//       파일          the file's name as the program names it
//       줄 번호       1-based line number, decimal digits, no separators
//       결과          "통과" or "반려"
//       분류군        the group ("A11".."A73") of an accepted line; "" when
//                     rejected or when no group applies
//       규칙          the rule id of the finding ("A.7:range"); "" when accepted
//       항목          the item's Korean label ("A.9 수축기혈압"); "" when the
//                     finding names no item
//       위치          1-based byte columns of the item on the line: "64~66",
//                     "64" for a one-byte item; "" when the finding names no
//                     place on the line
//       오류 메시지   the message exactly as the library gives it
//       도움말        the plain hint for the failed check on this line
//                     (ltc_rule_hint); "" when it has none.  The line's
//                     bytes in it that are control characters (TAB among
//                     them) are shown as \xNN ("\x1B"), as shown_text.h
//                     shows them, so no cell holds a control character
//       항목 코드     the record field's name ("a9_systolic_bp"), for developers
//     An accepted line's row holds 파일, 줄 번호, "통과" and 분류군; the
//     other columns are empty.  When findings were left out (more than the
//     library reports), a last row for the line holds 파일, 줄 번호, "반려"
//     and, as 오류 메시지, "오류가 더 있습니다 (처음 N개만 보임)" with N
//     the number shown; its other columns are empty.
//   - A field is quoted ("...") when it holds a comma, a quote, CR or LF; a
//     quote inside is doubled.  A field that starts with = + - @ TAB or CR
//     gets a ' before it (inside the quotes when quoted), so that a
//     spreadsheet shows it as text.  Nothing else is quoted or changed.

inline constexpr std::string_view ko_table_header =
    "\xef\xbb\xbf"
    "파일,줄 번호,결과,분류군,규칙,항목,위치,오류 메시지,도움말,항목 코드\r\n";

// Where the item lies on the line, 1-based: "64~66", "64", or "".
inline void append_byte_columns(std::string &out, int32_t position, int32_t width) {
    if (position < 0 || width <= 0) return;
    csv_number(out, position + 1);
    if (width == 1) return;
    out += '~';
    csv_number(out, position + width);
}

// Appends the row of finding f of row r (f null for an accepted line) with
// its hint (UTF-8, "" for none).
inline void append_ko_table_row(std::string &out, std::string_view file, const ltc_batch_row &r,
                                const ltc_batch_finding *f, std::string_view hint) {
    csv_field(out, file);
    out += ',';
    csv_number(out, r.line);
    out += r.result == 1 ? ",통과," : ",반려,";
    if (r.result == 1) csv_field(out, r.group_code);
    out += ',';
    if (f != nullptr) {
        csv_field(out, f->rule);
        out += ',';
        csv_field(out, f->field_label_utf8);
        out += ',';
        if (f->field_name[0] != '\0') append_byte_columns(out, f->position, f->width);
        out += ',';
        csv_field(out, f->message_utf8);
        out += ',';
        csv_field(out, hint);
        out += ',';
        csv_field(out, f->field_name);
    } else {
        out += ",,,,,";
    }
    out += "\r\n";
}

// The row that says a rejected line had more findings than the `shown`.
inline void append_ko_table_more_row(std::string &out, std::string_view file, const ltc_batch_row &r, int shown) {
    csv_field(out, file);
    out += ',';
    csv_number(out, r.line);
    out += ",반려,,,,,오류가 더 있습니다 (처음 ";
    csv_number(out, shown);
    out += "개만 보임),,\r\n";
}

// The same, as a text: "64~66", "64", or "".
inline std::string byte_columns(int32_t position, int32_t width) {
    std::string out;
    append_byte_columns(out, position, width);
    return out;
}

// ---- JSON -------------------------------------------------------------------

// A JSON string of UTF-8 text: " and \ escaped, control characters as
// \b \t \n \f \r or \u00XX (lowercase hex), other characters as they are
// (DEL and U+0080..U+009F too).  Bytes that are no well-formed UTF-8 become
// U+FFFD: one for each byte that cannot start a character, one for each
// beginning of a character that the next byte breaks off (that byte is read
// again) or that the text ends within.
void json_string(std::string &out, std::string_view text);

// Appends ltcgroup's JSON Lines row of a batch row (one object and a LF).
// all_findings: with "findings" (every finding) and "more_findings".
void append_jsonl_row(std::string &out, std::string_view file, const ltc_batch_row &row, bool all_findings);

// ---- The summary --------------------------------------------------------------

// The rejections of one rule: how many lines it rejected first, and the
// message of the first of them.
struct rule_count {
    std::uint64_t lines = 0;
    std::string message;  // UTF-8
};

struct tally {
    std::uint64_t lines = 0, accepted = 0, rejected = 0;
    std::map<std::string, std::uint64_t, std::less<>> groups;   // group code ("" when none applies)
    std::map<std::string, rule_count, std::less<>> rejections;  // by the rule of the first finding

    // Counts the line; with `by_kind`, its group or first finding's rule too.
    void count(const ltc_batch_row &row, bool by_kind);
    // Adds the counts of a later part of the input.
    void merge(const tally &other);
    void clear() { *this = tally{}; }

private:
    // The map entries found last, each in the slot of a hash of its key:
    // most rows are counted without a search of the maps.  A copy starts
    // empty (its entries would be another tally's).
    template <typename Key, typename Entry, std::size_t Size> struct recent {
        static constexpr std::size_t size = Size;
        std::array<Key, Size> key{};
        std::array<Entry *, Size> entry{};
        recent() = default;
        recent(const recent &) {}
        recent &operator=(const recent &) {
            key.fill(Key{});
            return *this;
        }
    };
    // Groups by their code's bytes and a top bit (0: an empty slot).
    recent<std::uint32_t, std::pair<const std::string, std::uint64_t>, 32> recent_groups_;
    // Rules by the address of their text: a row's rule points into the
    // library's static texts (the text is still compared).
    recent<const char *, std::pair<const std::string, rule_count>, 512> recent_rules_;
};

// A rule among the summary's rejections, with its message as the catalogue
// gives it (ltc_rule_find), else the first line's: where a line's message
// holds a number of its own (the byte of a NUL), the catalogue has N in its
// place.
struct ranked_rule {
    std::string rule;
    std::uint64_t lines = 0;
    std::string message;  // UTF-8
};

// The rules that rejected lines, the most frequent first, then in the order
// of their ids.
std::vector<ranked_rule> ranked_rejections(const tally &t);

// How many of them a summary lists; it counts the others.
constexpr std::size_t summary_rules_shown = 10;

// ---- Form versions and rule kinds ----------------------------------------------

// The library's form versions (ltc_form_version_get), in its order.
const std::vector<ltc_form_version_info> &form_versions();

// A version by its label as people read it ("091", "구 서식"): its Korean
// label; the label itself when no version has it.
std::string form_version_name(std::string_view label);

// A rule's kind (LTC_RULE_*) as the rule lists name it in English:
// "intake", "validation", "classification" ("unknown" for another number).
const char *rule_kind_key(int32_t kind);

} // namespace ltcgroup
