// Fuzz target for the exported grouping function.
//
// Every input is fed to kx_cf_getcode12 in several buffers that are exactly
// as large as the text they hold, so that AddressSanitizer reports any read
// past the caller's NUL or past the 600th byte, and any write past the 3
// bytes of out_code or the 135 bytes of out_error.  On every input:
//   - the call does not crash and returns 1 or -1;
//   - on 1, out_code holds one of the fifteen group codes or three NULs and
//     out_error is untouched;
//   - on -1, out_error holds a NUL-terminated message of at most 134 bytes
//     that starts with the CP949 bytes of "오류-", and out_code is untouched;
//   - the same text gives the same bytes every time, whatever buffer holds
//     it, and the first 600 bytes decide alone.
#include "ltcgrouper.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr std::size_t line_limit = LTC_MAX_LINE;
constexpr unsigned char code_sentinel = 0xA5;
constexpr unsigned char error_sentinel = 0x5A;
// "오류-" in CP949.
constexpr unsigned char message_start[] = {0xBF, 0xC0, 0xB7, 0xF9, '-'};

const char *const group_codes[] = {"A11", "A12", "A21", "A22", "A23", "A31", "A32", "A33",
                                   "A41", "A51", "A61", "A62", "A71", "A72", "A73"};

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "fuzz_grouper: %s\n", what);
    std::abort();
}

// What one call produced.
struct outcome {
    int result = 0;
    unsigned char code[LTC_CODE_SIZE] = {};
    unsigned char message[LTC_MESSAGE_SIZE] = {};

    bool operator==(const outcome &o) const {
        return result == o.result && std::memcmp(code, o.code, sizeof code) == 0 &&
               std::memcmp(message, o.message, sizeof message) == 0;
    }
};

// One call on `text`, which must already sit in a buffer of its exact size.
// The output buffers are exactly as large as the caller contract says.
outcome call_and_check(const char *text) {
    auto code = std::make_unique<unsigned char[]>(LTC_CODE_SIZE);
    auto message = std::make_unique<unsigned char[]>(LTC_MESSAGE_SIZE);
    std::memset(code.get(), code_sentinel, LTC_CODE_SIZE);
    std::memset(message.get(), error_sentinel, LTC_MESSAGE_SIZE);

    outcome o;
    o.result = kx_cf_getcode12(text, reinterpret_cast<char *>(code.get()), reinterpret_cast<char *>(message.get()));

    if (o.result == 1) {
        for (std::size_t i = 0; i < LTC_MESSAGE_SIZE; ++i)
            if (message[i] != error_sentinel) fail("accepted line wrote out_error");
        const bool empty = code[0] == 0 && code[1] == 0 && code[2] == 0;
        bool known = false;
        for (const char *g : group_codes) known = known || std::memcmp(code.get(), g, LTC_CODE_SIZE) == 0;
        if (!empty && !known) fail("accepted line with a code that is no group code");
    } else if (o.result == -1) {
        for (std::size_t i = 0; i < LTC_CODE_SIZE; ++i)
            if (code[i] != code_sentinel) fail("rejected line wrote out_code");
        if (std::memcmp(message.get(), message_start, sizeof message_start) != 0)
            fail("message does not start with the CP949 bytes of the error prefix");
        if (std::memchr(message.get(), 0, LTC_MESSAGE_SIZE) == nullptr) fail("message without NUL");
    } else {
        fail("result is neither 1 nor -1");
    }
    std::memcpy(o.code, code.get(), LTC_CODE_SIZE);
    std::memcpy(o.message, message.get(), LTC_MESSAGE_SIZE);
    return o;
}

// The bytes in a heap buffer of exactly their size, with or without a NUL
// after them.
std::unique_ptr<char[]> exact_copy(const std::uint8_t *data, std::size_t size, bool nul) {
    auto buffer = std::make_unique<char[]>(size + (nul ? 1 : 0));
    if (size > 0) std::memcpy(buffer.get(), data, size);
    if (nul) buffer[size] = '\0';
    return buffer;
}

// The explain interface on the same buffer: the same result and code or
// message as kx_cf_getcode12, with and without every finding, and the first
// finding equal to the failure; the walk over the layout's fields stays in
// bounds and ends.
void check_explain(const char *text, const outcome &plain, bool walk) {
    for (std::uint32_t options : {0u, static_cast<std::uint32_t>(LTC_EXPLAIN_ALL_FINDINGS)}) {
        auto e = std::make_unique<ltc_explanation>();
        std::memset(e.get(), 0x77, sizeof *e);
        e->size = sizeof *e;
        const int result = ltc_explain(text, options, e.get());
        if (result != plain.result || e->result != plain.result) fail("explain and the plain call disagree on the result");
        if (result == 1) {
            if (std::memcmp(e->group_code, plain.code, LTC_CODE_SIZE) != 0) fail("explain gives another group code");
            if (e->finding_count != 0) fail("accepted line with findings");
        } else {
            const std::size_t n = std::strlen(reinterpret_cast<const char *>(plain.message)) + 1;
            if (std::memcmp(e->failure.message_cp949, plain.message, n) != 0) fail("explain gives another message");
            if (e->failure.message_utf8[0] == '\0') fail("rejection without its UTF-8 message");
            if (options != 0) {
                if (e->finding_count < 1 || e->finding_count > LTC_MAX_FINDINGS) fail("finding count out of range");
                if (std::memcmp(e->findings[0].message_cp949, plain.message, n) != 0)
                    fail("first finding differs from the plain call's message");
            }
        }
    }
    if (!walk) return;
    // A sample of the layout's fields (each call reads the line again), and
    // the walk's end.
    ltc_field field;
    int32_t last = -1;
    for (int32_t index = 0; index < 400; index += (index < 4 ? 1 : 37)) {
        std::memset(&field, 0x77, sizeof field);
        field.size = sizeof field;
        const int r = ltc_layout_field(text, index, &field);
        if (r == 0) break;
        if (r != 1) fail("layout walk failed");
        if (field.position < 0 || field.width <= 0 || field.present < 0 || field.present > field.width ||
            field.position + field.width > 600)
            fail("layout field out of bounds");
        last = index;
    }
    field.size = sizeof field;
    if (last < 0 || ltc_layout_field(text, 400, &field) != 0) fail("layout walk does not end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The input as a NUL-terminated text (it may hold NULs of its own: then
    // it ends at the first).  Twice, in two buffers: the same bytes.
    const auto text = exact_copy(data, size, true);
    const outcome first = call_and_check(text.get());
    const auto again_text = exact_copy(data, size, true);
    if (!(call_and_check(again_text.get()) == first)) fail("same text, different result");

    // The first 600 bytes, padded with spaces to 600, in a buffer of exactly
    // 600 bytes without a NUL: the library must stop after the 600th byte.
    // The same bytes with a NUL after them must give the same result.
    std::uint8_t padded[line_limit];
    const std::size_t kept = size < line_limit ? size : line_limit;
    if (kept > 0) std::memcpy(padded, data, kept);
    std::memset(padded + kept, ' ', line_limit - kept);
    const auto unterminated = exact_copy(padded, line_limit, false);
    const auto terminated = exact_copy(padded, line_limit, true);
    const outcome cut = call_and_check(unterminated.get());
    if (!(call_and_check(terminated.get()) == cut)) fail("a NUL after the 600th byte changed the result");

    // Only the first 600 bytes count: a longer input gives the result of
    // its first 600.
    if (size >= line_limit && !(cut == first)) fail("bytes after the 600th changed the result");

    check_explain(text.get(), first, false);
    check_explain(unterminated.get(), cut, true);
    return 0;
}
