#include "batch.h"

namespace ltcgroup {

void group_batch(batch &b, const row_options &rows, bool utf8_input, grouping_state &state,
                 std::size_t output_limit) {
    const uint32_t options = rows.all_findings ? LTC_EXPLAIN_ALL_FINDINGS : 0u;
    if (utf8_input && !state.converter) state.converter.emplace();
    ltc_explanation &e = state.explanation;
    const std::size_t per_line = rows.format == output_format::csv ? 96 : 512;
    b.output.reserve(std::min(output_limit, (b.block.lines.size() - b.next) * per_line));
    while (b.next < b.block.lines.size() && b.output.size() < output_limit) {
        const line_block::line &line = b.block.lines[b.next];
        const line_origin origin{b.file, b.first_line + b.next, line.length};
        e.size = sizeof e;
        const char *text = b.block.text(line);
        std::optional<std::size_t> bad;
        if (utf8_input) {
            bad = state.converter->convert(std::string_view(text, line.kept), line.length > line.kept,
                                           state.converted);
            text = state.converted.c_str();
        }
        if (bad)
            explain_unconvertible(*bad, e);
        else
            ltc_explain(text, options, &e);
        b.counts.count(e);
        append_rows(b.output, rows, origin, e);
        ++b.next;
    }
}

} // namespace ltcgroup
