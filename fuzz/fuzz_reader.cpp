// Fuzz target for batches: the bytes of an input fed in chunks whose sizes
// the fuzzer chooses, with 0, 1 or 2 worker threads, a small or the default
// memory budget, in CP949, in UTF-8, in UTF-16 (either order) or in the
// encoding the input's start shows, with the first finding or all of them
// (capped or not); the fuzzer may start the input with a UTF-16 byte order
// mark.
//
// The batches are kept from one input to the next and reset before each
// use.  The rows must be exactly the rows of the same input fed as one chunk
// without threads, and each must say what a direct ltc_explain says of its
// line as cut out here the plain way: LF ends a line, a last line without
// LF counts, a UTF-8 input loses the byte order mark of its first line, of a
// line 4096 bytes are kept (converted from UTF-8 by iconv, a character cut
// at their end left out) and its full length counted; a line with a NUL
// byte, or UTF-8 that iconv cannot convert to CP949, is an `input` row.  In
// UTF-16 the same with code units: the LF code unit ends a line, the code
// unit 0 is a NUL, the byte order mark of the first line is dropped, iconv
// converts from UTF-16LE or BE; offsets count bytes.  An input whose start
// reads as UTF-16 without a byte order mark is refused whole, once.
#include "ltcgrouper.h"
#include "ltcgrouper_batch.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, std::uint64_t line) {
    std::fprintf(stderr, "fuzz_reader: line %llu: %s\n", static_cast<unsigned long long>(line), what);
    std::abort();
}

// ---- The batch's rows, kept past their callback ------------------------------------

struct kept_finding {
    ltc_batch_finding f;
    std::string message_cp949, message_utf8, field_name, field_label;
};

struct kept_row {
    ltc_batch_row row;  // findings left NULL
    std::vector<kept_finding> findings;
};

struct collector {
    std::vector<kept_row> rows;
    std::uint64_t next_sequence = 0;
};

int marker;  // what the prepare callback leaves for deliver

void LTC_CALL prepare(void *, ltc_batch_block *block) { block->user_data = &marker; }

int LTC_CALL deliver(void *user, const ltc_batch_block *block) {
    auto &c = *static_cast<collector *>(user);
    if (block->sequence != c.next_sequence++) fail("blocks out of order", 0);
    if (block->user_data != &marker) fail("a block not prepared", 0);
    for (std::size_t i = 0; i < block->row_count; ++i) {
        kept_row k;
        std::memcpy(static_cast<void *>(&k.row), &block->rows[i], sizeof k.row);
        k.row.findings = nullptr;
        for (int j = 0; j < block->rows[i].finding_count; ++j) {
            const ltc_batch_finding &f = block->rows[i].findings[j];
            k.findings.push_back({f, f.message_cp949, f.message_utf8, f.field_name, f.field_label_utf8});
        }
        c.rows.push_back(std::move(k));
    }
    return 0;
}

struct run_options {
    int32_t encoding;
    uint32_t explain;
    int32_t max_findings;
    int32_t threads;
    uint64_t budget;
};

struct run_result {
    std::vector<kept_row> rows;
    int32_t encoding;
    bool refused = false;  // as UTF-16 without a byte order mark
};

// A batch for each setting, kept from one input to the next and reset
// before each use: making one (its threads, the first blocks' memory) costs
// far more than a run.
struct kept_batch {
    collector c;
    ltc_batch *b = nullptr;
    ~kept_batch() { ltc_batch_destroy(b); }
};

kept_batch &batch_for(const run_options &r) {
    static std::map<std::tuple<int32_t, uint32_t, int32_t, int32_t, uint64_t>, std::unique_ptr<kept_batch>> kept;
    std::unique_ptr<kept_batch> &k = kept[{r.encoding, r.explain, r.max_findings, r.threads, r.budget}];
    if (!k) {
        k = std::make_unique<kept_batch>();
        ltc_batch_options o;
        ltc_batch_options_init(&o);
        o.input_encoding = r.encoding;
        o.explain_options = r.explain;
        o.max_findings = r.max_findings;
        o.threads = r.threads;
        o.memory_budget = r.budget;
        int32_t error = 0;
        k->b = ltc_batch_create(&o, deliver, prepare, &k->c, &error);
        if (k->b == nullptr) fail(ltc_batch_error_text(error), 0);
    } else if (ltc_batch_reset(k->b) != LTC_BATCH_OK) {
        fail("reset refused", 0);
    }
    k->c = collector{};
    return *k;
}

