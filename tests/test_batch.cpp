// Batches: a file's bytes in by chunks, one row per line out, in input order,
// each row what ltc_explain says of its line.
#include "ltcgrouper_batch.h"

#include "cp949.h"
#include "fixture.h"
#include "pictures.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using ltc_test::baseline;
using ltc_test::test_line;

// ---- Rows as the tests keep them -----------------------------------------------

struct found {
    // Message id as the batch reports it. Rows built from ltc_explain leave it 0 because
    // ltc_explain gives none, so expect_same compares id and field only when the expected side has
    // a nonzero id.
    int32_t id;
    // Message in CP949 and in UTF-8, then the field's name and its UTF-8 label, all copied into
    // owned strings.
    std::string cp949, utf8, name, label;
    // Field id, then the byte position and width of the field in the line. Rows made by input_row
    // hold -1, -1 and 0 here, because no field was read.
    int32_t field, position, width;
    std::string rule;
};

// A delivered row in a form that can be compared after the batch is gone. head keeps the fixed
// members, and the pointed-to findings and rule texts move into owned containers.
struct row_seen {
    ltc_batch_row head;  // findings and category rule pointers cleared
    std::vector<found> findings;
    // One entry for each of the six category rule pointers that a row carries. keep fills them,
    // and explained fills them from ltc_explain.
    std::vector<std::string> category_rules = std::vector<std::string>(6);
};

// Copies a row out of a delivered block. Every pointer in head is cleared so that same_rows can
// memcmp whole heads, and the texts are kept as strings so rows outlive ltc_batch_destroy.
row_seen keep(const ltc_batch_row &r) {
    row_seen s;
    s.head = r;
    s.head.findings = nullptr;
    // row_contents pointer; the line's bytes are checked only by
    // RowsCarryTheLineAsTheLibraryReadItAndEachFindingsHint through run_carried.
    s.head.line_cp949 = nullptr;  // compared by the tests of row_contents
    for (int i = 0; i < r.finding_count; ++i) {
        const ltc_batch_finding &f = r.findings[i];
        // A null rule fails the expectation but is stored as "(null)". The copy still goes ahead
        // and the row can still be compared.
        EXPECT_NE(f.rule, nullptr);
        s.findings.push_back({f.message_id, f.message_cp949, f.message_utf8, f.field_name, f.field_label_utf8,
                              f.field_id, f.position, f.width, f.rule != nullptr ? f.rule : "(null)"});
    }
    for (int k = 0; k < 6; ++k) {
        EXPECT_NE(r.category_rules[k], nullptr);
        // Kept as text and then cleared in head, for the same reason as the findings pointer.
        s.category_rules[k] = r.category_rules[k] != nullptr ? r.category_rules[k] : "(null)";
        s.head.category_rules[k] = nullptr;
    }
    return s;
}

// Two rows, field by field; `where` names the case.
void expect_same(const row_seen &a, const row_seen &b, const std::string &where) {
    // Compares one expected row with one delivered row member by member, so a failure names the
    // case, the line number and the member that differs. Message ids are checked only where the
    // expected row has them.
    const ltc_batch_row &x = a.head, &y = b.head;
    EXPECT_EQ(x.line, y.line) << where;
    EXPECT_EQ(x.offset, y.offset) << where << " line " << x.line;
    EXPECT_EQ(x.length, y.length) << where << " line " << x.line;
    EXPECT_EQ(x.flags, y.flags) << where << " line " << x.line;
    EXPECT_EQ(x.result, y.result) << where << " line " << x.line;
    EXPECT_EQ(x.stage, y.stage) << where << " line " << x.line;
    EXPECT_STREQ(x.group_code, y.group_code) << where << " line " << x.line;
    EXPECT_STREQ(x.layout, y.layout) << where << " line " << x.line;
    // The kept-line length is compared as well as length, the whole line's byte count, so that a
    // cut line (LTC_BATCH_ROW_CUT) is checked on both counts.
    EXPECT_EQ(x.line_length, y.line_length) << where << " line " << x.line;
    // The classification, byte for byte (rows are zeroed before they are filled).
    EXPECT_EQ(std::memcmp(&x.rule_set, &y.rule_set,
                          offsetof(ltc_batch_row, finding_count) - offsetof(ltc_batch_row, rule_set)),
              0)
        << where << " line " << x.line;
    EXPECT_EQ(x.finding_count, y.finding_count) << where << " line " << x.line;
    EXPECT_EQ(x.more_findings, y.more_findings) << where << " line " << x.line;
    EXPECT_EQ(a.category_rules, b.category_rules) << where << " line " << x.line;
    // Asserted rather than expected, because the loop below indexes both finding vectors by the
    // same index.
    ASSERT_EQ(a.findings.size(), b.findings.size()) << where << " line " << x.line;
    for (std::size_t i = 0; i < a.findings.size(); ++i) {
        const found &f = a.findings[i], &g = b.findings[i];
        const std::string at = where + " line " + std::to_string(x.line) + " finding " + std::to_string(i);
        EXPECT_EQ(f.cp949, g.cp949) << at;
        EXPECT_EQ(f.utf8, g.utf8) << at;
        EXPECT_EQ(f.name, g.name) << at;
        EXPECT_EQ(f.label, g.label) << at;
        EXPECT_EQ(f.position, g.position) << at;
        EXPECT_EQ(f.width, g.width) << at;
        EXPECT_EQ(f.rule, g.rule) << at;
        if (g.id != 0) {  // ltc_explain gives no ids; the expected input-stage rows do
            EXPECT_EQ(f.id, g.id) << at;
            EXPECT_EQ(f.field, g.field) << at;
        }
    }
}

// The same, without a word: for comparisons by the thousand.
bool same_rows(const std::vector<row_seen> &a, const std::vector<row_seen> &b) {
    // The silent version of expect_same. It compares every member, ids and field ids included, so
    // it is used only between two batch runs, never against rows built by explained.
    const auto same_finding = [](const found &f, const found &g) {
        return f.id == g.id && f.cp949 == g.cp949 && f.utf8 == g.utf8 && f.name == g.name && f.label == g.label &&
               f.field == g.field && f.position == g.position && f.width == g.width && f.rule == g.rule;
    };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The whole fixed part of each row, byte for byte. keep has already nulled its pointers,
        // so only values take part.
        if (std::memcmp(&a[i].head, &b[i].head, sizeof(ltc_batch_row)) != 0) return false;
        if (a[i].category_rules != b[i].category_rules) return false;
        if (!std::equal(a[i].findings.begin(), a[i].findings.end(), b[i].findings.begin(), b[i].findings.end(),
                        same_finding))
            return false;
    }
    return true;
}

void expect_same_rows(const std::vector<row_seen> &a, const std::vector<row_seen> &b, const std::string &where) {
    // Sizes first, so that the per-row loop never reads past the shorter vector.
    ASSERT_EQ(a.size(), b.size()) << where;
    for (std::size_t i = 0; i < a.size(); ++i) expect_same(a[i], b[i], where);
}

// ---- Running a batch ---------------------------------------------------------------

struct run_result {
    std::vector<row_seen> rows;
    // Block sequence numbers in delivery order. ThreadsGiveTheSameRowsInTheSameOrder expects 0, 1,
    // 2, … and ResetStartsANewInput expects them to start at 0 again after ltc_batch_reset.
    std::vector<uint64_t> sequences;
    int32_t result = 0;  // of the last feeding call
    // Filled by run just before the batch is destroyed.
    ltc_batch_info info{};
    // Set by collect when a block arrives on a thread other than the one that fed it.
    // ThreadsGiveTheSameRowsInTheSameOrder expects it to stay false even with workers.
    bool delivered_elsewhere = false;  // a block was delivered off the feeding thread
};

// The user pointer given to ltc_batch_create. feeder is the id of the thread that calls
// ltc_batch_feed, which collect compares with its own.
struct collector {
    run_result *out;
    std::thread::id feeder;
};

// Delivery callback that keeps every row of the block and returns 0 so that the batch goes on.
// Callbacks in later tests return 1 to stop it, which ltc_batch_feed reports as LTC_BATCH_STOPPED.
int LTC_CALL collect(void *user, const ltc_batch_block *block) {
    auto *c = static_cast<collector *>(user);
    if (std::this_thread::get_id() != c->feeder) c->out->delivered_elsewhere = true;
    c->out->sequences.push_back(block->sequence);
    for (std::size_t i = 0; i < block->row_count; ++i) c->out->rows.push_back(keep(block->rows[i]));
    return 0;
}

// Options that start from ltc_batch_options_init, so size and row_contents keep their initial
// values. Only the five given members are overwritten, and zeros are passed through as they stand.
ltc_batch_options options_of(int32_t encoding, uint32_t explain = 0, int32_t max_findings = 0, int32_t threads = 0,
                             uint64_t budget = 0) {
    ltc_batch_options o;
    ltc_batch_options_init(&o);
    o.input_encoding = encoding;
    o.explain_options = explain;
    o.max_findings = max_findings;
    o.threads = threads;
    o.memory_budget = budget;
    return o;
}

// Feeds the input in the given chunks (cut at the given offsets) and ends it.
run_result run(const ltc_batch_options &o, const std::string &input, const std::vector<std::size_t> &cuts = {}) {
    // Feeds each chunk [previous cut, cut) with the end flag 0 and then the rest with 1, so cuts
    // must be ascending and no larger than input.size(). r.result holds only that final call's
    // result; the earlier calls are expected to return LTC_BATCH_OK.
    run_result r;
    collector c{&r, std::this_thread::get_id()};
    int32_t error = 0;
    ltc_batch *b = ltc_batch_create(&o, collect, nullptr, &c, &error);
    EXPECT_NE(b, nullptr) << ltc_batch_error_text(error);
    // A batch that was not made yields an empty result, and the failed expectation above has
    // already recorded why.
    if (b == nullptr) return r;
    std::size_t at = 0;
    for (std::size_t cut : cuts) {
        r.result = ltc_batch_feed(b, input.data() + at, cut - at, 0);
        EXPECT_EQ(r.result, LTC_BATCH_OK);
        at = cut;
    }
    r.result = ltc_batch_feed(b, input.data() + at, input.size() - at, 1);
    // ltc_batch_get_info is told how large the caller's struct is. The Errors test shows a size
    // below the first version's being refused.
    r.info.size = sizeof r.info;
    EXPECT_EQ(ltc_batch_get_info(b, &r.info), LTC_BATCH_OK);
    ltc_batch_destroy(b);
    return r;
}

// ---- What each line should give ------------------------------------------------------

// iconv's CP949 for UTF-8 text, or the offset of the first byte it refuses;
// a sequence cut at the end of a cut line is left out.
struct iconv_result {
    // CP949 bytes converted so far. When conversion stops, this holds the bytes converted before
    // the refused byte.
    std::string text;
    // Offset of the refused byte within the input, counted from 0. It stays empty when everything
    // converted.
    std::optional<std::size_t> bad;
};

// from is the source encoding for iconv and is also used for UTF-16. The same helper serves UTF-8
// and both UTF-16 byte orders.
iconv_result iconv_cp949(const std::string &utf8, bool cut, const char *from = "UTF-8") {
    iconv_t cd = iconv_open("CP949", from);
    iconv_result r;
    // A CP949 character takes at most two bytes, and each source character here takes at least one
    // input byte, so twice the input plus some slack always holds the output.
    r.text.resize(utf8.size() * 2 + 8);
    char *in = const_cast<char *>(utf8.data()), *o = r.text.data();
    std::size_t in_left = utf8.size(), out_left = r.text.size();
    // EINVAL from iconv means the input ends inside a multibyte sequence. For a cut line that
    // sequence is the character split by the kept-bytes limit, so it is left out and not reported.
    // Any other failure, or EINVAL on an uncut line, records where conversion stopped.
    if (iconv(cd, &in, &in_left, &o, &out_left) == static_cast<std::size_t>(-1) && !(errno == EINVAL && cut))
        r.bad = static_cast<std::size_t>(in - utf8.data());
    // Shrinks the string to the bytes iconv actually wrote.
    r.text.resize(r.text.size() - out_left);
    iconv_close(cd);
    return r;
}

// Expected text of the NUL finding. The offset counts from 1, so a NUL at index 10 is reported as
// byte 11.
std::string nul_message(std::size_t offset) {
    return "입력 줄에 NUL 바이트(0x00)가 있습니다 (" + std::to_string(offset + 1) + "번째 바이트)";
}

// Expected row for a line refused before it is read: result -1, the input stage, and one finding
// with no field (field and position -1, width 0). All other members stay zero from
// value-initialisation.
row_seen input_row(int32_t id, const std::string &utf8, const std::string &cp949, const std::string &rule) {
    row_seen s{};
    s.head.result = -1;
    s.head.stage = LTC_STAGE_INPUT;
    s.head.finding_count = 1;
    s.findings.push_back({id, cp949, utf8, "", "", -1, -1, 0, rule});
    return s;
}

