// The Korean table for spreadsheets ("엑셀용 한글 표"), from batch rows.
// Header-only and free of other libraries, like csv_row.h: every program
// that writes this table (ltcgroup --format ko-table, the checker page)
// writes it with this code, byte for byte the same.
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
#pragma once

#include "csv_row.h"

#include "ltcgrouper.h"
#include "ltcgrouper_batch.h"

#include <string>
#include <string_view>

namespace ltcgroup {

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

} // namespace ltcgroup
