// Writes the seed corpus of fuzz_hint: lines of every form version, each
// with a change that a rule rejects, led by the header fuzz_hint.cpp reads
// (the rejecting rule's index, output buffers of several sizes); a line
// with control bytes; a fuzzed id; no line at all.
#include "fixture.h"

#include "ltcgrouper.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Returns true only when every byte was written and the close succeeded; the file is closed even
// after a short write.
bool write_file(const std::string &path, const std::string &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Walks the rule table from index 0 until ltc_rule_get stops returning 1, so an id that is not
// found gives 0, the same index as the first rule.
int32_t index_of(const std::string &id) {
    ltc_rule rule{};
    for (int32_t i = 0;; ++i) {
        rule.size = sizeof rule;
        if (ltc_rule_get(i, &rule) != 1) return 0;
        if (id == rule.id) return i;
    }
}

// The header: mode, the rule's index, the output size (given as the size
// + 4), the form version choice.
std::string header(unsigned mode, int32_t index, int out_size, unsigned version) {
    // Each of the index and the size goes in as two bytes, low byte first, and only their low 16
    // bits are kept: an out_size of 1024 is stored as 1028, the bytes 0x04 0x04. The mode and the
    // version are cut to one byte each.
    const int size = out_size + 4;
    return {static_cast<char>(mode), static_cast<char>(index & 0xFF), static_cast<char>(index >> 8 & 0xFF),
            static_cast<char>(size & 0xFF), static_cast<char>(size >> 8 & 0xFF), static_cast<char>(version)};
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_hint_corpus DIRECTORY\n");
        return 2;
    }
    const std::string dir = argv[1];
    const ltc_test::edits changes[] = {
        {{"a3_admission_date", "19740532"}},
        {{"a7_prior_residence", "8"}},
        {{"a9_systolic_bp", "1\x1b" "0"}},
        {{"a0_institution_code", "1234567\x7f"}},
        {{"a3_admission_date", "20240106"}, {"a4_care_start_date", "20240105"}},
        {{"h2_weight", "x000"}},
    };
    // The k-th seed kept for a version takes sizes[k % 4], so the buffers cycle 1024, 1, 13, 40,
    // then 1024 again.
    const int sizes[] = {1024, 1, 13, 40};
    std::vector<std::pair<std::string, std::string>> seeds;
    unsigned version_index = 0;
    for (const char *v : ltc_test::all_versions) {
        int k = 0;
        for (const ltc_test::edits &e : changes) {
            const std::string line = ltc_test::mutated(v, e).str();
            auto x = std::make_unique<ltc_explanation>();
            x->size = sizeof *x;
            // An edit that ltc_explain accepts makes no seed, and k is not advanced, so the names
            // and buffer sizes of the kept seeds stay consecutive.
            if (ltc_explain(line.c_str(), 0, x.get()) != -1) continue;
            const int size = sizes[static_cast<std::size_t>(k) % std::size(sizes)];
            // Seeds alternate between mode 0 and mode 8.
            const unsigned mode = k % 2 == 0 ? 0 : 8;
            seeds.emplace_back(std::string(v) + "_" + std::to_string(k),
                               header(mode, index_of(x->failure_rule), size, version_index) + line);
            ++k;
        }
        const std::string cut = ltc_test::baseline(v).str();
        seeds.emplace_back(std::string(v) + "_length",
                           header(0, index_of("version:length"), 300, version_index) + cut.substr(0, cut.size() / 2));
        ++version_index;
    }
    // The id is ten bytes, "A.7:range" and its NUL, placed between the header and the line.
    seeds.emplace_back("fuzzed_id", header(2, 0, 1024, 200) + std::string("A.7:range\0", 10) + ltc_test::baseline("091").str());
    seeds.emplace_back("altered_id", header(3, index_of("A.3:date"), 1024, 3) + ltc_test::baseline("092").str());
    // Only the six header bytes, with no line after them.
    seeds.emplace_back("no_line", header(4, index_of("A.9.sys:digits"), 1024, 240));
    for (const auto &[name, bytes] : seeds) {
        if (!write_file(dir + "/" + name, bytes)) {
            std::fprintf(stderr, "make_hint_corpus: cannot write %s/%s\n", dir.c_str(), name.c_str());
            return 1;
        }
    }
    std::printf("%zu seeds in %s\n", seeds.size(), dir.c_str());
    return 0;
}