// ltc_explain's row for a line as the library is given it.
row_seen explained(const std::string &text, uint32_t options, int32_t max_findings) {
    // size tells ltc_explain how much of the struct it may fill, the same versioning rule as the
    // batch's info and options.
    auto e = std::make_unique<ltc_explanation>();
    e->size = sizeof *e;
    // Every line given here is expected to be explained, whether it is accepted or rejected.
    EXPECT_NE(ltc_explain(text.c_str(), options, e.get()), 0);
    row_seen s{};
    ltc_batch_row &h = s.head;
    h.result = e->result;
    h.stage = e->stage;
    std::memcpy(h.group_code, e->group_code, sizeof h.group_code);
    std::memcpy(h.layout, e->layout, sizeof h.layout);
    h.line_length = e->line_length;
    h.rule_set = e->rule_set;
    h.adl_score = e->adl_score;
    h.ulcer_total = e->ulcer_total;
    h.skin_care_count = e->skin_care_count;
    h.tube_feeding_indicator = e->tube_feeding_indicator;
    h.parenteral_nutrition_indicator = e->parenteral_nutrition_indicator;
    std::memcpy(h.category_met, e->category_met, sizeof h.category_met);
    std::memcpy(h.subgroup_code, e->subgroup_code, sizeof h.subgroup_code);
    std::memcpy(h.major_category, e->major_category, sizeof h.major_category);
    h.category1_tier_count = e->category1_tier_count;
    for (int k = 0; k < 6; ++k) s.category_rules[k] = e->category_rules[k];
    // Findings built from ltc_explain carry id 0 and field 0, which expect_same takes to mean "do
    // not compare".
    const auto add = [&](const ltc_finding &f, const char *label, const char *rule) {
        s.findings.push_back({0, f.message_cp949, f.message_utf8, f.field_name, label, 0, f.field_position,
                              f.field_width, rule});
    };
    // Only rejected lines carry findings. Without LTC_EXPLAIN_ALL_FINDINGS the row holds just the
    // failure, so more_findings stays 0.
    if (e->result < 0) {
        // A max_findings of 0 means the library's own limit. For example, with a limit of 1 and
        // two findings, one finding is kept and more_findings becomes 1 because finding_count (2)
        // is over the limit.
        const int limit = max_findings == 0 ? LTC_MAX_FINDINGS : max_findings;
        if ((options & LTC_EXPLAIN_ALL_FINDINGS) == 0) {
            add(e->failure, e->failure_label_utf8, e->failure_rule);
        } else {
            for (int i = 0; i < e->finding_count && i < limit; ++i)
                add(e->findings[i], e->finding_labels_utf8[i], e->finding_rules[i]);
            h.more_findings = e->more_findings || e->finding_count > limit ? 1 : 0;
        }
        h.finding_count = static_cast<int32_t>(s.findings.size());
    }
    return s;
}

// The row of one line (without its LF) of an input read as CP949 or UTF-8.
row_seen expected_row(const std::string &line, uint64_t number, uint64_t offset, bool utf8, uint32_t options,
                      int32_t max_findings) {
    // Only the first LTC_BATCH_KEPT_BYTES bytes are explained or converted, while length and the
    // cut flag below describe the whole line.
    const std::string kept = line.substr(0, LTC_BATCH_KEPT_BYTES);
    const bool cut = line.size() > kept.size();
    row_seen s;
    // The NUL test looks at the whole line and comes before any conversion. A NUL beyond the kept
    // bytes still rejects the line, as nul_far in mixed_cp949_lines shows.
    if (const std::size_t nul = line.find('\0'); nul != std::string::npos) {
        s = input_row(LTC_BATCH_MESSAGE_NUL_BYTE, nul_message(nul), ltc_test::cp949(nul_message(nul)), "input:nul");
    } else if (!utf8) {
        // CP949 input goes to ltc_explain as it stands, without checking its bytes.
        s = explained(kept, options, max_findings);
    } else if (const iconv_result c = iconv_cp949(kept, cut); c.bad) {
        const std::string m = "input line is not UTF-8 text that CP949 can hold (byte " + std::to_string(*c.bad + 1) + ")";
        s = input_row(LTC_BATCH_MESSAGE_UNCONVERTIBLE, m, m, "input:encoding");
    } else {
        s = explained(c.text, options, max_findings);
    }
    s.head.line = number;
    s.head.offset = offset;
    // A CR before the LF is part of the line and of its length.
    s.head.length = line.size();
    s.head.flags = cut ? LTC_BATCH_ROW_CUT : 0;
    return s;
}

// The rows of an input split at LF (a last line without LF counts), the
// first `skip` bytes (a byte order mark) being no part of the first line.
std::vector<row_seen> expected_rows(const std::string &input, bool utf8, uint32_t options = 0,
                                    int32_t max_findings = 0, std::size_t skip = 0) {
    // Each LF ends a line, so "a\n\nb" gives "a" at offset 0, "" at offset 2 and "b" at offset 3.
    // A trailing LF adds no empty row, because the loop ends when at reaches the input's size.
    std::vector<row_seen> rows;
    // Skipping the byte order mark makes the first row's offset equal to skip (3 for UTF-8), not
    // 0.
    std::size_t at = skip;
    uint64_t number = 0;
    while (at < input.size()) {
        std::size_t lf = input.find('\n', at);
        if (lf == std::string::npos) lf = input.size();
        rows.push_back(expected_row(input.substr(at, lf - at), ++number, at, utf8, options, max_findings));
        at = lf + 1;
    }
    return rows;
}

// ---- The inputs -------------------------------------------------------------------------

// Lines of every kind in CP949 (names in Hangul), without their LF.
std::vector<std::string> mixed_cp949_lines() {
    // A coma picture and a tube-feeding picture give accepted lines whose categories differ from
    // the plain baselines.
    test_line coma = ltc_test::plain_form("091");
    ltc_test::coma(coma);
    test_line fed = ltc_test::plain_form("012");
    ltc_test::tube_feeding(fed);
    std::string long_line = baseline("092").str();
    // Padded to 500 bytes past the kept bytes, so this line gets LTC_BATCH_ROW_CUT and only its
    // first LTC_BATCH_KEPT_BYTES bytes are read.
    long_line += std::string(LTC_BATCH_KEPT_BYTES + 500 - long_line.size(), ' ');
    std::string nul_kept = baseline("010").str();
    // A NUL within the kept bytes.
    nul_kept[10] = '\0';
    // Its only NUL is beyond the kept bytes, and the line is also cut, yet expected_row still
    // gives it the NUL finding.
    std::string nul_far = std::string(LTC_BATCH_KEPT_BYTES + 100, 'x') + '\0' + "tail";
    return {
        baseline("089").str(),
        baseline("013").str() + "\r",  // CR LF
        coma.str(),
        fed.str(),
        baseline("U").str(),
        baseline("090").set("a8_education_level", '9').set("a10a_smoking", '5').str(),  // two findings
        baseline("011").set("a0_institution_code", "1234567X").str(),                   // parsing
        "",
        "short",
        long_line,
        nul_kept,
        nul_far,
        baseline("091").str(),
    };
}

// final_lf chooses whether the last line is terminated. Tests use both forms to check that a last
// line without LF is still a row.
std::string joined(const std::vector<std::string> &lines, bool final_lf) {
    std::string s;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        s += lines[i];
        if (i + 1 < lines.size() || final_lf) s += '\n';
    }
    return s;
}

// The same lines in UTF-8, with a line that is not UTF-8, one with a
// character CP949 does not have, and one whose kept bytes end within a
// character.
std::vector<std::string> mixed_utf8_lines() {
    std::vector<std::string> lines;
    for (const std::string &l : mixed_cp949_lines())
        lines.push_back(l.find('\0') == std::string::npos ? ltc_test::utf8_from_cp949(l) : l);
    // Bytes 0xFF and 0xFE never occur in UTF-8, so iconv refuses the line at the first of them.
    lines.push_back(ltc_test::utf8_from_cp949(baseline("012").str()).substr(0, 40) + "\xff\xfe rest");
    // A character beyond what CP949 holds: the line is valid UTF-8 but cannot be converted.
    lines.push_back("emoji \xf0\x9f\x98\x80 here");
    // The last kept byte is the first byte of the three-byte first Hangul character, because
    // (LTC_BATCH_KEPT_BYTES - 1) + 1 = LTC_BATCH_KEPT_BYTES. iconv then stops with EINVAL and the
    // character is dropped instead of reported.
    lines.push_back(std::string(LTC_BATCH_KEPT_BYTES - 1, 'x') + "가나다");
    lines.push_back(ltc_test::utf8_from_cp949(baseline("013").str()));
    return lines;
}

// ---- UTF-16 ----------------------------------------------------------------------------------

// Text in another encoding, by iconv (the text must convert).
std::string iconv_to(const char *to, const char *from, const std::string &text) {
    // The caller's text must convert in full; a failure is recorded as a test failure but the
    // partial output is still returned.
    iconv_t cd = iconv_open(to, from);
    std::string out(text.size() * 4 + 8, '\0');
    char *in = const_cast<char *>(text.data()), *o = out.data();
    std::size_t in_left = text.size(), out_left = out.size();
    EXPECT_NE(iconv(cd, &in, &in_left, &o, &out_left), static_cast<std::size_t>(-1)) << to << " from " << from;
    out.resize(out.size() - out_left);
    iconv_close(cd);
    return out;
}

const char *utf16_name(bool big) { return big ? "UTF-16BE" : "UTF-16LE"; }

// One code unit's bytes.
std::string unit(char16_t u, bool big) {
    // One UTF-16 code unit as two bytes in the chosen order. For example, '\n' becomes 0x0A 0x00
    // in little endian and 0x00 0x0A in big endian.
    const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    return big ? std::string{hi, lo} : std::string{lo, hi};
}

// The mixed CP949 lines in UTF-16 (a NUL is the code unit 0), and lines
// only UTF-16 has: a character beyond the Basic Multilingual Plane, a lone
// surrogate, a line whose kept bytes end within a surrogate pair.
std::vector<std::string> mixed_utf16_lines(bool big) {
    std::vector<std::string> lines;
    for (const std::string &l : mixed_cp949_lines()) lines.push_back(iconv_to(utf16_name(big), "CP949", l));
    lines.push_back(iconv_to(utf16_name(big), "UTF-8", "emoji \xf0\x9f\x98\x80 here"));
    // A low surrogate with no high surrogate before it. Iconv refuses it, at the byte just after
    // the 40 converted CP949 bytes.
    lines.push_back(iconv_to(utf16_name(big), "CP949", baseline("012").str().substr(0, 40)) + unit(0xDC00, big) +
                    unit('x', big));
    // (LTC_BATCH_KEPT_BYTES / 2 - 1) two-byte units leave two kept bytes, which hold only the high
    // surrogate of the four-byte emoji. The kept bytes therefore end inside the pair, and the pair
    // is dropped as a cut character.
    lines.push_back(iconv_to(utf16_name(big), "UTF-8",
                             std::string(LTC_BATCH_KEPT_BYTES / 2 - 1, 'x') + "\xf0\x9f\x98\x80 가"));
    lines.push_back(iconv_to(utf16_name(big), "CP949", baseline("013").str()));
    return lines;
}

// The UTF-16 version of joined, with the LF written as one code unit.
std::string joined16(const std::vector<std::string> &lines, bool big, bool final_lf) {
    std::string s;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        s += lines[i];
        if (i + 1 < lines.size() || final_lf) s += unit('\n', big);
    }
    return s;
}

// The row of one UTF-16 line (without its LF), as iconv reads it.
row_seen expected_row16(const std::string &line, bool big, uint64_t number, uint64_t offset, uint32_t options) {
    const std::string kept = line.substr(0, LTC_BATCH_KEPT_BYTES);
    const bool cut = line.size() > kept.size();
    row_seen s;
    std::size_t nul = std::string::npos;
    // The NUL search walks code units at even offsets over the whole line. Only a unit whose two
    // bytes are both zero counts, and its byte offset is what the message reports.
    for (std::size_t i = 0; i + 1 < line.size() && nul == std::string::npos; i += 2)
        if (line[i] == '\0' && line[i + 1] == '\0') nul = i;
    if (nul != std::string::npos) {
        s = input_row(LTC_BATCH_MESSAGE_NUL_BYTE, nul_message(nul), ltc_test::cp949(nul_message(nul)), "input:nul");
    } else if (const iconv_result c = iconv_cp949(kept, cut, utf16_name(big)); c.bad) {
        const std::string m = "input line is not UTF-16 text that CP949 can hold (byte " + std::to_string(*c.bad + 1) + ")";
        s = input_row(LTC_BATCH_MESSAGE_UNCONVERTIBLE, m, m, "input:encoding");
    } else {
        // max_findings is always the library's own limit for UTF-16.
        s = explained(c.text, options, 0);
    }
    s.head.line = number;
    s.head.offset = offset;
    s.head.length = line.size();
    s.head.flags = cut ? LTC_BATCH_ROW_CUT : 0;
    return s;
}

