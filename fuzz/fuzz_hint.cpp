// Fuzz target for the rule catalogue's calls: ltc_rule_hint with any id (the
// catalogue's own, altered ones and fuzzed bytes), any line and any buffer
// size; ltc_rule_find and ltc_rule_item beside it.
//
// The input:
//   byte 0      how to read the rest: bits 0-1 the id (0, 1: the
//               catalogue's rule of bytes 1-2; 2: fuzzed bytes, up to a NUL,
//               before the line; 3: the catalogue's id altered by byte 3),
//               bit 2 no line at all (NULL), bit 3 the line in a buffer of
//               exactly 600 bytes without a NUL as well
//   bytes 1-2   the rule's index (little-endian, modulo the rule count)
//   bytes 3-4   the output buffer's size (little-endian, modulo 1100, less
//               4: -4 .. 1095)
//   byte 5      the form version for ltc_rule_item: a known one, the line's
//               first bytes or a text of its own
//   the rest    [the fuzzed id and a NUL,] the line's bytes
//
// Every output buffer is a heap block of exactly the size the call is given,
// so that AddressSanitizer reports a write past it.  On every input:
//   - the hint is NUL-terminated inside the buffer, its length is what the
//     call returns, it is valid UTF-8 of whole characters, it holds no
//     control byte (0x00..0x1F, 0x7F), and it fits in LTC_RULE_TEXT_SIZE;
//   - a hint in a smaller buffer is the start of the whole hint, as long as
//     whole characters allow, and NULL or a size below 1 gives -1;
//   - the same call gives the same bytes, and a line of 600 bytes or more
//     gives the hint of its first 600 with or without a NUL after them;
//   - an id that ltc_rule_find does not know gives no hint, and neither
//     does a classification rule;
//   - ltc_rule_item gives the rule's items in the order of its item list,
//     each inside a line, and 0 after the last; any index, item number or
//     version text gives -1, 0 or 1.
#include "ltcgrouper.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, std::string_view detail = {}) {
    std::fprintf(stderr, "fuzz_hint: %s %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// The form versions' labels ("089" .. "U"), from the library's table.
const std::vector<std::string> &version_labels() {
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> out;
        ltc_form_version_info v{};
        for (int32_t i = 0;; ++i) {
            v.size = sizeof v;
            if (ltc_form_version_get(i, &v) != 1) break;
            out.emplace_back(v.label);
        }
        if (out.empty()) fail("the table of form versions is empty");
        return out;
    }();
    return labels;
}

// The catalogue's ids, read once.
const std::vector<std::string> &rule_ids() {
    static const std::vector<std::string> ids = [] {
        std::vector<std::string> out;
        auto rule = std::make_unique<ltc_rule>();
        for (int32_t i = 0;; ++i) {
            rule->size = sizeof *rule;
            if (ltc_rule_get(i, rule.get()) != 1) break;
            out.emplace_back(rule->id);
        }
        if (out.empty()) fail("the catalogue is empty");
        return out;
    }();
    return ids;
}

// Well-formed UTF-8 of whole characters (no overlong form, no surrogate,
// nothing past U+10FFFF), without a control byte.
void check_text(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) fail("control byte in the hint:", text);
            ++i;
            continue;
        }
        std::size_t n = 0;
        std::uint32_t code = 0, min = 0;
        if (c >= 0xC2 && c <= 0xDF) n = 2, code = c & 0x1F, min = 0x80;
        else if (c >= 0xE0 && c <= 0xEF) n = 3, code = c & 0x0F, min = 0x800;
        else if (c >= 0xF0 && c <= 0xF4) n = 4, code = c & 0x07, min = 0x10000;
        else fail("not UTF-8 (a byte that starts no character):", text);
        if (i + n > text.size()) fail("a character cut at the hint's end:", text);
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) fail("not UTF-8 (a character cut short):", text);
            code = code << 6 | (b & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) fail("not UTF-8 (code point):", text);
        if (code >= 0x80 && code < 0xA0) fail("C1 control in the hint:", text);
        i += n;
    }
}

// ltc_rule_hint into a heap block of exactly out_size bytes (none when
// out_size < 1: then the call is given NULL as well as the size).
struct hint_call {
    int32_t result;
    std::string text;
};

