// Test lines: a builder that writes named record fields into a line of any
// form version, and one complete, valid baseline line per version.
#pragma once

#include <string>
#include <string_view>

namespace ltc_test {

class test_line {
public:
    // A line of the given version ("089" .. "013", or "U" for the
    // unversioned line) of the layout's full length, all spaces after the
    // version code.
    explicit test_line(std::string_view version);

    // Writes a field's text; the value must have exactly the field's width
    // (a shorter text is padded with spaces on the right).  Text given in
    // UTF-8 for the name fields is converted to CP949 by set_name.
    test_line &set(std::string_view field, std::string_view value);
    test_line &set(std::string_view field, char code);
    // Writes a number zero-padded to the field's width ("%0*d").
    test_line &set_number(std::string_view field, int value);
    // Writes a name given in UTF-8, converted to CP949 and padded with spaces.
    test_line &set_name(std::string_view field, std::string_view utf8);
    // The field's text as it stands on the line.
    std::string get(std::string_view field) const;
    // Position and width of a field on this line's layout.
    int position(std::string_view field) const;
    int width(std::string_view field) const;
    // Cuts the line to n characters (e.g. to drop the signature block).
    test_line &truncate(std::size_t n);

    const std::string &str() const { return text_; }
    const char *c_str() const { return text_.c_str(); }
    const std::string &version() const { return version_; }

private:
    std::string version_;
    std::string text_;
};

// The versions a test can ask for: the eight codes and "U".
inline constexpr const char *all_versions[] = {"089", "010", "090", "011", "091", "012", "092", "013", "U"};

// A realistic, complete assessment that every rule of the form accepts.
test_line baseline(std::string_view version);

// The result of one kx_cf_getcode12 call.
struct call_result {
    int result;
    std::string code;     // the 3 bytes written to out_code (NULs included)
    std::string message;  // out_error up to its NUL, CP949 bytes
};
call_result group(const std::string &line);

} // namespace ltc_test