// The rows of a UTF-16 input split at the LF code unit, after `skip` bytes.
std::vector<row_seen> expected_rows16(const std::string &input, bool big, uint32_t options, std::size_t skip) {
    std::vector<row_seen> rows;
    const std::string lf = unit('\n', big);
    std::size_t at = skip, end = skip;
    uint64_t number = 0;
    while (at < input.size()) {
        while (end < input.size() && input.compare(end, 2, lf) != 0) end += 2;
        // A last line of odd length lets end step past the input's size, so end is clamped. The
        // following at = end + 2 then ends the loop.
        end = std::min(end, input.size());
        rows.push_back(expected_row16(input.substr(at, end - at), big, ++number, at, options));
        at = end = end + 2;
    }
    return rows;
}

// ---- Tests ----------------------------------------------------------------------------------

TEST(Batch, RowsAreWhatExplainSaysOfEachLine) {
    struct case_ {
        const char *name;
        uint32_t explain;
        int32_t max_findings;
    };
    // The first finding only, every finding, and every finding capped at one. Together they check
    // both the finding list and the more_findings flag.
    const case_ cases[] = {{"first finding", 0, 0}, {"all findings", LTC_EXPLAIN_ALL_FINDINGS, 0},
                           {"at most one", LTC_EXPLAIN_ALL_FINDINGS, 1}};
    // The CP949 input ends without an LF and the UTF-8 one with one, so both endings occur.
    const std::string cp949 = joined(mixed_cp949_lines(), false);
    const std::string utf8 = joined(mixed_utf8_lines(), true);
    for (const case_ &c : cases) {
        // Threads 0 and 4 must give identical rows.
        for (int threads : {0, 4}) {
            const std::string name = std::string(c.name) + ", threads " + std::to_string(threads);
            const run_result r1 = run(options_of(LTC_BATCH_ENCODING_CP949, c.explain, c.max_findings, threads), cp949);
            EXPECT_EQ(r1.result, LTC_BATCH_OK);
            expect_same_rows(r1.rows, expected_rows(cp949, false, c.explain, c.max_findings), "CP949, " + name);
            const run_result r2 = run(options_of(LTC_BATCH_ENCODING_UTF8, c.explain, c.max_findings, threads), utf8);
            EXPECT_EQ(r2.result, LTC_BATCH_OK);
            expect_same_rows(r2.rows, expected_rows(utf8, true, c.explain, c.max_findings), "UTF-8, " + name);
        }
    }
}

// ---- The line and the hints a row carries --------------------------------------------

// What a row carries with row_contents: its line and each finding's hint.
struct carried {
    // The kept bytes as the row reports them through line_cp949 and line_cp949_size.
    std::string line;
    // Checked by reading the byte just after the reported size, so that C code can use the line as
    // a string.
    bool terminated = false;  // a NUL after the line's bytes
    std::vector<std::string> rules, hints;
    int32_t stage = 0;
};

std::vector<carried> run_carried(const ltc_batch_options &o, const std::string &input) {
    std::vector<carried> rows;
    // A lambda with no captures converts to the plain callback pointer that ltc_batch_create
    // takes. The vector reaches it through the user pointer.
    const auto take = [](void *user, const ltc_batch_block *block) -> int {
        auto *out = static_cast<std::vector<carried> *>(user);
        for (std::size_t i = 0; i < block->row_count; ++i) {
            const ltc_batch_row &r = block->rows[i];
            carried c;
            c.line.assign(r.line_cp949, r.line_cp949_size);
            // Reads one byte past line_cp949_size, which the library is expected to set to NUL
            // even when the line is empty.
            c.terminated = r.line_cp949[r.line_cp949_size] == '\0';
            c.stage = r.stage;
            for (int k = 0; k < r.finding_count; ++k) {
                c.rules.emplace_back(r.findings[k].rule);
                c.hints.emplace_back(r.findings[k].hint_utf8);
            }
            out->push_back(std::move(c));
        }
        return 0;
    };
    ltc_batch *b = ltc_batch_create(&o, take, nullptr, &rows, nullptr);
    EXPECT_NE(b, nullptr);
    if (b == nullptr) return rows;
    EXPECT_EQ(ltc_batch_feed(b, input.data(), input.size(), 1), LTC_BATCH_OK);
    ltc_batch_destroy(b);
    return rows;
}

// The hint ltc_rule_hint gives for the rule on this line, computed independently of the batch so
// it can be compared with what the batch carried.
std::string hint_of(const std::string &rule, const std::string &line) {
    char out[LTC_RULE_TEXT_SIZE];
    EXPECT_GE(ltc_rule_hint(rule.c_str(), line.c_str(), out, sizeof out), 0);
    return out;
}

TEST(Batch, RowsCarryTheLineAsTheLibraryReadItAndEachFindingsHint) {
    // The line: the kept bytes in CP949 as iconv converts them (a character
    // cut at their end left out); a line with a NUL keeps it; a line that
    // does not convert has none.  The hints: ltc_rule_hint on that line, on
    // an empty one for the lines the library never read.
    struct case_ {
        const char *name;
        int32_t encoding;
        std::vector<std::string> lines;
        std::string input;
        // nullptr means the CP949 input's kept bytes are already the library's line.
        const char *iconv_from;  // nullptr: CP949 as it stands
        // UTF-16 input is joined with two-byte LF units.
        std::size_t unit;        // bytes of a code unit
    };
    std::vector<case_> cases = {
        {"CP949", LTC_BATCH_ENCODING_CP949, mixed_cp949_lines(), "", nullptr, 1},
        {"UTF-8", LTC_BATCH_ENCODING_UTF8, mixed_utf8_lines(), "", "UTF-8", 1},
        {"UTF-16LE", LTC_BATCH_ENCODING_UTF16LE, mixed_utf16_lines(false), "", "UTF-16LE", 2},
    };
    // Hints that show control bytes of the line (a TAB and an ESC in a code).
    cases[0].lines.push_back(baseline("091").set("a8_education_level", '\t').str());
    // An ESC in another code, so that at least one hint shows a control byte in \x form. The final
    // check on kinds requires this.
    cases[0].lines.push_back(baseline("092").set("a10a_smoking", '\x1b').str());
    for (case_ &c : cases)
        c.input = c.unit == 2 ? joined16(c.lines, false, true) : joined(c.lines, true);

    // What the comparisons actually met. The check after the loops fails if any expected kind is
    // missing, so the cases cannot quietly stop covering it.
    std::set<std::string> kinds;  // what the comparison covered
    for (const case_ &c : cases) {
        for (const uint32_t explain : {0u, LTC_EXPLAIN_ALL_FINDINGS}) {
            for (const int threads : {0, 4}) {
                const std::string name = std::string(c.name) + (explain ? ", all findings" : "") + ", threads " +
                                         std::to_string(threads);
                ltc_batch_options o = options_of(c.encoding, explain, 0, threads);
                o.row_contents = LTC_BATCH_WITH_LINE | LTC_BATCH_WITH_HINTS;
                const std::vector<carried> rows = run_carried(o, c.input);
                ASSERT_EQ(rows.size(), c.lines.size()) << name;
                for (std::size_t i = 0; i < rows.size(); ++i) {
                    const std::string at = name + ", line " + std::to_string(i + 1);
                    const carried &r = rows[i];
                    const std::string kept = c.lines[i].substr(0, LTC_BATCH_KEPT_BYTES);
                    const bool cut = c.lines[i].size() > kept.size();
                    // The expected line: the kept bytes converted to CP949 as iconv does it, with
                    // a character cut at the end left out.
                    const iconv_result converted =
                        c.iconv_from == nullptr ? iconv_result{kept, std::nullopt} : iconv_cp949(kept, cut, c.iconv_from);
                    // A line that does not convert carries no bytes.
                    const std::string line = converted.bad ? std::string() : converted.text;
                    EXPECT_EQ(r.line, line) << at;
                    EXPECT_TRUE(r.terminated) << at;
                    ASSERT_EQ(r.hints.size(), r.rules.size()) << at;
                    // Rows refused at the input stage were never read by the library, so their
                    // hints are expected to come from an empty line.
                    const bool read = r.stage != LTC_STAGE_INPUT;
                    for (std::size_t k = 0; k < r.rules.size(); ++k) {
                        EXPECT_EQ(r.hints[k], hint_of(r.rules[k], read ? line : std::string())) << at << " finding " << k;
                        if (!r.hints[k].empty()) kinds.insert(read ? "hint" : "input hint");
                        if (r.hints[k].find("\\x") != std::string::npos) kinds.insert("control byte shown");
                    }
                    if (!read && line.find('\0') != std::string::npos) kinds.insert("line with a NUL");
                    if (!read && line.empty()) kinds.insert("no line");
                    // Only a UTF-8 line that is read (not refused) and cut counts as cut within a
                    // character; UTF-16 lines are excluded by the unit size.
                    if (cut && c.unit == 1 && c.iconv_from != nullptr && read) kinds.insert("cut within a character");
                }
            }
        }
    }
    // The six kinds the cases must produce between them. Losing a line from the mixed inputs would
    // show up here.
    EXPECT_EQ(kinds, (std::set<std::string>{"hint", "input hint", "control byte shown", "line with a NUL", "no line",
                                            "cut within a character"}));

    // Without row_contents: an empty line and no hints, never NULL.
    const std::vector<carried> plain =
        run_carried(options_of(LTC_BATCH_ENCODING_CP949, LTC_EXPLAIN_ALL_FINDINGS), cases[0].input);
    // Without LTC_BATCH_WITH_LINE and LTC_BATCH_WITH_HINTS the pointers are still set: to an
    // empty, terminated line and to empty hints.
    ASSERT_EQ(plain.size(), cases[0].lines.size());
    for (const carried &r : plain) {
        EXPECT_EQ(r.line, "");
        EXPECT_TRUE(r.terminated);
        for (const std::string &h : r.hints) EXPECT_EQ(h, "");
    }
}

// Rows of the first version end where line_cp949 begins, and findings end where hint_utf8 begins.
// Both asserts below check that members were added past those points.
TEST(Batch, OptionsOfTheFirstVersionGetRowsOfTheFirstVersionsSize) {
    // A caller built before row_contents reads rows and findings with the
    // sizes it knows: they must lie there, and nothing past them be written.
    const std::size_t row_size = offsetof(ltc_batch_row, line_cp949);
    const std::size_t finding_size = offsetof(ltc_batch_finding, hint_utf8);
    ASSERT_LT(row_size, sizeof(ltc_batch_row));
    ASSERT_LT(finding_size, sizeof(ltc_batch_finding));
    const std::string input = joined(mixed_cp949_lines(), true);
    for (const int threads : {0, 4}) {
        ltc_batch_options o = options_of(LTC_BATCH_ENCODING_CP949, LTC_EXPLAIN_ALL_FINDINGS, 0, threads);
        const run_result current = run(o, input);
        // Marks the options as the first version's, so the row_contents set just below lies past
        // the size and must be ignored.
        o.size = offsetof(ltc_batch_options, row_contents);
        o.row_contents = LTC_BATCH_WITH_LINE | LTC_BATCH_WITH_HINTS;  // past the size: not read
        struct seen {
            std::vector<row_seen> rows;
            std::size_t row_size, finding_size;
        } old{{}, row_size, finding_size};
        const auto take = [](void *user, const ltc_batch_block *block) -> int {
            auto *s = static_cast<seen *>(user);
            // The block's rows are read at the stride of the first version's row, as a caller
            // built against that layout would index them.
            const auto *bytes = reinterpret_cast<const std::byte *>(block->rows);
            for (std::size_t i = 0; i < block->row_count; ++i) {
                // Each row and finding copied whole into the current layout,
                // the members added since left empty.
                ltc_batch_row r{};
                // The copy goes into a zeroed current row, so members added since stay zero for
                // the comparison with current.rows.
                std::memcpy(static_cast<void *>(&r), bytes + i * s->row_size, s->row_size);
                std::vector<ltc_batch_finding> findings(static_cast<std::size_t>(r.finding_count));
                for (std::size_t k = 0; k < findings.size(); ++k)
                    std::memcpy(static_cast<void *>(&findings[k]),
                                reinterpret_cast<const std::byte *>(r.findings) + k * s->finding_size, s->finding_size);
                // Points at the local vector only until keep has copied the findings out.
                r.findings = findings.data();
                s->rows.push_back(keep(r));
            }
            return 0;
        };
        int32_t error = 0;
        ltc_batch *b = ltc_batch_create(&o, take, nullptr, &old, &error);
        ASSERT_NE(b, nullptr) << ltc_batch_error_text(error);
        EXPECT_EQ(ltc_batch_feed(b, input.data(), input.size(), 1), LTC_BATCH_OK);
        ltc_batch_destroy(b);
        // Must match the current-size run, which had no row_contents set, in every compared
        // member.
        expect_same_rows(old.rows, current.rows, "first version, threads " + std::to_string(threads));
    }
}

