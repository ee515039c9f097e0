// `ltcgroup rules`: the library's rule catalogue, every check with its id,
// as CSV, JSON Lines or a Korean Markdown table.
#pragma once

#include <string>

namespace ltcgroup {

enum class rules_format { csv, jsonl, md };

struct rules_options {
    rules_format format = rules_format::csv;
    std::string version;  // "" every rule; else only the rules of this form version, with their columns
};

// The form versions --version takes, in the library's order.
inline constexpr const char *form_versions[] = {"089", "010", "090", "011", "091", "012", "092", "013", "U"};

// Writes the catalogue to standard output; returns the exit code.
int run_rules(const rules_options &options);

// Where an item lies on a line, as a person counts: 1-based byte columns,
// "64~66", or "64" for a one-byte item.
std::string byte_columns(int position, int width);

} // namespace ltcgroup
