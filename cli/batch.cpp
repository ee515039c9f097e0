/*
 * Turns a batch's lines into output rows, starting at `next` and checking the limit before each
 * line, so the line that crosses `output_limit` is still finished. UTF-8 input is first converted
 * to CP949 by the worker's converter, which, like the explanation, is kept across batches. Each
 * explanation is counted and appended as rows.
 */
#include "batch.h"

namespace ltcgroup {

void group_batch(batch &b, const row_options &rows, grouping_state &state, std::size_t output_limit) {
    const uint32_t options = rows.all_findings ? LTC_EXPLAIN_ALL_FINDINGS : 0u;
    const bool utf8 = b.encoding == text_encoding::utf8;
    if (utf8 && !state.converter) state.converter.emplace();
    ltc_explanation &e = state.explanation;
    // Rough bytes per line for the reserve: 100 lines left in CSV reserve 9600 bytes, unless
    // `output_limit` is smaller.
    const std::size_t per_line = rows.format == output_format::csv ? 96 : 512;
    b.output.reserve(std::min(output_limit, (b.block.lines.size() - b.next) * per_line));
    while (b.next < b.block.lines.size() && b.output.size() < output_limit) {
        const line_block::line &line = b.block.lines[b.next];
        const line_origin origin{b.file, b.first_line + b.next, line.length};
        e.size = sizeof e;
        const char *text = b.block.text(line);
        const std::string_view kept(text, line.kept);
        // Tells the converter and the contradiction check that the kept text is only the start of
        // the line.
        const bool cut = line.length > line.kept;
        std::optional<std::size_t> bad;
        if (line.nul != no_nul) {
            // The library would see only the bytes before it.
            if (!state.converter) state.converter.emplace();
            // Created here even for CP949 input, because `explain_nul_byte` needs it.
            explain_nul_byte(line.nul, *state.converter, e);
        } else {
            if (utf8) {
                // `bad` gets a position when the text cannot be converted; otherwise the library
                // reads the converted copy.
                bad = state.converter->convert(kept, cut, state.converted);
                text = state.converted.c_str();
            }
            // Of a detected encoding, only a line that does not read in it
            // (UTF-8) or reads better in the other (CP949) may contradict it.
            if (b.detected && b.contradiction == 0 && (utf8 ? bad.has_value() : true) &&
                contradicts(b.encoding, kept, cut))
                b.contradiction = origin.number;
            if (bad)
                explain_unconvertible(*bad, e);
            else
                ltc_explain(text, options, &e);
        }
        b.counts.count(e);
        append_rows(b.output, rows, origin, e);
        // Advanced last, so a later call resumes at the first line without rows.
        ++b.next;
    }
}

} // namespace ltcgroup