TEST(Batch, TheMixedLinesHoldEveryKindOfRow) {
    // The comparison above means something only if the inputs hold these.
    const std::string utf8 = joined(mixed_utf8_lines(), true);
    const run_result r = run(options_of(LTC_BATCH_ENCODING_UTF8, LTC_EXPLAIN_ALL_FINDINGS), utf8);
    std::set<std::string> kinds;
    std::set<std::string> codes;
    for (const row_seen &s : r.rows) {
        // Input-stage rows are told apart by their message id, so each kind of refusal has to
        // appear.
        if (s.head.stage == LTC_STAGE_INPUT) kinds.insert("input " + std::to_string(s.findings[0].id));
        if (s.head.stage == LTC_STAGE_PARSING) kinds.insert("parsing");
        if (s.head.stage == LTC_STAGE_VALIDATION && s.head.finding_count > 1) kinds.insert("several findings");
        if (s.head.flags & LTC_BATCH_ROW_CUT) kinds.insert("cut");
        // Group codes of accepted lines; at least three distinct ones are required.
        if (s.head.result == 1) codes.insert(s.head.group_code);
    }
    // Rows of every kind: refusals of two ids, a parsing failure, several validation findings, and
    // a cut line.
    EXPECT_EQ(kinds, (std::set<std::string>{"cut", "input -2", "input -3", "parsing", "several findings"}));
    EXPECT_GE(codes.size(), 3u);
    // One row per line: a trailing LF adds none.
    EXPECT_EQ(r.rows.size(), mixed_utf8_lines().size());
}

// A few UTF-16 lines of every kind, CR LF among them, the last one ending
// in an odd byte.
std::string small_utf16(bool big) {
    // Thirty bytes of a baseline with a NUL at index 10.
    std::string nul = baseline("010").str().substr(0, 30);
    nul[10] = '\0';
    // In order: a CR LF line, an emoji CP949 cannot hold, the NUL line, a lone high surrogate, an
    // empty line, an accepted line, and a last line of one unit plus one odd byte.
    const std::vector<std::string> lines = {
        iconv_to(utf16_name(big), "CP949", baseline("089").str() + "\r"),
        iconv_to(utf16_name(big), "UTF-8", "\xf0\x9f\x98\x80"),
        iconv_to(utf16_name(big), "CP949", nul),
        unit(0xD800, big) + unit('a', big),
        "",
        iconv_to(utf16_name(big), "CP949", baseline("091").str()),
        unit('x', big) + "y",
    };
    return joined16(lines, big, false);
}

TEST(Batch, AChunkBoundaryAtAnyByteChangesNothing) {
    struct case_ {
        const char *name;
        int32_t encoding;
        std::string input;
    };
    // Every encoding path, including detection and both byte order marks. A UTF-16LE input without
    // a byte order mark is given explicitly, because detection refuses one.
    const case_ cases[] = {
        {"CP949", LTC_BATCH_ENCODING_CP949, joined(mixed_cp949_lines(), false)},
        {"UTF-8 with a byte order mark", LTC_BATCH_ENCODING_UTF8, "\xef\xbb\xbf" + joined(mixed_utf8_lines(), true)},
        {"detected", LTC_BATCH_ENCODING_AUTO, "\xef\xbb\xbf" + joined(mixed_utf8_lines(), false)},
        {"UTF-16LE detected", LTC_BATCH_ENCODING_AUTO, "\xff\xfe" + small_utf16(false)},
        {"UTF-16BE", LTC_BATCH_ENCODING_UTF16BE, "\xfe\xff" + small_utf16(true)},
        {"UTF-16LE without a byte order mark", LTC_BATCH_ENCODING_UTF16LE, small_utf16(false)},
    };
    for (const case_ &c : cases) {
        const ltc_batch_options o = options_of(c.encoding, LTC_EXPLAIN_ALL_FINDINGS);
        // The reference is the input fed in a single call.
        const run_result whole = run(o, c.input);
        ASSERT_FALSE(whole.rows.empty());
        // One batch for every cut, reset between them.
        run_result r;
        collector col{&r, std::this_thread::get_id()};
        ltc_batch *b = ltc_batch_create(&o, collect, nullptr, &col, nullptr);
        ASSERT_NE(b, nullptr);
        int differing = 0;
        // Every cut from 0 (an empty first chunk) to the whole input (an empty final chunk). The
        // loop stops after three differing cuts so that a failure does not print thousands of
        // rows.
        for (std::size_t cut = 0; cut <= c.input.size() && differing < 3; ++cut) {
            r.rows.clear();
            ASSERT_EQ(ltc_batch_feed(b, c.input.data(), cut, 0), LTC_BATCH_OK);
            ASSERT_EQ(ltc_batch_feed(b, c.input.data() + cut, c.input.size() - cut, 1), LTC_BATCH_OK);
            // One batch is reused for every cut. Reset must clear line numbers, offsets, sequences
            // and detection, or later cuts would differ from whole.
            ASSERT_EQ(ltc_batch_reset(b), LTC_BATCH_OK);
            // The silent comparison runs for every cut; the detailed one only where rows differ.
            if (!same_rows(r.rows, whole.rows)) {
                ++differing;
                expect_same_rows(r.rows, whole.rows, std::string(c.name) + " cut at " + std::to_string(cut));
            }
        }
        ltc_batch_destroy(b);
        EXPECT_EQ(differing, 0) << c.name;
    }
}

TEST(Batch, ByteOrderMark) {
    const std::string line = "\xef\xbb\xbf" + ltc_test::utf8_from_cp949(baseline("091").str());
    struct case_ {
        const char *name;
        int32_t encoding;
        bool dropped;
    };
    const case_ cases[] = {{"UTF-8", LTC_BATCH_ENCODING_UTF8, true},
                           {"detected", LTC_BATCH_ENCODING_AUTO, true},
                           {"CP949", LTC_BATCH_ENCODING_CP949, false}};
    for (const case_ &c : cases) {
        // Two copies of the line, so the second shows that only the input's first bytes are taken
        // as a byte order mark.
        const run_result r = run(options_of(c.encoding), line + "\n" + line + "\n");
        ASSERT_EQ(r.rows.size(), 2u) << c.name;
        // A dropped byte order mark moves the first row's offset to 3 and shortens its length by
        // 3. Read as CP949, it stays in the line.
        EXPECT_EQ(r.rows[0].head.offset, c.dropped ? 3u : 0u) << c.name;
        EXPECT_EQ(r.rows[0].head.length, line.size() - (c.dropped ? 3 : 0)) << c.name;
        // Only the first line loses it.
        EXPECT_EQ(r.rows[1].head.length, line.size()) << c.name;
        // Kept as bytes of the line, the byte order mark makes the line unacceptable, so the row's
        // result is -1.
        EXPECT_EQ(r.rows[0].head.result, c.dropped ? 1 : -1) << c.name;
    }
    // A line fed whole keeps it.
    ltc_batch_options o = options_of(LTC_BATCH_ENCODING_UTF8);
    run_result r;
    collector col{&r, std::this_thread::get_id()};
    ltc_batch *b = ltc_batch_create(&o, collect, nullptr, &col, nullptr);
    ASSERT_NE(b, nullptr);
    // ltc_batch_feed_line takes the bytes as the line, so its length includes all three byte order
    // mark bytes.
    EXPECT_EQ(ltc_batch_feed_line(b, line.data(), line.size()), LTC_BATCH_OK);
    EXPECT_EQ(ltc_batch_feed(b, nullptr, 0, 1), LTC_BATCH_OK);
    ltc_batch_destroy(b);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].head.length, line.size());
}

TEST(Batch, Utf16LinesAreReadAsTheirCharacters) {
    // Offsets and lengths count the file's bytes; lines end at the LF code
    // unit; the byte order mark leaves the first line.
    struct case_ {
        const char *name;
        int32_t encoding;
        bool big;
        std::string bom;
    };
    const case_ cases[] = {
        {"little endian, detected", LTC_BATCH_ENCODING_AUTO, false, "\xff\xfe"},
        {"big endian, detected", LTC_BATCH_ENCODING_AUTO, true, "\xfe\xff"},
        {"little endian, given, without a byte order mark", LTC_BATCH_ENCODING_UTF16LE, false, ""},
        {"big endian, given, with a byte order mark", LTC_BATCH_ENCODING_UTF16BE, true, "\xfe\xff"},
    };
    for (const case_ &c : cases) {
        const std::string input = c.bom + joined16(mixed_utf16_lines(c.big), c.big, true);
        // Expected rows start after the byte order mark's bytes, so the first offset is 2 where
        // there is one.
        const std::vector<row_seen> expected = expected_rows16(input, c.big, LTC_EXPLAIN_ALL_FINDINGS, c.bom.size());
        for (int threads : {0, 4}) {
            const std::string name = std::string(c.name) + ", threads " + std::to_string(threads);
            const run_result r = run(options_of(c.encoding, LTC_EXPLAIN_ALL_FINDINGS, 0, threads), input);
            EXPECT_EQ(r.result, LTC_BATCH_OK) << name;
            // The info reports the byte order actually read, whether it was detected or given.
            EXPECT_EQ(r.info.encoding, c.big ? LTC_BATCH_ENCODING_UTF16BE : LTC_BATCH_ENCODING_UTF16LE) << name;
            expect_same_rows(r.rows, expected, name);
        }
    }
    // What the comparison covers: accepted lines, NULs, characters CP949
    // cannot hold, a cut line whose kept bytes end within a surrogate pair.
    const std::string input = "\xff\xfe" + joined16(mixed_utf16_lines(false), false, true);
    const run_result r = run(options_of(LTC_BATCH_ENCODING_AUTO), input);
    std::set<std::string> kinds;
    for (const row_seen &s : r.rows) {
        // The first 28 bytes of an input-stage message name its kind: the NUL message or the
        // conversion message.
        if (s.head.stage == LTC_STAGE_INPUT) kinds.insert(s.findings[0].utf8.substr(0, 28));
        if (s.head.result == 1) kinds.insert("accepted");
        if ((s.head.flags & LTC_BATCH_ROW_CUT) && s.head.stage == LTC_STAGE_PARSING) kinds.insert("cut");
    }
    EXPECT_EQ(kinds, (std::set<std::string>{"accepted", "cut", "input line is not UTF-16 tex",
                                            nul_message(0).substr(0, 28)}));
    // Thirteen mixed CP949 lines plus four lines only UTF-16 has.
    ASSERT_EQ(r.rows.size(), 17u);
    // The emoji line: "emoji " is six units, or 12 bytes, so the first surrogate is at byte 13
    // counted from 1.
    EXPECT_EQ(r.rows[13].findings[0].utf8, "input line is not UTF-16 text that CP949 can hold (byte 13)");
    // The lone low surrogate follows the 40-byte CP949 prefix converted to UTF-16LE, so its byte,
    // counted from 1, is that prefix's size plus one.
    const std::size_t surrogate = iconv_to("UTF-16LE", "CP949", baseline("012").str().substr(0, 40)).size();
    EXPECT_EQ(r.rows[14].findings[0].utf8,
              "input line is not UTF-16 text that CP949 can hold (byte " + std::to_string(surrogate + 1) + ")");
    // The second line starts after the 2-byte byte order mark and the first line with its LF unit,
    // both counted in the file's bytes.
    EXPECT_EQ(r.rows[1].head.offset, 2 + iconv_to("UTF-16LE", "CP949", baseline("089").str() + "\n").size());
    // The CR before the LF stays in the line's length.
    EXPECT_EQ(r.rows[1].head.length, iconv_to("UTF-16LE", "CP949", baseline("013").str() + "\r").size());

    // A line fed whole: its NUL is the code unit 0, not a byte of one.
    for (const bool big : {false, true}) {
        run_result whole;
        collector col{&whole, std::this_thread::get_id()};
        ltc_batch_options o = options_of(big ? LTC_BATCH_ENCODING_UTF16BE : LTC_BATCH_ENCODING_UTF16LE);
        ltc_batch *b = ltc_batch_create(&o, collect, nullptr, &col, nullptr);
        ASSERT_NE(b, nullptr);
        const std::string line = iconv_to(utf16_name(big), "CP949", baseline("091").str());
        // The code unit 0 at byte offset 2 is reported as byte 3, while the zero high byte of 'a'
        // is not taken as a NUL.
        const std::string with_nul = unit('a', big) + unit(0, big) + unit('b', big);
        EXPECT_EQ(ltc_batch_feed_line(b, line.data(), line.size()), LTC_BATCH_OK);
        EXPECT_EQ(ltc_batch_feed_line(b, with_nul.data(), with_nul.size()), LTC_BATCH_OK);
        EXPECT_EQ(ltc_batch_feed(b, nullptr, 0, 1), LTC_BATCH_OK);
        ltc_batch_destroy(b);
        ASSERT_EQ(whole.rows.size(), 2u);
        EXPECT_EQ(whole.rows[0].head.result, 1) << big;
        ASSERT_EQ(whole.rows[1].findings.size(), 1u);
        EXPECT_EQ(whole.rows[1].findings[0].utf8, nul_message(2)) << big;
    }
}

