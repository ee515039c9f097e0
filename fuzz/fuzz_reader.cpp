// Fuzz target for ltcgroup's reader: the bytes of an input, delivered in
// chunks of arbitrary sizes, read in batches of arbitrary limits, their rows
// made in pieces of arbitrary output limits, in CP949, in UTF-8, or in the
// encoding the input's start shows.
//
// On every input the JSON Lines rows must be exactly one per line (a line
// ends at LF; a last line without LF counts), in order, numbered from 1, with
// the line's full length, and each must say what a direct kx_cf_getcode12
// call on that line says (result, code, message); a line with a NUL byte
// must be an `input` row naming its first NUL, and in UTF-8 mode a line that
// iconv cannot convert to CP949 must be an `input` row instead.
#include "batch.h"
#include "input.h"
#include "rows.h"

#include "ltcgrouper.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, std::size_t line) {
    std::fprintf(stderr, "fuzz_reader: line %zu: %s\n", line, what);
    std::abort();
}

// The whole text converted, or nothing when iconv refuses a byte of it.
std::optional<std::string> iconv_all(const char *to, const char *from, const std::string &text) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
    std::string out(text.size() * 4 + 8, '\0');
    char *in = const_cast<char *>(text.data());
    std::size_t in_left = text.size(), out_left = out.size();
    char *o = out.data();
    const bool ok = iconv(cd, &in, &in_left, &o, &out_left) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &o, &out_left) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    const auto choice = static_cast<ltcgroup::encoding_choice>(fdp.ConsumeIntegralInRange<int>(0, 2));
    ltcgroup::row_options rows;
    rows.format = ltcgroup::output_format::jsonl;
    rows.all_findings = fdp.ConsumeBool();
    const std::size_t max_lines = fdp.ConsumeIntegralInRange<std::size_t>(1, 300);
    const std::size_t max_bytes = fdp.ConsumeIntegralInRange<std::size_t>(1, 1 << 14);
    const std::size_t output_limit = fdp.ConsumeIntegralInRange<std::size_t>(1, 1 << 16);
    const std::size_t largest_chunk = fdp.ConsumeIntegralInRange<std::size_t>(1, 1 << 12);
    std::uint32_t chunk_seed = fdp.ConsumeIntegral<std::uint32_t>() | 1u;
    const std::string text = fdp.ConsumeRemainingBytesAsString();

    // The source hands out chunks of 1 to largest_chunk bytes.
    std::size_t delivered = 0;
    ltcgroup::input_file in("fuzz", [&](char *to, std::size_t room) -> std::size_t {
        chunk_seed ^= chunk_seed << 13;
        chunk_seed ^= chunk_seed >> 17;
        chunk_seed ^= chunk_seed << 5;
        const std::size_t n = std::min({room, text.size() - delivered, 1 + chunk_seed % largest_chunk});
        std::memcpy(to, text.data() + delivered, n);
        delivered += n;
        return n;
    });
    const bool utf8 = in.choose_encoding(choice) == ltcgroup::text_encoding::utf8;
    const bool expected_utf8 =
        choice == ltcgroup::encoding_choice::utf8 ||
        (choice == ltcgroup::encoding_choice::detect &&
         ltcgroup::detect_encoding(std::string_view(text).substr(0, ltcgroup::encoding_sample_bytes),
                                   text.size() < ltcgroup::encoding_sample_bytes) == ltcgroup::text_encoding::utf8);
    if (utf8 != expected_utf8) fail("encoding", 0);

    // Read and group as ltcgroup does, writing each piece of output in turn.
    std::string output;
    auto state = std::make_unique<ltcgroup::grouping_state>();
    ltcgroup::batch b;
    const std::string name = "fuzz";
    std::uint64_t number = 0;
    for (;;) {
        b.reset();
        b.file = &name;
        b.first_line = number + 1;
        b.encoding = utf8 ? ltcgroup::text_encoding::utf8 : ltcgroup::text_encoding::cp949;
        b.detected = choice == ltcgroup::encoding_choice::detect;
        const std::size_t added = in.read_lines(b.block, max_lines, max_bytes);
        if (added == 0) break;
        number += added;
        while (!b.finished()) {
            ltcgroup::group_batch(b, rows, *state, output_limit);
            output += b.output;
            b.output.clear();
        }
    }
    if (delivered != text.size()) fail("input not read to its end", 0);

    // The lines, as the file holds them.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t lf = text.find('\n', start);
        lines.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
        start = lf == std::string::npos ? text.size() : lf + 1;
    }
    if (utf8 && !lines.empty() && lines[0].rfind("\xef\xbb\xbf", 0) == 0) lines[0].erase(0, 3);

    std::size_t row = 0;
    for (std::size_t start = 0; start < output.size(); ++row) {
        const std::size_t end = output.find('\n', start);
        if (end == std::string::npos) fail("a row without its LF", row + 1);
        if (row >= lines.size()) fail("more rows than lines", row + 1);
        const nlohmann::json j = nlohmann::json::parse(output.substr(start, end - start));
        start = end + 1;
        const std::string &line = lines[row];
        if (j["line"] != row + 1) fail("line number", row + 1);
        if (j["length"] != line.size()) fail("length", row + 1);
        if (const std::size_t nul = line.find('\0'); nul != std::string::npos) {
            if (j["stage"] != "input" || j["result"] != -1 || j["message"] != ltcgroup::nul_byte_message(nul))
                fail("a line with a NUL byte not its input row", row + 1);
            continue;
        }

        std::string library_text = line;
        if (utf8) {
            // The reader keeps 4096 bytes of a line (the library reads 600).
            std::string kept = line.substr(0, ltcgroup::kept_line_bytes);
            std::optional<std::string> converted = iconv_all("CP949", "UTF-8", kept);
            // A sequence cut where the kept bytes end is no fault of the line.
            for (std::size_t cut = 1; !converted && line.size() > kept.size() && cut <= 3; ++cut)
                converted = iconv_all("CP949", "UTF-8", kept.substr(0, kept.size() - cut));
            if (!converted) {
                if (j["stage"] != "input" || j["result"] != -1) fail("an unconvertible line not an input row", row + 1);
                continue;
            }
            library_text = *converted;
        }
        char code[LTC_CODE_SIZE] = {};
        char message[LTC_MESSAGE_SIZE] = {};
        const int result = kx_cf_getcode12(library_text.c_str(), code, message);
        if (j["result"] != result) fail("result", row + 1);
        if (j["group_code"] != std::string(code, strnlen(code, sizeof code))) fail("group code", row + 1);
        if (result == -1) {
            const std::optional<std::string> shown = iconv_all("CP949", "UTF-8", j["message"].get<std::string>());
            if (!shown || *shown != std::string(message)) fail("message", row + 1);
        }
    }
    if (row != lines.size()) fail("fewer rows than lines", row + 1);
    return 0;
}