// Feeds text in chunks of the sizes given, in turn (one chunk when none;
// not all of them empty).
run_result run(const run_options &r, const std::string &text, const std::vector<std::size_t> &chunks) {
    kept_batch &k = batch_for(r);
    collector &c = k.c;
    ltc_batch *const b = k.b;
    std::size_t at = 0;
    bool refused = false;
    const auto refusal = [&](int32_t result, bool last) {
        if (result == LTC_BATCH_OK && !refused) return;
        if (result == LTC_BATCH_ERROR_UTF16_WITHOUT_BOM && !refused) {
            refused = true;
            return;
        }
        if (!refused || result != LTC_BATCH_ERROR_STATE) fail(last ? "the last chunk refused" : "a chunk refused", 0);
    };
    for (std::size_t k = 0; !chunks.empty() && at < text.size(); ++k) {
        const std::size_t n = std::min(chunks[k % chunks.size()], text.size() - at);
        refusal(ltc_batch_feed(b, text.data() + at, n, 0), false);
        at += n;
    }
    refusal(ltc_batch_feed(b, text.data() + at, text.size() - at, 1), true);
    ltc_batch_info info{};
    info.size = sizeof info;
    if (ltc_batch_get_info(b, &info) != LTC_BATCH_OK) fail("no info", 0);
    if (info.lines != c.rows.size() || (!refused && info.bytes != text.size())) fail("info: lines or bytes", 0);
    if (refused && (!c.rows.empty() || info.encoding != LTC_BATCH_ENCODING_AUTO)) fail("refused, yet read", 0);
    if (info.memory_peak > info.memory_budget) fail("over the memory budget", 0);
    return {std::move(c.rows), info.encoding, refused};
}

bool same_finding(const kept_finding &a, const kept_finding &b) {
    return a.f.message_id == b.f.message_id && a.message_cp949 == b.message_cp949 && a.message_utf8 == b.message_utf8 &&
           a.f.field_id == b.f.field_id && a.field_name == b.field_name && a.field_label == b.field_label &&
           a.f.position == b.f.position && a.f.width == b.f.width;
}

// ---- The plain reference --------------------------------------------------------