hint_call call_hint(const char *id, const char *line, int32_t out_size) {
    if (out_size < 1) {
        char one = 'x';
        if (ltc_rule_hint(id, line, &one, out_size) != -1 || one != 'x') fail("a buffer below 1 byte was used");
        if (ltc_rule_hint(id, line, nullptr, out_size < 0 ? 16 : 0) != -1) fail("NULL output accepted");
        return {-1, {}};
    }
    const auto size = static_cast<std::size_t>(out_size);
    auto out = std::make_unique_for_overwrite<char[]>(size);
    std::memset(out.get(), 0x5A, size);
    const int32_t n = ltc_rule_hint(id, line, out.get(), out_size);
    if (n < 0 || n >= out_size) fail("result outside the buffer");
    const void *nul = std::memchr(out.get(), '\0', size);
    if (nul == nullptr) fail("no NUL inside the buffer");
    if (static_cast<const char *>(nul) - out.get() != n) fail("the result is not the hint's length");
    hint_call call{n, std::string(out.get(), static_cast<std::size_t>(n))};
    check_text(call.text);
    return call;
}

// The end of the longest start of `text` of whole characters that fits in
// `room` bytes.
std::size_t whole_start(std::string_view text, std::size_t room) {
    if (text.size() <= room) return text.size();
    std::size_t n = room;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

void check_items(int32_t index, const ltc_rule &rule, const char *version) {
    std::vector<std::string> names;
    for (std::string_view rest = rule.items; !rest.empty();) {
        const std::size_t space = rest.find(' ');
        if (space != 0) names.emplace_back(rest.substr(0, space));
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
    struct ltc_rule_item item;
    for (int32_t k = 0; k <= static_cast<int32_t>(names.size()); ++k) {
        std::memset(&item, 0x77, sizeof item);
        item.size = sizeof item;
        const int32_t r = ltc_rule_item(index, k, version, &item);
        if (k == static_cast<int32_t>(names.size())) {
            if (r != 0) fail("an item past the rule's last");
            break;
        }
        if (r != 1) fail("a rule's item not given:", names[static_cast<std::size_t>(k)]);
        if (std::memchr(item.name, '\0', sizeof item.name) == nullptr || names[static_cast<std::size_t>(k)] != item.name)
            fail("an item other than the rule's list names:", names[static_cast<std::size_t>(k)]);
        if (std::memchr(item.label_utf8, '\0', sizeof item.label_utf8) == nullptr) fail("label without NUL");
        check_text(item.label_utf8);
        const bool absent = item.position == -1 && item.width == 0;
        const bool inside = item.position >= 0 && item.width > 0 && item.position + item.width <= LTC_MAX_LINE;
        if (!absent && !inside) fail("an item's place is outside a line:", item.name);
    }
    if (ltc_rule_item(index, 0, nullptr, &item) != -1) fail("NULL version accepted");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    constexpr std::size_t header = 6;
    if (size < header) return 0;
    const std::vector<std::string> &ids = rule_ids();
    const unsigned mode = data[0];
    const std::size_t index = (data[1] | data[2] << 8) % ids.size();
    const auto out_size = static_cast<int32_t>((data[3] | data[4] << 8) % 1100) - 4;
    const std::uint8_t version_choice = data[5];
    std::string_view rest(reinterpret_cast<const char *>(data) + header, size - header);

    std::string id;
    bool catalogued = true;
    switch (mode & 3) {
    case 2: {
        const std::size_t nul = rest.find('\0');
        id = std::string(rest.substr(0, nul));
        rest = nul == std::string_view::npos ? std::string_view{} : rest.substr(nul + 1);
        catalogued = false;
        break;
    }
    case 3: {
        // Cut short, or a byte added: at most a different rule's id.
        id = ids[index];
        const std::size_t keep = data[3] % (id.size() + 1);
        if (data[4] & 1) id += static_cast<char>(data[4] >> 1 | 1);
        else id.resize(keep);
        catalogued = false;
        break;
    }
    default: id = ids[index];
    }

    // The line in a heap block of its size and a NUL (a NUL of its own ends
    // it there), or none.
    const bool no_line = (mode & 4) != 0;
    auto line = std::make_unique_for_overwrite<char[]>(rest.size() + 1);
    if (!rest.empty()) std::memcpy(line.get(), rest.data(), rest.size());
    line[rest.size()] = '\0';
    const char *line_text = no_line ? nullptr : line.get();

    // ltc_rule_find: the catalogue's ids are found with their own id; an id
    // it does not know has no hint.
    static const auto rule = std::make_unique_for_overwrite<ltc_rule>();
    std::memset(rule.get(), 0x77, sizeof *rule);
    rule->size = sizeof *rule;
    const int32_t found = ltc_rule_find(id.c_str(), rule.get());
    if (found != 0 && found != 1) fail("ltc_rule_find gave neither 0 nor 1");
    if (catalogued && (found != 1 || id != rule->id)) fail("a catalogued id not found:", id);
    if (found == 1 && id != rule->id) fail("found another rule than the id names:", id);
    rule->size = sizeof *rule - 1;
    if (ltc_rule_find(id.c_str(), rule.get()) != -1) fail("a small ltc_rule accepted");
    if (ltc_rule_find(id.c_str(), nullptr) != -1 || ltc_rule_find(nullptr, nullptr) != -1) fail("NULL rule accepted");
    rule->size = sizeof *rule;
    if (ltc_rule_find(nullptr, rule.get()) != 0) fail("NULL id found");

    // The whole hint: in LTC_RULE_TEXT_SIZE + 4 bytes a hint cut short would
    // keep at least LTC_RULE_TEXT_SIZE of them (no character is longer than
    // 4), so a shorter one is whole, and fits LTC_RULE_TEXT_SIZE.
    const hint_call whole = call_hint(id.c_str(), line_text, LTC_RULE_TEXT_SIZE + 4);
    if (whole.result >= LTC_RULE_TEXT_SIZE) fail("the hint does not fit LTC_RULE_TEXT_SIZE:", id);
    if (found != 1 && whole.result != 0) fail("a hint for an id that is no rule's:", id);
    if (found == 1 && rule->kind == LTC_RULE_CLASSIFICATION && whole.result != 0) fail("a classification rule's hint:", id);
    if (call_hint(id.c_str(), line_text, LTC_RULE_TEXT_SIZE).text != whole.text) fail("the hint differs in its own size");

    // The hint in the fuzzed room: the start of the whole one.
    const hint_call cut = call_hint(id.c_str(), line_text, out_size);
    if (out_size >= 1) {
        const std::size_t expected = whole_start(whole.text, static_cast<std::size_t>(out_size - 1));
        if (cut.text != std::string_view(whole.text).substr(0, expected)) fail("a cut hint is not the whole one's start:", id);
    }

    // The first 600 bytes decide: in exactly 600 bytes without a NUL, and
    // with a NUL after them.
    if ((mode & 8) != 0 && !no_line && rest.size() >= LTC_MAX_LINE &&
        rest.substr(0, LTC_MAX_LINE).find('\0') == std::string_view::npos) {
        auto exact = std::make_unique_for_overwrite<char[]>(LTC_MAX_LINE);
        std::memcpy(exact.get(), rest.data(), LTC_MAX_LINE);
        if (call_hint(id.c_str(), exact.get(), LTC_RULE_TEXT_SIZE + 4).text != whole.text)
            fail("bytes after the 600th changed the hint:", id);
    }

    // The rule's items on a line of some form version.
    std::string version;
    if (version_choice < 144) version = version_labels()[version_choice % version_labels().size()];
    else if (version_choice < 224) version = std::string(rest.substr(0, 3));
    else version = std::string(rest.substr(0, version_choice - 224));
    const std::size_t version_nul = version.find('\0');
    if (version_nul != std::string::npos) version.resize(version_nul);
    // In a heap block of its size, so that a read past its NUL is seen.
    auto version_text = std::make_unique_for_overwrite<char[]>(version.size() + 1);
    std::memcpy(version_text.get(), version.c_str(), version.size() + 1);
    // (An altered id may name another rule, whose index is not known here.)
    if (found == 1 && ids[index] == rule->id) check_items(static_cast<int32_t>(index), *rule, version_text.get());
    // Any index and item number: -1, 0 or 1, never a crash.
    struct ltc_rule_item item;
    item.size = sizeof item;
    const auto any_index = static_cast<int32_t>(static_cast<std::uint32_t>(data[1] | data[2] << 8 | data[3] << 16) |
                                                static_cast<std::uint32_t>(data[4]) << 24);
    const int32_t r = ltc_rule_item(any_index, static_cast<int8_t>(version_choice), version_text.get(), &item);
    if (r < -1 || r > 1) fail("ltc_rule_item gave neither -1, 0 nor 1");
    item.size = sizeof item - 1;
    if (ltc_rule_item(static_cast<int32_t>(index), 0, version_text.get(), &item) != -1) fail("a small item accepted");
    return 0;
}
