// JSON text as ltcgroup writes its rules report: compact, members in the
// order written, text as UTF-8.  (Rows are written by the formatting
// module's append_jsonl_row.)
#pragma once

#include "ltcgrouper_format.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ltcgroup {

// A JSON string as the formatting module writes it (json_string): bytes
// that are no UTF-8 become U+FFFD.
inline void append_json_string(std::string &out, std::string_view text) { json_string(out, text); }

// Writes members and elements with the commas between them.
class json_writer {
public:
    explicit json_writer(std::string &out) : out_(out) {}

    json_writer &begin_object() { return open('{'); }
    json_writer &end_object() { return close('}'); }
    json_writer &begin_array() { return open('['); }
    json_writer &end_array() { return close(']'); }
    // A member's name; its value follows.
    json_writer &key(std::string_view name) {
        comma();
        append_json_string(out_, name);
        out_ += ':';
        return *this;
    }
    json_writer &text(std::string_view value) {
        comma();
        append_json_string(out_, value);
        need_comma_ = true;
        return *this;
    }
    json_writer &number(std::int64_t value) { return raw(std::to_string(value)); }
    json_writer &number(std::uint64_t value) { return raw(std::to_string(value)); }
    json_writer &number(std::int32_t value) { return number(static_cast<std::int64_t>(value)); }
    json_writer &boolean(bool value) { return raw(value ? "true" : "false"); }
    json_writer &null() { return raw("null"); }
    // The text, or null for an empty one.
    json_writer &text_or_null(std::string_view value) { return value.empty() ? null() : text(value); }

private:
    void comma() {
        if (need_comma_) out_ += ',';
        need_comma_ = false;
    }
    json_writer &open(char c) {
        comma();
        out_ += c;
        return *this;
    }
    json_writer &close(char c) {
        out_ += c;
        need_comma_ = true;
        return *this;
    }
    json_writer &raw(std::string_view value) {
        comma();
        out_ += value;
        need_comma_ = true;
        return *this;
    }

    std::string &out_;
    bool need_comma_ = false;
};

} // namespace ltcgroup