// The whole text converted, or nothing when iconv refuses a byte of it
// (then *bad, if given, is that byte's offset).
std::optional<std::string> iconv_all(const char *to, const char *from, const std::string &text,
                                     std::size_t *bad = nullptr) {
    // A descriptor for each pair of encodings, opened once: opening one
    // loads the converter's module and closing it unloads it again, which
    // cost more than the conversions.
    struct descriptor {
        iconv_t cd = reinterpret_cast<iconv_t>(-1);
        ~descriptor() {
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        }
    };
    static std::map<std::pair<std::string, std::string>, descriptor> opened;
    iconv_t &cd = opened[{to, from}].cd;
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial state
    std::string out(text.size() * 4 + 8, '\0');
    char *in = const_cast<char *>(text.data());
    std::size_t in_left = text.size(), out_left = out.size();
    char *o = out.data();
    const bool ok = iconv(cd, &in, &in_left, &o, &out_left) != static_cast<std::size_t>(-1) &&
                    iconv(cd, nullptr, nullptr, &o, &out_left) != static_cast<std::size_t>(-1);
    if (!ok) {
        if (bad != nullptr) *bad = static_cast<std::size_t>(in - text.data());
        return std::nullopt;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

// UTF-8 when the input starts with a byte order mark, or when its first
// 64 KiB are UTF-8 that holds Hangul (the inputs here are shorter).
bool reads_as_utf8(const std::string &text) {
    if (text.rfind("\xef\xbb\xbf", 0) == 0) return true;
    const std::optional<std::string> wide = iconv_all("UTF-32LE", "UTF-8", text.substr(0, 64 << 10));
    if (!wide) return false;
    for (std::size_t i = 0; i + 4 <= wide->size(); i += 4) {
        std::uint32_t c;
        std::memcpy(&c, wide->data() + i, 4);
        if ((c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x3131 && c <= 0x318E)) return true;
    }
    return false;
}

// The encoding of an input whose start decides it: UTF-16 by its byte
// order mark, UTF-8 as above; nothing (refused) for a start of two-byte
// units of which at least a quarter, nearly all on one side, hold a NUL.
std::optional<int32_t> decided_encoding(const std::string &text) {
    if (text.rfind("\xff\xfe", 0) == 0) return LTC_BATCH_ENCODING_UTF16LE;
    if (text.rfind("\xfe\xff", 0) == 0) return LTC_BATCH_ENCODING_UTF16BE;
    if (text.rfind("\xef\xbb\xbf", 0) == 0) return LTC_BATCH_ENCODING_UTF8;
    const std::string start = text.substr(0, 64 << 10);
    std::size_t even = 0, odd = 0;
    for (std::size_t i = 0; i + 1 < start.size(); i += 2) {
        even += start[i] == '\0';
        odd += start[i + 1] == '\0';
    }
    const std::size_t units = start.size() / 2;
    if (units >= 2 && std::max(even, odd) * 4 >= units && std::min(even, odd) * 8 <= std::max(even, odd))
        return std::nullopt;
    return reads_as_utf8(text) ? LTC_BATCH_ENCODING_UTF8 : LTC_BATCH_ENCODING_CP949;
}

void expect_input_row(const kept_row &k, int32_t id, const std::string &message, std::uint64_t line) {
    if (k.row.result != -1 || k.row.stage != LTC_STAGE_INPUT || k.findings.size() != 1) fail("not an input row", line);
    const kept_finding &f = k.findings[0];
    if (f.f.message_id != id || f.message_utf8 != message) fail("input row: message", line);
    if (iconv_all("CP949", "UTF-8", f.message_utf8) != f.message_cp949) fail("input row: CP949 message", line);
    if (f.f.field_id != -1 || !f.field_name.empty() || f.f.position != -1 || f.f.width != 0) fail("input row: field", line);
    if (k.row.group_code[0] != '\0' || k.row.layout[0] != '\0' || k.row.line_length != 0) fail("input row: grouped", line);
}

// The row says what ltc_explain says of text.
void expect_explained(const kept_row &k, const std::string &text, const run_options &r, std::uint64_t line) {
    // One explanation for every line: it is 36 KiB, and a fresh one per line
    // (allocated and zeroed) took most of the target's time.
    static const std::unique_ptr<ltc_explanation> kept = std::make_unique<ltc_explanation>();
    ltc_explanation *const e = kept.get();
    std::memset(static_cast<void *>(e), 0, sizeof *e);
    e->size = sizeof *e;
    const bool all = r.explain != 0;
    ltc_explain(text.c_str(), all ? LTC_EXPLAIN_ALL_FINDINGS : 0u, e);
    const ltc_batch_row &w = k.row;
    if (w.result != e->result || w.stage != e->stage) fail("result or stage", line);
    if (std::strcmp(w.group_code, e->group_code) != 0 || std::strcmp(w.layout, e->layout) != 0) fail("code or layout", line);
    if (w.line_length != e->line_length) fail("line length", line);
    if (w.rule_set != e->rule_set || w.adl_score != e->adl_score || w.ulcer_total != e->ulcer_total ||
        w.skin_care_count != e->skin_care_count || w.tube_feeding_indicator != e->tube_feeding_indicator ||
        w.parenteral_nutrition_indicator != e->parenteral_nutrition_indicator ||
        std::memcmp(w.category_met, e->category_met, sizeof w.category_met) != 0 ||
        std::memcmp(w.subgroup_code, e->subgroup_code, sizeof w.subgroup_code) != 0 ||
        std::memcmp(w.major_category, e->major_category, sizeof w.major_category) != 0 ||
        w.category1_tier_count != e->category1_tier_count)
        fail("classification", line);
    if (e->result == 1) {
        if (!k.findings.empty() || w.more_findings != 0) fail("findings of an accepted line", line);
        return;
    }
    const ltc_finding *listed = all ? e->findings : &e->failure;
    const int count = all ? e->finding_count : 1;
    const int cap = r.max_findings == 0 ? LTC_MAX_FINDINGS : r.max_findings;
    const int expected = all ? std::min(count, cap) : 1;
    if (static_cast<int>(k.findings.size()) != expected) fail("finding count", line);
    if (w.more_findings != (all && (e->more_findings != 0 || count > cap) ? 1 : 0)) fail("more findings", line);
    for (int i = 0; i < expected; ++i) {
        const kept_finding &f = k.findings[static_cast<std::size_t>(i)];
        const ltc_finding &x = listed[i];
        const char *label = all ? e->finding_labels_utf8[i] : e->failure_label_utf8;
        if (f.f.message_id < 1 || f.message_cp949 != x.message_cp949 || f.message_utf8 != x.message_utf8)
            fail("finding: message", line);
        if (f.field_name != x.field_name || f.field_label != label || (f.f.field_id < 0) != (x.field_name[0] == '\0'))
            fail("finding: field", line);
        if (f.f.position != x.field_position || f.f.width != x.field_width) fail("finding: place", line);
    }
    // The first finding is what kx_cf_getcode12 reports.
    char code[LTC_CODE_SIZE] = {};
    char message[LTC_MESSAGE_SIZE] = {};
    if (kx_cf_getcode12(text.c_str(), code, message) != -1 || k.findings[0].message_cp949 != message)
        fail("first finding is not kx_cf_getcode12's", line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider fdp(data, size);
    run_options r{};
    r.encoding = fdp.ConsumeIntegralInRange<int32_t>(LTC_BATCH_ENCODING_AUTO, LTC_BATCH_ENCODING_UTF16BE);
    const int mark = fdp.ConsumeIntegralInRange<int>(0, 2);  // none, FF FE, FE FF
    r.explain = fdp.ConsumeBool() ? LTC_EXPLAIN_ALL_FINDINGS : 0u;
    r.max_findings = fdp.ConsumeBool() ? fdp.ConsumeIntegralInRange<int32_t>(1, 4) : 0;
    // Worker threads for one input in eight: waking them, and the leak
    // checks that must stop each of them, cost more than the rest.
    r.threads = fdp.ConsumeIntegralInRange<int>(0, 7) == 0 ? fdp.ConsumeIntegralInRange<int32_t>(1, 2) : 0;
    r.budget = fdp.ConsumeBool() ? LTC_BATCH_MIN_BUDGET : 0;
    std::vector<std::size_t> chunks(fdp.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (std::size_t &n : chunks) n = fdp.ConsumeIntegralInRange<std::size_t>(0, 5000);  // empty ones too
    if (std::all_of(chunks.begin(), chunks.end(), [](std::size_t n) { return n == 0; })) chunks.clear();
    const std::string text = (mark == 1 ? "\xff\xfe" : mark == 2 ? "\xfe\xff" : "") + fdp.ConsumeRemainingBytesAsString();

    const run_result chunked = run(r, text, chunks);
    run_options whole_options = r;
    whole_options.threads = 0;
    const run_result whole = run(whole_options, text, {});

    // Chunks and threads change nothing.
    if (chunked.encoding != whole.encoding || chunked.refused != whole.refused)
        fail("encoding differs between chunkings", 0);
    if (chunked.rows.size() != whole.rows.size()) fail("row count differs between chunkings", 0);
    for (std::size_t i = 0; i < whole.rows.size(); ++i) {
        const kept_row &a = chunked.rows[i], &b = whole.rows[i];
        if (std::memcmp(&a.row, &b.row, sizeof a.row) != 0 || a.findings.size() != b.findings.size() ||
            !std::equal(a.findings.begin(), a.findings.end(), b.findings.begin(), same_finding))
            fail("row differs between chunkings", i + 1);
    }

    // The encoding, and the lines as the input holds them.
    const std::optional<int32_t> expected =
        r.encoding == LTC_BATCH_ENCODING_AUTO ? decided_encoding(text) : std::optional<int32_t>(r.encoding);
    if (!expected) {
        if (!whole.refused) fail("UTF-16 without a byte order mark read", 0);
        return 0;
    }
    if (whole.refused || whole.encoding != *expected) fail("encoding", 0);
    const bool utf8 = *expected == LTC_BATCH_ENCODING_UTF8;
    const bool utf16 = *expected == LTC_BATCH_ENCODING_UTF16LE || *expected == LTC_BATCH_ENCODING_UTF16BE;
    const char *utf16_name = *expected == LTC_BATCH_ENCODING_UTF16BE ? "UTF-16BE" : "UTF-16LE";
    const std::string lf16 = *expected == LTC_BATCH_ENCODING_UTF16BE ? std::string("\0\n", 2) : std::string("\n\0", 2);
    struct line_place {
        std::size_t offset, length;
    };
    std::vector<line_place> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t lf = std::string::npos;
        if (!utf16) {
            lf = text.find('\n', start);
        } else {
            for (std::size_t i = start; i + 1 < text.size() && lf == std::string::npos; i += 2)
                if (text.compare(i, 2, lf16) == 0) lf = i;
        }
        const std::size_t end = lf == std::string::npos ? text.size() : lf;
        lines.push_back({start, end - start});
        start = lf == std::string::npos ? text.size() : lf + (utf16 ? 2 : 1);
    }
    if (utf8 && !lines.empty() && text.rfind("\xef\xbb\xbf", 0) == 0 && lines[0].length >= 3) {
        lines[0].offset += 3;
        lines[0].length -= 3;
    }
    const std::string bom16 = *expected == LTC_BATCH_ENCODING_UTF16BE ? "\xfe\xff" : "\xff\xfe";
    if (utf16 && !lines.empty() && text.rfind(bom16, 0) == 0 && lines[0].length >= 2) {
        lines[0].offset += 2;
        lines[0].length -= 2;
    }
    if (whole.rows.size() != lines.size()) fail("rows and lines differ in number", 0);

    std::uint32_t contradicting = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const kept_row &k = whole.rows[i];
        const std::uint64_t number = i + 1;
        const std::string line = text.substr(lines[i].offset, lines[i].length);
        if (k.row.line != number || k.row.offset != lines[i].offset || k.row.length != line.size())
            fail("line number, offset or length", number);
        const bool cut = line.size() > LTC_BATCH_KEPT_BYTES;
        if (((k.row.flags & LTC_BATCH_ROW_CUT) != 0) != cut) fail("cut flag", number);
        if ((k.row.flags & LTC_BATCH_ROW_CONTRADICTS_ENCODING) != 0 && ++contradicting > 1)
            fail("more than one line contradicts the encoding", number);

        std::size_t nul = std::string::npos;
        if (!utf16) {
            nul = line.find('\0');
        } else {
            for (std::size_t i = 0; i + 1 < line.size() && nul == std::string::npos; i += 2)
                if (line[i] == '\0' && line[i + 1] == '\0') nul = i;
        }
        if (nul != std::string::npos) {
            expect_input_row(k, LTC_BATCH_MESSAGE_NUL_BYTE,
                             "입력 줄에 NUL 바이트(0x00)가 있습니다 (" + std::to_string(nul + 1) + "번째 바이트)", number);
            continue;
        }
        std::string library_text = line.substr(0, LTC_BATCH_KEPT_BYTES);
        if (utf8) {
            const std::string kept = library_text;
            std::size_t bad = 0;
            std::optional<std::string> converted = iconv_all("CP949", "UTF-8", kept, &bad);
            // A character cut where the kept bytes end is no fault of the line.
            for (std::size_t drop = 1; !converted && cut && bad + 4 > kept.size() && drop <= 3; ++drop)
                converted = iconv_all("CP949", "UTF-8", kept.substr(0, kept.size() - drop));
            if (!converted) {
                expect_input_row(k, LTC_BATCH_MESSAGE_UNCONVERTIBLE,
                                 "input line is not UTF-8 text that CP949 can hold (byte " + std::to_string(bad + 1) + ")",
                                 number);
                continue;
            }
            library_text = *converted;
        } else if (utf16) {
            const std::string kept = library_text;
            std::size_t bad = 0;
            std::optional<std::string> converted = iconv_all("CP949", utf16_name, kept, &bad);
            // A surrogate pair cut where the kept bytes end is no fault of the line.
            const std::size_t high = *expected == LTC_BATCH_ENCODING_UTF16BE ? bad : bad + 1;
            if (!converted && cut && bad + 2 == kept.size() && (static_cast<unsigned char>(kept[high]) & 0xFC) == 0xD8)
                converted = iconv_all("CP949", utf16_name, kept.substr(0, bad));
            if (!converted) {
                expect_input_row(k, LTC_BATCH_MESSAGE_UNCONVERTIBLE,
                                 "input line is not UTF-16 text that CP949 can hold (byte " + std::to_string(bad + 1) + ")",
                                 number);
                continue;
            }
            library_text = *converted;
        }
        expect_explained(k, library_text, r, number);
    }
    return 0;
}