TEST(Batch, Utf16WithoutAByteOrderMarkIsRefusedOnce) {
    // Read as CP949, each of its lines would be rejected for its NULs: the
    // input is refused whole instead, by the call that decides its encoding.
    std::string lines;
    while (lines.size() < (100 << 10)) lines += baseline("091").str() + "\r\n" + baseline("U").str() + "\r\n";
    struct case_ {
        const char *name;
        std::string input;
        std::vector<std::size_t> cuts;
    };
    const std::string le = iconv_to("UTF-16LE", "CP949", lines), be = iconv_to("UTF-16BE", "CP949", lines);
    const std::string short_le = iconv_to("UTF-16LE", "CP949", baseline("089").str() + "\n");
    // Cuts before, within and past the point where detection decides. The "short" input is decided
    // only when it ends.
    const case_ cases[] = {
        {"little endian", le, {}},
        {"big endian, in chunks", be, {1, 1000, 30000}},
        {"short", short_le, {}},
        {"little endian, in many chunks", le, {7, 4096, 65535}},
        {"little endian, refused before its end", le, {70000, 80000}},
    };
    for (const case_ &c : cases) {
        run_result r;
        collector col{&r, std::this_thread::get_id()};
        const ltc_batch_options o = options_of(LTC_BATCH_ENCODING_AUTO, 0, 0, 4);
        ltc_batch *b = ltc_batch_create(&o, collect, nullptr, &col, nullptr);
        ASSERT_NE(b, nullptr);
        std::vector<int32_t> results;
        std::size_t at = 0;
        for (std::size_t cut : c.cuts) {
            results.push_back(ltc_batch_feed(b, c.input.data() + at, cut - at, 0));
            at = cut;
        }
        results.push_back(ltc_batch_feed(b, c.input.data() + at, c.input.size() - at, 1));
        // Taken until the start decides, refused once, then taken no more.
        const auto refusal = std::find(results.begin(), results.end(), LTC_BATCH_ERROR_UTF16_WITHOUT_BOM);
        ASSERT_NE(refusal, results.end()) << c.name;
        EXPECT_TRUE(std::all_of(results.begin(), refusal, [](int32_t r) { return r == LTC_BATCH_OK; })) << c.name;
        EXPECT_TRUE(std::all_of(refusal + 1, results.end(), [](int32_t r) { return r == LTC_BATCH_ERROR_STATE; }))
            << c.name;
        // room starts as 1 so the test can see the call do something; after a refusal no room is
        // lent.
        std::size_t room = 1;
        EXPECT_EQ(ltc_batch_get_buffer(b, &room), nullptr) << c.name;
        ltc_batch_info info{};
        info.size = sizeof info;
        ASSERT_EQ(ltc_batch_get_info(b, &info), LTC_BATCH_OK);
        // The refused input leaves the encoding undecided and delivers no rows at all.
        EXPECT_EQ(info.encoding, LTC_BATCH_ENCODING_AUTO) << c.name;
        EXPECT_TRUE(r.rows.empty()) << c.name;
        // A new input after reset is read.
        ASSERT_EQ(ltc_batch_reset(b), LTC_BATCH_OK);
        const std::string next = baseline("091").str() + "\n";
        EXPECT_EQ(ltc_batch_feed(b, next.data(), next.size(), 1), LTC_BATCH_OK) << c.name;
        ASSERT_EQ(r.rows.size(), 1u) << c.name;
        EXPECT_EQ(r.rows[0].head.result, 1) << c.name;
        ltc_batch_destroy(b);
    }
    // The refusal has a text of its own, not the text given for an unknown code.
    EXPECT_STRNE(ltc_batch_error_text(LTC_BATCH_ERROR_UTF16_WITHOUT_BOM), ltc_batch_error_text(-99));
    // Given as UTF-16, the same input is read line by line.
    const run_result given = run(options_of(LTC_BATCH_ENCODING_UTF16LE), le);
    EXPECT_EQ(given.result, LTC_BATCH_OK);
    ASSERT_FALSE(given.rows.empty());
    EXPECT_EQ(given.rows[0].head.result, 1);
}

TEST(Batch, EncodingDetection) {
    const std::string hangul_cp949 = baseline("091").str();
    const std::string hangul_utf8 = ltc_test::utf8_from_cp949(hangul_cp949);
    struct case_ {
        const char *name;
        std::string input;
        int32_t encoding;
    };
    // Detection looks at a 64 KiB sample. Hangul cut at the sample's end, or Hangul only after it,
    // leaves the sample undecided as UTF-8, so CP949 is chosen.
    const case_ cases[] = {
        {"byte order mark", "\xef\xbb\xbf" "abc\n", LTC_BATCH_ENCODING_UTF8},
        {"UTF-8 Hangul", hangul_utf8 + "\n", LTC_BATCH_ENCODING_UTF8},
        {"CP949 Hangul", hangul_cp949 + "\n", LTC_BATCH_ENCODING_CP949},
        {"ASCII only", "abc\ndef\n", LTC_BATCH_ENCODING_CP949},
        {"UTF-16LE byte order mark", "\xff\xfe" "a\0\n\0", LTC_BATCH_ENCODING_UTF16LE},
        {"UTF-16BE byte order mark", "\xfe\xff" "\0a\0\n", LTC_BATCH_ENCODING_UTF16BE},
        {"a line of NULs in CP949", hangul_cp949 + "\n" + std::string(300, '\0') + "\n", LTC_BATCH_ENCODING_CP949},
        {"UTF-8 cut by the sample", std::string((64 << 10) - 1, 'a') + "가\n", LTC_BATCH_ENCODING_CP949},
        {"UTF-8 Hangul after the sample", std::string(70 << 10, 'a') + "\n" + hangul_utf8 + "\n",
         LTC_BATCH_ENCODING_CP949},
    };
    for (const case_ &c : cases) {
        const run_result r = run(options_of(LTC_BATCH_ENCODING_AUTO), c.input);
        EXPECT_EQ(r.info.encoding, c.encoding) << c.name;
        // Every case is decided by detection.
        EXPECT_EQ(r.info.encoding_detected, 1) << c.name;
        // bytes counts everything fed, byte order mark included.
        EXPECT_EQ(r.info.bytes, c.input.size()) << c.name;
    }

    // A short input is decided at its end.
    run_result r;
    collector col{&r, std::this_thread::get_id()};
    ltc_batch_options o = options_of(LTC_BATCH_ENCODING_AUTO);
    ltc_batch *b = ltc_batch_create(&o, collect, nullptr, &col, nullptr);
    ASSERT_NE(b, nullptr);
    ltc_batch_info info{};
    info.size = sizeof info;
    // 100 bytes, less than the sample and without the end flag, neither decide the encoding nor
    // give a row. The end flag decides with what has been seen.
    EXPECT_EQ(ltc_batch_feed(b, hangul_utf8.data(), 100, 0), LTC_BATCH_OK);
    ltc_batch_get_info(b, &info);
    EXPECT_EQ(info.encoding, LTC_BATCH_ENCODING_AUTO);
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(ltc_batch_feed(b, hangul_utf8.data() + 100, hangul_utf8.size() - 100, 1), LTC_BATCH_OK);
    ltc_batch_get_info(b, &info);
    EXPECT_EQ(info.encoding, LTC_BATCH_ENCODING_UTF8);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].head.result, 1);
    ltc_batch_destroy(b);

    // Exactly 64 KiB of UTF-8 Hangul whose last character is cut: the whole
    // input, so not UTF-8, whether its end comes with its last bytes, in a
    // call of its own, or after a cut anywhere.
    std::string whole;
    while (whole.size() + hangul_utf8.size() + 1 <= (64 << 10)) whole += hangul_utf8 + "\n";
    // Fills to 64 KiB minus 2 and then adds two of the three bytes of a Hangul character, so the
    // input is exactly the sample's size and ends inside a character.
    whole.resize((64 << 10) - 2, 'a');
    whole += "\xea\xb0";  // the first two bytes of "가"
    ASSERT_EQ(whole.size(), std::size_t{64 << 10});
    // No cuts, a last call with no bytes, an early cut, and a cut one byte before the end. All of
    // them must decide CP949.
    for (const std::vector<std::size_t> &cuts :
         {std::vector<std::size_t>{}, {whole.size()}, {100}, {whole.size() - 1}}) {
        const run_result cut = run(options_of(LTC_BATCH_ENCODING_AUTO), whole, cuts);
        EXPECT_EQ(cut.info.encoding, LTC_BATCH_ENCODING_CP949) << "cuts " << cuts.size();
    }
}

TEST(Batch, OnlyTheFirstLineThatContradictsADetectedEncodingIsMarked) {
    // Over 64 KiB of CP949 lines decide CP949; later lines in UTF-8 contradict it.
    const std::string cp949_line = baseline("091").str();
    const std::string utf8_line = ltc_test::utf8_from_cp949(cp949_line);
    std::string input;
    std::size_t lines = 0;
    while (input.size() < (80 << 10)) input += cp949_line + "\n", ++lines;
    // Many of them, far apart: blocks that hold them are worked on at once.
    for (int i = 0; i < 40; ++i) {
        input += utf8_line + "\n";
        for (int k = 0; k < 60; ++k) input += cp949_line + "\n";
    }
    // ... and the same lines read as UTF-8: the CP949 ones contradict it.
    const std::string utf8_input = "\xef\xbb\xbf" + utf8_line + "\n" + utf8_line + "\n" + cp949_line + "\n" + cp949_line;
    struct case_ {
        const char *name;
        const std::string &input;
        int32_t encoding;
        uint64_t first;
    };
    const case_ cases[] = {{"CP949", input, LTC_BATCH_ENCODING_CP949, lines + 1},
                           {"UTF-8", utf8_input, LTC_BATCH_ENCODING_UTF8, 3}};
    for (const case_ &c : cases) {
        for (int threads : {0, 4}) {
            // A small budget: many blocks, worked on at once.
            const run_result r = run(options_of(LTC_BATCH_ENCODING_AUTO, 0, 0, threads, 1 << 20), c.input);
            EXPECT_EQ(r.info.encoding, c.encoding) << c.name;
            EXPECT_EQ(r.info.first_contradicting_line, c.first) << c.name << ", threads " << threads;
            std::vector<uint64_t> marked;
            for (const row_seen &s : r.rows)
                if (s.head.flags & LTC_BATCH_ROW_CONTRADICTS_ENCODING) marked.push_back(s.head.line);
            EXPECT_EQ(marked, std::vector<uint64_t>{c.first}) << c.name << ", threads " << threads;
        }
        // Not when the encoding is given.
        const run_result r = run(options_of(c.encoding), c.input);
        EXPECT_EQ(r.info.first_contradicting_line, 0u) << c.name;
        EXPECT_EQ(r.info.encoding_detected, 0) << c.name;
    }
}

// Many lines of every kind, for the threads.
std::string many_lines(std::size_t copies) {
    // Thirteen lines per copy, so 300 copies make 3,900 lines.
    const std::string one = joined(mixed_cp949_lines(), true);
    std::string s;
    for (std::size_t i = 0; i < copies; ++i) s += one;
    return s;
}

