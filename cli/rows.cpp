#include "rows.h"

#include <cstdio>

namespace ltcgroup {

namespace {

void csv_row(std::string &out, const row_options &options, std::string_view file, const ltc_batch_row &r,
             const ltc_batch_finding *f, int finding_number) {
    append_csv_row(out, csv_origin{file, r.line, r.length}, r, f, options.all_findings, finding_number);
}

} // namespace

namespace {
void ko_table_rows(std::string &out, const row_options &options, std::string_view file, const ltc_batch_row &r) {
    if (r.result == 1) {
        append_ko_table_row(out, file, r, nullptr, "");
        return;
    }
    const int count = options.all_findings ? r.finding_count : 1;
    for (int i = 0; i < count; ++i) append_ko_table_row(out, file, r, &r.findings[i], r.findings[i].hint_utf8);
    if (options.all_findings && r.more_findings) append_ko_table_more_row(out, file, r, r.finding_count);
}
} // namespace

std::string header(const row_options &options) {
    if (options.format == output_format::jsonl) return {};
    if (options.format == output_format::ko_table) return std::string(ko_table_header);
    return std::string(options.bom ? "\xef\xbb\xbf" : "") + csv_header(options.all_findings);
}

void append_rows(std::string &out, const row_options &options, std::string_view file, const ltc_batch_row &r) {
    if (options.format == output_format::ko_table) {
        ko_table_rows(out, options, file, r);
        return;
    }
    if (options.format == output_format::jsonl) {
        append_jsonl_row(out, file, r, options.all_findings);
        return;
    }
    if (!options.all_findings || r.result == 1) {
        csv_row(out, options, file, r, r.result == 1 ? nullptr : &r.findings[0], r.result == 1 ? 0 : 1);
        return;
    }
    for (int i = 0; i < r.finding_count; ++i) csv_row(out, options, file, r, &r.findings[i], i + 1);
    // A row of its own says that the list was cut short.
    if (r.more_findings) append_csv_more_row(out, csv_origin{file, r.line, r.length}, r);
}

} // namespace ltcgroup
