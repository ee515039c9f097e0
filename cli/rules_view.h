// `ltcgroup rules`: the library's rule catalogue, every check with its id,
// as CSV, JSON Lines or a Korean Markdown table.
#pragma once

#include "ltcgrouper.h"

#include <string>
#include <vector>

namespace ltcgroup {

enum class rules_format { csv, jsonl, md };

struct rules_options {
    rules_format format = rules_format::csv;
    std::string version;  // "" every rule; else only the rules of this form version, with their columns
};

// The library's form versions (ltc_form_version_get), in its order.
const std::vector<ltc_form_version_info> &form_versions();

// The names --version takes: each version's label ("089" .. "U").
std::vector<std::string> form_version_labels();

// Writes the catalogue to standard output; returns the exit code.
int run_rules(const rules_options &options);

// Where an item lies on a line, as a person counts: 1-based byte columns,
// "64~66", or "64" for a one-byte item.
std::string byte_columns(int position, int width);

} // namespace ltcgroup