TEST(Batch, BytesWrittenIntoTheBatchGiveTheRowsOfOneChunk) {
    // Lines that fill many blocks, lines too many for one block's count,
    // lines longer than the kept bytes (a NUL beyond them), a detected
    // UTF-8 file: fed through the lent room in reads of every size.
    std::string long_lines;
    for (int i = 0; i < 12; ++i) {
        // Each line is 9,000 or more bytes beyond the kept bytes. Every third line also has a NUL
        // past the kept bytes, and LF and CR LF endings alternate.
        std::string line = baseline("091").str() + std::string(9000 + 517 * i, '7');
        if (i % 3 == 1) line[6000 + i] = '\0';
        long_lines += line + (i % 2 ? "\r\n" : "\n") + joined(mixed_cp949_lines(), true);
    }
    // Thirty thousand empty lines, more than one block's count of rows, then a last line without
    // LF.
    std::string short_lines(30000, '\n');
    short_lines += joined(mixed_cp949_lines(), true) + std::string(20000, '\n') + "abc";
    std::string utf8;
    while (utf8.size() < (200 << 10)) utf8 += joined(mixed_utf8_lines(), true);
    std::string utf16;
    while (utf16.size() < (200 << 10)) utf16 += joined16(mixed_utf16_lines(false), false, true);
    struct case_ {
        const char *name;
        int32_t encoding;
        std::string input;
    };
    const case_ cases[] = {
        {"many blocks", LTC_BATCH_ENCODING_CP949, many_lines(150)},
        {"short lines", LTC_BATCH_ENCODING_CP949, short_lines},
        {"long lines", LTC_BATCH_ENCODING_AUTO, long_lines},
        {"UTF-8 detected", LTC_BATCH_ENCODING_AUTO, "\xef\xbb\xbf" + utf8},
        {"UTF-16 detected", LTC_BATCH_ENCODING_AUTO, "\xff\xfe" + utf16},
    };
    // Reads of these sizes in turn. std::size_t(-1) takes all the room lent, and each read is also
    // capped by the room and by what is left of the input.
    const std::size_t reads[] = {1, 100, 5000, 333, std::size_t(-1)};
    for (const case_ &c : cases) {
        for (int threads : {0, 4}) {
            const ltc_batch_options o = options_of(c.encoding, LTC_EXPLAIN_ALL_FINDINGS, 0, threads, 1 << 20);
            const run_result whole = run(o, c.input);
            ASSERT_FALSE(whole.rows.empty());
            run_result r;
            collector col{&r, std::this_thread::get_id()};
            ltc_batch *b = ltc_batch_create(&o, collect, nullptr, &col, nullptr);
            ASSERT_NE(b, nullptr);
            std::size_t at = 0, k = 0;
            for (bool last = false; !last; ++k) {
                std::size_t room = 0;
                // Each pass borrows room, writes at most that much into it, and gives it back with
                // ltc_batch_feed_buffer. The batch is expected to lend at least 4 KiB.
                char *to = ltc_batch_get_buffer(b, &room);
                ASSERT_NE(to, nullptr) << c.name;
                ASSERT_GE(room, std::size_t{4096}) << c.name;
                const std::size_t n = std::min({room, reads[k % std::size(reads)], c.input.size() - at});
                std::memcpy(to, c.input.data() + at, n);
                at += n;
                // Once the input is used up, a last ltc_batch_feed_buffer of zero bytes carries
                // the end flag.
                last = n == 0;
                ASSERT_EQ(ltc_batch_feed_buffer(b, n, last ? 1 : 0), LTC_BATCH_OK) << c.name;
            }
            ltc_batch_destroy(b);
            expect_same_rows(r.rows, whole.rows, std::string(c.name) + ", threads " + std::to_string(threads));
        }
    }
}

TEST(Batch, ThreadsGiveTheSameRowsInTheSameOrder) {
    const std::string input = many_lines(300);  // 3,900 lines
    // A single thread is the reference. The info is expected to report 0 threads for it, and for 4
    // or 8 threads more than one.
    const ltc_batch_options one = options_of(LTC_BATCH_ENCODING_CP949, LTC_EXPLAIN_ALL_FINDINGS, 0, 1, 1 << 20);
    const run_result single = run(one, input);
    EXPECT_EQ(single.info.threads, 0);
    EXPECT_EQ(single.rows.size(), 300 * mixed_cp949_lines().size());
    for (int threads : {4, 8}) {
        for (uint64_t budget : {uint64_t{1} << 20, uint64_t{0}}) {
            ltc_batch_options o = one;
            o.threads = threads;
            o.memory_budget = budget;
            // Cuts at uneven places, with both a small budget and the default (0).
            const run_result r = run(o, input, {1000, 77777, 200000});
            EXPECT_EQ(r.result, LTC_BATCH_OK);
            EXPECT_GT(r.info.threads, 1);
            EXPECT_FALSE(r.delivered_elsewhere);
            expect_same_rows(r.rows, single.rows, "threads " + std::to_string(threads));
            // Blocks must arrive numbered 0, 1, 2, … with no gap, even when workers finish out of
            // order.
            for (std::size_t i = 0; i < r.sequences.size(); ++i) ASSERT_EQ(r.sequences[i], i);
            EXPECT_EQ(r.info.lines, r.rows.size());
            // Checked against the budget the info reports, which for a given budget of 0 is the
            // one the batch chose.
            EXPECT_LE(r.info.memory_peak, r.info.memory_budget);
        }
    }
}

TEST(Batch, PrepareRunsForSeveralBlocksAtOnce) {
    // Each prepare call after the first (which runs alone, until it tells
    // what it made) waits (two seconds at most) until another one runs
    // beside it; calls made one after another never see that.
    struct state {
        std::mutex lock;
        std::condition_variable changed;
        int running = 0, calls = 0;
        bool together = false, gave_up = false;
    } s;
    // Each call waits until another call is running beside it. Only workers running prepare at the
    // same time can set together.
    const auto prepare = [](void *user, ltc_batch_block *) {
        auto *st = static_cast<state *>(user);
        std::unique_lock<std::mutex> g(st->lock);
        // The first call returns at once, so the batch can make its first block before any other
        // call waits for company.
        if (st->calls++ == 0) return;
        if (++st->running >= 2) st->together = true;
        st->changed.notify_all();
        // After one two-second wait fails, gave_up lets later calls skip waiting, so a batch that
        // runs prepare serially ends in seconds, not minutes.
        if (!st->gave_up && !st->changed.wait_for(g, std::chrono::seconds(2), [&] { return st->together; }))
            st->gave_up = true;
        --st->running;
    };
    const auto deliver = [](void *, const ltc_batch_block *) { return 0; };
    const std::string input = many_lines(400);
    ltc_batch_options o = options_of(LTC_BATCH_ENCODING_CP949, 0, 0, 4);
    ltc_batch *b = ltc_batch_create(&o, deliver, prepare, &s, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ltc_batch_feed(b, input.data(), input.size(), 1), LTC_BATCH_OK);
    ltc_batch_destroy(b);
    EXPECT_TRUE(s.together);
}

TEST(Batch, BytesMadeInPrepareCountAgainstTheBudget) {
    // Each block's prepare says it made 256 KiB; with a 2 MiB budget and 4
    // workers no more than the budget and one such amount a worker may wait
    // for delivery at once, and every row still arrives.
    constexpr std::size_t made = 256 << 10;
    constexpr uint64_t budget = 2 << 20;
    struct state {
        std::atomic<std::size_t> waiting{0}, most{0};
        std::size_t rows = 0;
    } s;
    const auto prepare = [](void *user, ltc_batch_block *block) {
        auto *st = static_cast<state *>(user);
        // user_bytes tells the batch how many bytes this block's prepare made. waiting tracks the
        // same bytes from the caller's side until delivery subtracts them.
        block->user_bytes = made;
        const std::size_t now = st->waiting += made;
        std::size_t most = st->most;
        // Raises most to now unless another thread has already stored a higher value.
        while (now > most && !st->most.compare_exchange_weak(most, now)) {
        }
    };
    const auto deliver = [](void *user, const ltc_batch_block *block) {
        auto *st = static_cast<state *>(user);
        st->waiting -= block->user_bytes;
        st->rows += block->row_count;
        return 0;
    };
    const std::string input = many_lines(400);
    ltc_batch_options o = options_of(LTC_BATCH_ENCODING_CP949, 0, 0, 4, budget);
    ltc_batch *b = ltc_batch_create(&o, deliver, prepare, &s, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ltc_batch_feed(b, input.data(), input.size(), 1), LTC_BATCH_OK);
    ltc_batch_info info{};
    info.size = sizeof info;
    ltc_batch_get_info(b, &info);
    ltc_batch_destroy(b);
    EXPECT_EQ(s.rows, 400 * mixed_cp949_lines().size());
    // At most the 2 MiB budget plus one block's 256 KiB for each of the 4 workers, that is 3 MiB,
    // may be prepared and not yet delivered.
    EXPECT_LE(s.most.load(), budget + 4 * made);
    // The batch's own peak must include the bytes prepare reported.
    EXPECT_GE(info.memory_peak, made);
}

TEST(Batch, PrepareRunsOnWorkersAndHandsItsDataToDeliver) {
    struct state {
        std::mutex lock;
        std::set<std::thread::id> prepared_on;
        std::thread::id feeder;
        bool deliver_off_feeder = false;
        bool data_lost = false;
        bool user_lost = false;
        std::size_t rows = 0;
    } s;
    s.feeder = std::this_thread::get_id();
    const auto prepare = [](void *user, ltc_batch_block *block) {
        auto *st = static_cast<state *>(user);
        {
            std::lock_guard<std::mutex> g(st->lock);
            st->prepared_on.insert(std::this_thread::get_id());
        }
        // Data made in prepare travels in the block to deliver, which frees it. A missing pointer
        // or a wrong count means the block's user_data did not arrive unchanged.
        block->user_data = new std::size_t(block->row_count);
    };
    const auto deliver = [](void *user, const ltc_batch_block *block) -> int {
        auto *st = static_cast<state *>(user);
        // Delivery must stay on the feeding thread even when prepare runs on workers.
        if (std::this_thread::get_id() != st->feeder) st->deliver_off_feeder = true;
        auto *count = static_cast<std::size_t *>(block->user_data);
        if (count == nullptr || *count != block->row_count) st->data_lost = true;
        delete count;
        st->rows += block->row_count;
        return 0;
    };
    const std::string input = many_lines(100);
    for (int threads : {0, 4}) {
        s.prepared_on.clear();
        s.rows = 0;
        ltc_batch_options o = options_of(LTC_BATCH_ENCODING_CP949, 0, 0, threads, 1 << 20);
        ltc_batch *b = ltc_batch_create(&o, deliver, prepare, &s, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(ltc_batch_feed(b, input.data(), input.size(), 1), LTC_BATCH_OK);
        ltc_batch_destroy(b);
        EXPECT_EQ(s.rows, 100 * mixed_cp949_lines().size());
        EXPECT_FALSE(s.deliver_off_feeder);
        EXPECT_FALSE(s.data_lost);
        // Without workers, prepare runs on the feeding thread; with 4 workers, it never runs
        // there.
        if (threads == 0)
            EXPECT_EQ(s.prepared_on, std::set<std::thread::id>{s.feeder});
        else
            EXPECT_EQ(s.prepared_on.count(s.feeder), 0u);
    }
}

TEST(Batch, DeliverStopsTheBatchUntilReset) {
    const std::string input = many_lines(200);
    for (int threads : {0, 4}) {
        struct state {
            int blocks = 0;
            uint64_t first_line = 0;
        } s;
        const auto deliver = [](void *user, const ltc_batch_block *block) -> int {
            auto *st = static_cast<state *>(user);
            if (st->blocks++ == 0) st->first_line = block->rows[0].line;
            // Returning nonzero asks the batch to stop after this block.
            return 1;
        };
        ltc_batch_options o = options_of(LTC_BATCH_ENCODING_CP949, 0, 0, threads, 1 << 20);
        ltc_batch *b = ltc_batch_create(&o, deliver, nullptr, &s, nullptr);
        ASSERT_NE(b, nullptr);
        // Only the first block is delivered, and the feed reports LTC_BATCH_STOPPED.
        EXPECT_EQ(ltc_batch_feed(b, input.data(), input.size(), 1), LTC_BATCH_STOPPED) << threads;
        EXPECT_EQ(s.blocks, 1);
        // A stopped batch refuses both kinds of feed until it is reset.
        EXPECT_EQ(ltc_batch_feed(b, "x\n", 2, 0), LTC_BATCH_ERROR_STATE);
        EXPECT_EQ(ltc_batch_feed_line(b, "x", 1), LTC_BATCH_ERROR_STATE);
        EXPECT_EQ(ltc_batch_reset(b), LTC_BATCH_OK);
        s.blocks = 0;
        EXPECT_EQ(ltc_batch_feed(b, input.data(), input.size(), 1), LTC_BATCH_STOPPED);
        EXPECT_EQ(s.blocks, 1);
        EXPECT_EQ(s.first_line, 1u);  // line numbers start again
        ltc_batch_destroy(b);
    }
}

TEST(Batch, ResetStartsANewInput) {
    run_result r;
    collector col{&r, std::this_thread::get_id()};
    ltc_batch_options o = options_of(LTC_BATCH_ENCODING_AUTO, 0, 0, 4);
    ltc_batch *b = ltc_batch_create(&o, collect, nullptr, &col, nullptr);
    ASSERT_NE(b, nullptr);
    const std::string utf8 = ltc_test::utf8_from_cp949(baseline("091").str()) + "\n";
    const std::string cp949 = "abc\n" + baseline("091").str() + "\n";
    EXPECT_EQ(ltc_batch_feed(b, utf8.data(), utf8.size(), 1), LTC_BATCH_OK);
    ltc_batch_info info{};
    info.size = sizeof info;
    ltc_batch_get_info(b, &info);
    EXPECT_EQ(info.encoding, LTC_BATCH_ENCODING_UTF8);
    EXPECT_EQ(ltc_batch_reset(b), LTC_BATCH_OK);
    ltc_batch_get_info(b, &info);
    EXPECT_EQ(info.encoding, LTC_BATCH_ENCODING_AUTO);
    EXPECT_EQ(info.lines, 0u);
    EXPECT_EQ(ltc_batch_feed(b, cp949.data(), cp949.size(), 1), LTC_BATCH_OK);
    ltc_batch_get_info(b, &info);
    EXPECT_EQ(info.encoding, LTC_BATCH_ENCODING_CP949);
    EXPECT_EQ(info.lines, 2u);
    ltc_batch_destroy(b);
    ASSERT_EQ(r.rows.size(), 3u);
    // Both inputs fit one block each, and sequences restart at 0 after the reset.
    EXPECT_EQ(r.sequences, (std::vector<uint64_t>{0, 0}));
    EXPECT_EQ(r.rows[1].head.line, 1u);
    EXPECT_EQ(r.rows[2].head.line, 2u);
    // The second input's second line starts after "abc\n", at offset 4, counted from that input's
    // start.
    EXPECT_EQ(r.rows[2].head.offset, 4u);
    EXPECT_EQ(r.rows[2].head.result, 1);
}

TEST(Batch, LinesFedWhole) {
    // Each line as it stands: an LF in it is part of it, nothing is split.
    std::vector<std::string> lines = mixed_cp949_lines();
    lines.push_back(baseline("013").str() + "\r\n");
    lines.push_back("two\nlines");
    for (int threads : {0, 4}) {
        run_result r;
        collector col{&r, std::this_thread::get_id()};
        ltc_batch_options o = options_of(LTC_BATCH_ENCODING_AUTO, LTC_EXPLAIN_ALL_FINDINGS, 0, threads);
        ltc_batch *b = ltc_batch_create(&o, collect, nullptr, &col, nullptr);
        ASSERT_NE(b, nullptr);
        std::vector<row_seen> expected;
        uint64_t offset = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            ASSERT_EQ(ltc_batch_feed_line(b, lines[i].data(), lines[i].size()), LTC_BATCH_OK);
            // Lines fed whole are laid end to end, with no separator counted between them, so each
            // offset is the sum of the earlier lines' sizes.
            expected.push_back(expected_row(lines[i], i + 1, offset, false, LTC_EXPLAIN_ALL_FINDINGS, 0));
            offset += lines[i].size();
        }
        // Once lines have been fed whole, chunks are refused, and after the end so are lines.
        EXPECT_EQ(ltc_batch_feed(b, "x", 1, 0), LTC_BATCH_ERROR_STATE);  // chunks after lines
        EXPECT_EQ(ltc_batch_feed(b, nullptr, 0, 1), LTC_BATCH_OK);
        EXPECT_EQ(ltc_batch_feed_line(b, "x", 1), LTC_BATCH_ERROR_STATE);  // after the end
        ltc_batch_info info{};
        info.size = sizeof info;
        ltc_batch_get_info(b, &info);
        // Lines fed whole are read as CP949 even with detection asked for, and the info reports
        // that nothing was detected.
        EXPECT_EQ(info.encoding, LTC_BATCH_ENCODING_CP949);
        EXPECT_EQ(info.encoding_detected, 0);
        ltc_batch_destroy(b);
        expect_same_rows(r.rows, expected, "lines, threads " + std::to_string(threads));
    }
}

