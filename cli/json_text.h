// JSON text as ltcgroup writes it (JSON Lines rows, the rules report):
// compact, members in the order written, text as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ltcgroup {

// Appends `text` as a JSON string.  Characters other than '"', '\' and the
// control characters below U+0020 are written as they are; each byte
// sequence that is not UTF-8 (a byte that starts no character, or the
// bytes of a character cut short, up to the byte that breaks it) becomes
// one U+FFFD.
void append_json_string(std::string &out, std::string_view text);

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
