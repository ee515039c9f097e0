// `ltcgroup rules`: the library's rule catalogue, every check with its id,
// as CSV, JSON Lines or a Korean Markdown table.  (The form versions come
// from the formatting module: form_versions().)
#pragma once

#include "ltcgrouper.h"
#include "ltcgrouper_format.h"

#include <string>
#include <vector>

namespace ltcgroup {

enum class rules_format { csv, jsonl, md };

struct rules_options {
    rules_format format = rules_format::csv;
    std::string version;  // "" every rule; else only the rules of this form version, with their columns
};

// The names --version takes: each version's label ("089" .. "U").
std::vector<std::string> form_version_labels();

// Writes the catalogue to standard output; returns the exit code.
int run_rules(const rules_options &options);

} // namespace ltcgroup