TEST(Batch, Errors) {
    int32_t error = 0;
    const auto deliver = [](void *, const ltc_batch_block *) { return 0; };
    struct case_ {
        const char *name;
        ltc_batch_options options;
        int32_t error;
    };
    const ltc_batch_options good = options_of(LTC_BATCH_ENCODING_AUTO);
    const auto with = [&](auto change) {
        ltc_batch_options o = good;
        change(o);
        return o;
    };
    // Each case breaks exactly one member of otherwise valid options, and each must be refused
    // with LTC_BATCH_ERROR_ARGUMENT.
    const case_ cases[] = {
        {"size", with([](auto &o) { o.size = sizeof o - 4; }), LTC_BATCH_ERROR_ARGUMENT},
        {"size below the first version's",
         with([](auto &o) { o.size = offsetof(ltc_batch_options, row_contents) - 8; }), LTC_BATCH_ERROR_ARGUMENT},
        {"row contents", with([](auto &o) { o.row_contents = 4; }), LTC_BATCH_ERROR_ARGUMENT},
        {"encoding", with([](auto &o) { o.input_encoding = LTC_BATCH_ENCODING_UTF16BE + 1; }), LTC_BATCH_ERROR_ARGUMENT},
        {"explain options", with([](auto &o) { o.explain_options = 2; }), LTC_BATCH_ERROR_ARGUMENT},
        {"max findings", with([](auto &o) { o.max_findings = LTC_MAX_FINDINGS + 1; }), LTC_BATCH_ERROR_ARGUMENT},
        {"threads", with([](auto &o) { o.threads = 1025; }), LTC_BATCH_ERROR_ARGUMENT},
        {"budget", with([](auto &o) { o.memory_budget = LTC_BATCH_MIN_BUDGET - 1; }), LTC_BATCH_ERROR_ARGUMENT},
    };
    for (const case_ &c : cases) {
        error = 0;
        EXPECT_EQ(ltc_batch_create(&c.options, deliver, nullptr, nullptr, &error), nullptr) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    // A batch with no deliver callback is refused.
    EXPECT_EQ(ltc_batch_create(&good, nullptr, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, LTC_BATCH_ERROR_ARGUMENT);

    // No options at all gives the defaults.
    ltc_batch *b = ltc_batch_create(nullptr, deliver, nullptr, nullptr, &error);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(error, LTC_BATCH_OK);
    // Null data is refused when a size is given.
    EXPECT_EQ(ltc_batch_feed(b, nullptr, 5, 0), LTC_BATCH_ERROR_ARGUMENT);
    EXPECT_EQ(ltc_batch_feed(b, "abc\n", 4, 1), LTC_BATCH_OK);
    // After the end flag, even an end with no bytes is refused until a reset.
    EXPECT_EQ(ltc_batch_feed(b, "abc\n", 4, 0), LTC_BATCH_ERROR_STATE);
    EXPECT_EQ(ltc_batch_feed(b, nullptr, 0, 1), LTC_BATCH_ERROR_STATE);
    ltc_batch_info info{};
    // An info smaller than the first version's is refused.
    info.size = offsetof(ltc_batch_info, memory_in_use) - 8;  // smaller than the first version's
    EXPECT_EQ(ltc_batch_get_info(b, &info), LTC_BATCH_ERROR_ARGUMENT);
    EXPECT_EQ(ltc_batch_get_info(b, nullptr), LTC_BATCH_ERROR_ARGUMENT);
    ltc_batch_destroy(b);
    EXPECT_EQ(ltc_batch_feed(nullptr, "a", 1, 1), LTC_BATCH_ERROR_ARGUMENT);
    EXPECT_EQ(ltc_batch_feed_line(nullptr, "a", 1), LTC_BATCH_ERROR_ARGUMENT);
    EXPECT_EQ(ltc_batch_reset(nullptr), LTC_BATCH_ERROR_ARGUMENT);
    // Destroying null does nothing.
    ltc_batch_destroy(nullptr);
    EXPECT_STRNE(ltc_batch_error_text(LTC_BATCH_ERROR_MEMORY), ltc_batch_error_text(LTC_BATCH_ERROR_STATE));
}

TEST(Batch, TheBudgetHoldsForLinesWithTheMostFindings) {
    // Lines that break every rule they can: LTC_MAX_FINDINGS findings each.
    std::string worst = baseline("013").str();
    // From byte 40 onward every digit 0 to 8 becomes 9, so the line breaks enough rules to reach
    // LTC_MAX_FINDINGS, which the assert below requires.
    for (std::size_t i = 40; i < worst.size(); ++i)
        if (worst[i] >= '0' && worst[i] <= '8') worst[i] = '9';
    std::string input;
    const std::size_t lines = 20000;
    for (std::size_t i = 0; i < lines; ++i) input += worst + "\n";
    const row_seen expected = expected_row(worst, 1, 0, false, LTC_EXPLAIN_ALL_FINDINGS, 0);
    ASSERT_EQ(expected.head.finding_count, LTC_MAX_FINDINGS);

    // Rows are counted and checked as they come (copying them all would
    // take longer than grouping them).
    struct tally {
        uint64_t rows = 0, wrong = 0, sequence = 0, out_of_order = 0;
        std::string first_message;
    };
    // Counts as rows arrive instead of keeping them: line numbers consecutive from 1, every row
    // full with more_findings set, the same first message on each row, and a valid id on the last
    // finding.
    const auto check = [](void *user, const ltc_batch_block *block) -> int {
        auto *t = static_cast<tally *>(user);
        if (block->sequence != t->sequence++) ++t->out_of_order;
        for (std::size_t i = 0; i < block->row_count; ++i) {
            const ltc_batch_row &r = block->rows[i];
            ++t->rows;
            if (r.line != t->rows || r.finding_count != LTC_MAX_FINDINGS || r.more_findings != 1 ||
                t->first_message != r.findings[0].message_cp949 || r.findings[LTC_MAX_FINDINGS - 1].message_id < 1)
                ++t->wrong;
        }
        return 0;
    };
    // With each row's line and hints too, which make a row many times larger.
    for (const uint32_t contents : {0u, LTC_BATCH_WITH_LINE | LTC_BATCH_WITH_HINTS})
    for (int threads : {0, 4}) {
        tally t;
        t.first_message = expected.findings[0].cp949;
        ltc_batch_options o = options_of(LTC_BATCH_ENCODING_CP949, LTC_EXPLAIN_ALL_FINDINGS, 0, threads, 1 << 20);
        o.row_contents = contents;
        ltc_batch *b = ltc_batch_create(&o, check, nullptr, &t, nullptr);
        ASSERT_NE(b, nullptr);
        // Fed in 64 KiB chunks, none with the end flag, and then ended by an empty call.
        for (std::size_t at = 0; at < input.size(); at += 1 << 16)
            ASSERT_EQ(ltc_batch_feed(b, input.data() + at, std::min<std::size_t>(1 << 16, input.size() - at), 0),
                      LTC_BATCH_OK);
        EXPECT_EQ(ltc_batch_feed(b, nullptr, 0, 1), LTC_BATCH_OK);
        ltc_batch_info info{};
        info.size = sizeof info;
        ltc_batch_get_info(b, &info);
        ltc_batch_destroy(b);
        EXPECT_EQ(t.rows, lines) << "threads " << threads << ", contents " << contents;
        EXPECT_EQ(t.wrong, 0u) << "threads " << threads << ", contents " << contents;
        EXPECT_EQ(t.out_of_order, 0u) << "threads " << threads << ", contents " << contents;
        // Here the info reports exactly the threads asked for, 0 included.
        EXPECT_EQ(info.threads, threads);
        EXPECT_GT(info.memory_peak, 0u);
        // Even rows carrying their line and hints, the heaviest there are, must keep the peak
        // within 1 MiB.
        EXPECT_LE(info.memory_peak, uint64_t{1} << 20) << "threads " << threads << ", contents " << contents;
    }
}

TEST(Batch, AnyOtherCallEndsALoanOfRoom) {
    // Room is lent, then the batch is fed (or reset) another way before the
    // room is given back: the bytes written there are not taken, and the
    // rows are those of the input as fed.
    const std::string input = many_lines(600);  // several MiB of blocks, well past the room's block
    const std::string written = baseline("091").str() + "\n";
    enum class other { feed, feed_line, reset };
    for (int threads : {0, 4}) {
        const ltc_batch_options o = options_of(LTC_BATCH_ENCODING_CP949, 0, 0, threads, 1 << 20);
        const run_result whole = run(o, input);
        ASSERT_EQ(whole.rows.size(), 600 * mixed_cp949_lines().size());
        for (other way : {other::feed, other::feed_line, other::reset}) {
            const std::string where = "threads " + std::to_string(threads) + ", way " + std::to_string(int(way));
            run_result r;
            collector col{&r, std::this_thread::get_id()};
            ltc_batch *b = ltc_batch_create(&o, collect, nullptr, &col, nullptr);
            ASSERT_NE(b, nullptr);
            std::size_t room = 0;
            char *to = ltc_batch_get_buffer(b, &room);
            ASSERT_NE(to, nullptr);
            // A line is written into the lent room, but never handed back before the other call.
            ASSERT_GE(room, written.size());
            std::memcpy(to, written.data(), written.size());
            std::vector<row_seen> expected = whole.rows;
            switch (way) {
            case other::feed:
                EXPECT_EQ(ltc_batch_feed(b, input.data(), input.size(), 0), LTC_BATCH_OK) << where;
                break;
            case other::feed_line:
                EXPECT_EQ(ltc_batch_feed_line(b, "abc", 3), LTC_BATCH_OK) << where;
                // After ltc_batch_feed_line, the rows are those of that one line, as if fed with
                // an LF. The bytes written into the room are never taken.
                expected = run(o, "abc\n").rows;
                break;
            case other::reset:
                EXPECT_EQ(ltc_batch_reset(b), LTC_BATCH_OK) << where;
                // After the reset the input is empty, so no rows are expected.
                expected.clear();
                break;
            }
            // The loan has already ended, so giving the room back is refused.
            EXPECT_EQ(ltc_batch_feed_buffer(b, written.size(), 0), LTC_BATCH_ERROR_STATE) << where;
            EXPECT_EQ(ltc_batch_feed(b, nullptr, 0, 1), LTC_BATCH_OK) << where;
            ltc_batch_destroy(b);
            expect_same_rows(r.rows, expected, where);
        }
    }
}

TEST(Batch, NothingIsDeliveredAfterAStop) {
    // Lines with the most findings fill a part in a few hundred lines; of
    // every count up to past a block's, one ends the first part exactly.
    std::string worst = baseline("013").str();
    for (std::size_t i = 40; i < worst.size(); ++i)
        if (worst[i] >= '0' && worst[i] <= '8') worst[i] = '9';
    struct state {
        int calls = 0;
    };
    const auto deliver = [](void *user, const ltc_batch_block *) -> int {
        // Every delivery asks for a stop, so exactly one may happen however the lines fall into
        // parts and blocks.
        ++static_cast<state *>(user)->calls;
        return 1;
    };
    for (int threads : {0, 1, 4}) {
        const ltc_batch_options o = options_of(LTC_BATCH_ENCODING_CP949, LTC_EXPLAIN_ALL_FINDINGS, 0, threads, 1 << 20);
        ltc_batch *b = ltc_batch_create(&o, deliver, nullptr, nullptr, nullptr);
        ASSERT_NE(b, nullptr);
        std::string input;
        // Inputs of 1 to 400 lines with the most findings. Among these counts one fills the first
        // part exactly, and a batch stopped there must not deliver the next block.
        for (int lines = 1; lines <= 400; ++lines) {
            input += worst + "\n";
            state s;
            // A new batch for every count, so each run starts from the first part.
            ltc_batch_destroy(b);
            b = ltc_batch_create(&o, deliver, nullptr, &s, nullptr);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(ltc_batch_feed(b, input.data(), input.size(), 1), LTC_BATCH_STOPPED);
            ASSERT_EQ(s.calls, 1) << lines << " lines, threads " << threads;
        }
        ltc_batch_destroy(b);
    }
}

TEST(Batch, StopsAndResetsGiveBackTheirMemory) {
    // Inputs stopped at different blocks, each followed by a reset: the
    // batch then holds what a new one holds, and never more than its budget.
    const std::string input = many_lines(60);
    constexpr uint64_t budget = 1 << 20;
    struct state {
        int calls = 0, stop_at = 0;
    };
    const auto deliver = [](void *user, const ltc_batch_block *) -> int {
        auto *st = static_cast<state *>(user);
        // Asks for a stop at delivery number stop_at, counted from 0. A stop_at of -1 never
        // matches, so the input runs to its end.
        return st->calls++ == st->stop_at ? 1 : 0;
    };
    for (int threads : {0, 4}) {
        const ltc_batch_options o = options_of(LTC_BATCH_ENCODING_CP949, LTC_EXPLAIN_ALL_FINDINGS, 0, threads, budget);
        state s;
        ltc_batch *b = ltc_batch_create(&o, deliver, nullptr, &s, nullptr);
        ASSERT_NE(b, nullptr);
        ltc_batch_info fresh{};
        fresh.size = sizeof fresh;
        ASSERT_EQ(ltc_batch_get_info(b, &fresh), LTC_BATCH_OK);
        ASSERT_GT(fresh.memory_in_use, 0u);
        for (int cycle = 0; cycle < 60; ++cycle) {
            s.calls = 0;
            // Stops at the first, second, third or fourth block in turn.
            s.stop_at = cycle % 4;
            EXPECT_EQ(ltc_batch_feed(b, input.data(), input.size(), 1), LTC_BATCH_STOPPED);
            ASSERT_EQ(ltc_batch_reset(b), LTC_BATCH_OK);
            ltc_batch_info info{};
            info.size = sizeof info;
            ASSERT_EQ(ltc_batch_get_info(b, &info), LTC_BATCH_OK);
            // After the reset, memory in use must equal that of a new batch, whichever block the
            // stop came at.
            ASSERT_EQ(info.memory_in_use, fresh.memory_in_use) << "threads " << threads << ", cycle " << cycle;
            ASSERT_LE(info.memory_peak, budget) << "threads " << threads << ", cycle " << cycle;
        }
        // The whole input still goes through.
        s.calls = 0;
        s.stop_at = -1;
        EXPECT_EQ(ltc_batch_feed(b, input.data(), input.size(), 1), LTC_BATCH_OK);
        // An info of the first version's size is still filled.
        ltc_batch_info old{};
        // The info is given the first version's size. memory_in_use lies past it, so it must keep
        // the 12345 the test wrote there.
        old.size = offsetof(ltc_batch_info, memory_in_use);
        old.memory_in_use = 12345;
        EXPECT_EQ(ltc_batch_get_info(b, &old), LTC_BATCH_OK);
        EXPECT_EQ(old.lines, 60 * mixed_cp949_lines().size());
        EXPECT_EQ(old.memory_in_use, 12345u);
        ltc_batch_destroy(b);
    }
}

TEST(Batch, BytesMadeInPrepareKeepTheBatchWithinItsBudget) {
    // Each part's prepare says it made `made` bytes: with 400 KB the batch
    // keeps within a 1 MiB budget; with more than the budget each part is
    // delivered alone.  Every row arrives.
    constexpr uint64_t budget = 1 << 20;
    struct state {
        std::size_t made = 0;
        std::atomic<std::size_t> waiting{0}, most{0};
        std::size_t rows = 0;
    };
    const auto prepare = [](void *user, ltc_batch_block *block) {
        auto *st = static_cast<state *>(user);
        // Every part reports made bytes. The peak of waiting shows how many parts were held at
        // once with those bytes.
        block->user_bytes = st->made;
        const std::size_t now = st->waiting += st->made;
        std::size_t most = st->most;
        while (now > most && !st->most.compare_exchange_weak(most, now)) {
        }
    };
    const auto deliver = [](void *user, const ltc_batch_block *block) {
        auto *st = static_cast<state *>(user);
        st->waiting -= block->user_bytes;
        st->rows += block->row_count;
        return 0;
    };
    const std::string input = many_lines(300);
    for (int threads : {0, 4}) {
        for (std::size_t made : {std::size_t{400000}, std::size_t{3} << 20}) {
            state s;
            s.made = made;
            ltc_batch_options o = options_of(LTC_BATCH_ENCODING_CP949, 0, 0, threads, budget);
            ltc_batch *b = ltc_batch_create(&o, deliver, prepare, &s, nullptr);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(ltc_batch_feed(b, input.data(), input.size(), 1), LTC_BATCH_OK);
            ltc_batch_info info{};
            info.size = sizeof info;
            ltc_batch_get_info(b, &info);
            ltc_batch_destroy(b);
            const std::string where = "threads " + std::to_string(threads) + ", made " + std::to_string(made);
            EXPECT_EQ(s.rows, 300 * mixed_cp949_lines().size()) << where;
            // Exactly one part's bytes wait at a time. With 400,000 bytes that keeps within 1 MiB;
            // with 3 MiB, above the budget, each part is still delivered alone.
            EXPECT_EQ(s.most.load(), made) << where;  // one part's bytes at a time
            // When one part alone exceeds the budget, the peak cannot stay within it, so it is
            // checked only for the smaller amount.
            if (made < budget) EXPECT_LE(info.memory_peak, budget) << where;
        }
    }
}

TEST(Batch, BytesMadeInPrepareCountAgainstEveryPartOfTheNextBlock) {
    // Empty lines make blocks of many small parts.  The block delivered next
    // may take the reserve for one part; its later parts, made while the
    // first still waits to be delivered, take only room left beside the
    // bytes prepare made for the parts held (they went past the budget).
    constexpr uint64_t budget = 1 << 20;
    // Sizes that make each block's parts, made one after another, outgrow the room left by the
    // parts already held.
    constexpr std::size_t made = 12595;
    // Every byte is an LF, so each is one empty line. This gives blocks of many small parts and
    // exactly 6,608 rows.
    const std::string input(6608, '\n');
    struct state {
        std::size_t rows = 0;
    };
    const auto prepare = [](void *, ltc_batch_block *block) { block->user_bytes = made; };
    const auto deliver = [](void *user, const ltc_batch_block *block) {
        static_cast<state *>(user)->rows += block->row_count;
        return 0;
    };
    // Forty runs, because whether a later part is made while the first still waits depends on
    // thread timing.
    for (int run = 0; run < 40; ++run) {
        state s;
        // Up to 3 findings and 3 threads, with detection left on.
        const ltc_batch_options o = options_of(LTC_BATCH_ENCODING_AUTO, 0, 3, 3, budget);
        ltc_batch *b = ltc_batch_create(&o, deliver, prepare, &s, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(ltc_batch_feed(b, input.data(), input.size(), 1), LTC_BATCH_OK);
        ltc_batch_info info{};
        info.size = sizeof info;
        ASSERT_EQ(ltc_batch_get_info(b, &info), LTC_BATCH_OK);
        ltc_batch_destroy(b);
        ASSERT_EQ(s.rows, input.size()) << "run " << run;
        ASSERT_LE(info.memory_peak, budget) << "run " << run;
    }
}

TEST(Batch, BytesMadeInPrepareKeepThreadedBatchesWithinTheBudget) {
    // Workers make parts while others wait to be delivered with the bytes
    // their prepare made: what the batch holds, spares and those bytes
    // included, stays within the budget for every thread count, whole lines
    // or chunks, light or heavy rows.  Every row arrives.
    constexpr uint64_t budget = 1 << 20;
    struct state {
        std::size_t made = 0;
        std::size_t rows = 0;
    };
    const auto prepare = [](void *user, ltc_batch_block *block) {
        block->user_bytes = static_cast<state *>(user)->made;
    };
    const auto deliver = [](void *user, const ltc_batch_block *block) {
        static_cast<state *>(user)->rows += block->row_count;
        return 0;
    };
    const std::vector<std::string> lines = mixed_cp949_lines();
    for (int threads : {0, 2, 4}) {
        // Parts that report a moderate or a large amount of bytes against the 1 MiB budget.
        for (std::size_t made : {std::size_t{29184}, std::size_t{120000}}) {
            for (uint32_t explain : {0u, static_cast<uint32_t>(LTC_EXPLAIN_ALL_FINDINGS)}) {
                for (bool whole : {true, false}) {
                    state s;
                    s.made = made;
                    ltc_batch_options o = options_of(LTC_BATCH_ENCODING_CP949, explain, 0, threads, budget);
                    ltc_batch *b = ltc_batch_create(&o, deliver, prepare, &s, nullptr);
                    ASSERT_NE(b, nullptr);
                    constexpr std::size_t rounds = 400;
                    // Lines fed whole, or the same lines as 5,000-byte chunks, so that both ways
                    // of making parts are held to the budget.
                    if (whole) {
                        for (std::size_t r = 0; r < rounds; ++r)
                            for (const std::string &line : lines)
                                ASSERT_EQ(ltc_batch_feed_line(b, line.data(), line.size()), LTC_BATCH_OK);
                        EXPECT_EQ(ltc_batch_feed(b, nullptr, 0, 1), LTC_BATCH_OK);
                    } else {
                        const std::string input = many_lines(rounds);
                        for (std::size_t at = 0; at < input.size(); at += 5000)
                            ASSERT_EQ(ltc_batch_feed(b, input.data() + at, std::min<std::size_t>(5000, input.size() - at), 0),
                                      LTC_BATCH_OK);
                        EXPECT_EQ(ltc_batch_feed(b, nullptr, 0, 1), LTC_BATCH_OK);
                    }
                    ltc_batch_info info{};
                    info.size = sizeof info;
                    ltc_batch_get_info(b, &info);
                    ltc_batch_destroy(b);
                    const std::string where = "threads " + std::to_string(threads) + ", made " + std::to_string(made) +
                                              ", explain " + std::to_string(explain) + (whole ? ", lines" : ", chunks");
                    EXPECT_EQ(s.rows, rounds * lines.size()) << where;
                    // The peak, counting spares and the bytes prepare made, stays within the
                    // budget for every combination.
                    EXPECT_LE(info.memory_peak, budget) << where;
                }
            }
        }
    }
}

} // namespace
