// Test lines: a builder that writes named record fields into a line of any
// form version, and one complete, valid baseline line per version.
#pragma once

#include "form_oracle.h"
#include "form_versions.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ltc_test {

class test_line {
public:
    // A line of the given version (a code of form_oracle.h, or "U" for the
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
    // Whether this line's layout has the field (an unknown name throws).
    bool carries(std::string_view field) const;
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

// The versions a test can ask for: the eight codes and "U", as the tests'
// own account of the form names them (form_oracle.h).
inline constexpr auto all_versions = [] {
    std::array<const char *, std::size(form_facts)> labels{};
    for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = form_facts[i].version;
    return labels;
}();

// A realistic, complete assessment that every rule of the form accepts.
test_line baseline(std::string_view version);

// The result of one kx_cf_getcode12 call.
struct call_result {
    int result;
    std::string code;     // the 3 bytes written to out_code (NULs included)
    std::string message;  // out_error up to its NUL, CP949 bytes
};
call_result group(const std::string &line);

// Groups of versions, by the layouts and rules they share (form_oracle.h).
using versions = std::vector<std::string>;
inline const versions every_version = versions_with([](const form_fact &) { return true; });
// 090 .. 013
inline const versions current_forms = versions_with([](const form_fact &v) { return v.rule_set != 1; });
// 089, 010 and the unversioned line
inline const versions old_forms = versions_with([](const form_fact &v) { return v.rule_set == 1; });
// 090, 011
inline const versions layout_090 = versions_with([](const form_fact &v) { return std::string_view(v.layout) == "090"; });
// The layouts from 091 on
inline const versions layout_091 =
    versions_with([](const form_fact &v) { return layout_order(v) >= layout_order(std::string_view("091")); });

// One field written on a line.
struct edit {
    std::string field;
    std::string value;
};
using edits = std::vector<edit>;
edits operator+(edits a, const edits &b);

// A row of a mutation table: a baseline line of each version, changed by the
// edits in order, and the one message the call must give for it.
inline constexpr std::nullopt_t accepted = std::nullopt;
struct mutation {
    std::string what;
    versions on;
    edits changes;
    std::optional<std::string> message;  // UTF-8, or `accepted`
};

// The field an edit writes on a version's line: tables may name a field by a
// word that stands for a different field on each layout.  An empty name
// leaves the edit out.  Without one, every edit writes the field it names.
using field_lookup = std::function<std::string(const std::string &field, const std::string &version)>;

// The baseline of a version with the edits applied in order.
test_line mutated(const std::string &version, const edits &changes, const field_lookup &field_for = {});

// Runs every row on each of its versions: a rejected line must give the
// row's message, an accepted one a result of 1, no message and a 3-byte code.
// Failures name the row, the version and the message received (in UTF-8).
void check_mutations(const std::vector<mutation> &rows, const field_lookup &field_for = {});

} // namespace ltc_test
