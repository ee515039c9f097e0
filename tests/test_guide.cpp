// The guides state the sizes of the public structs for callers who declare
// them in other languages; those numbers must be the compiler's.
#include "ltcgrouper.h"
#include "ltcgrouper_batch.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every "`sizeof(ltc_x)` = 12,345" of a text, the number without its commas.
std::map<std::string, std::size_t> stated_sizes(const std::string &text, int &statements) {
    static const std::regex pattern("`sizeof\\((ltc_[a-z_]+)\\)` = ([0-9][0-9,]*)");
    std::map<std::string, std::size_t> sizes;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), pattern); m != std::sregex_iterator(); ++m) {
        std::string digits = (*m)[2];
        std::erase(digits, ',');
        const std::size_t value = std::stoul(digits);
        auto [at, fresh] = sizes.emplace((*m)[1], value);
        EXPECT_TRUE(fresh || at->second == value) << (*m)[1] << " is given two sizes";
        ++statements;
    }
    return sizes;
}

} // namespace

TEST(Guide, StatesTheStructSizesTheCompilerGives) {
    const std::map<std::string, std::size_t> actual = {
        {"ltc_explanation", sizeof(ltc_explanation)},
        {"ltc_field", sizeof(ltc_field)},
        {"ltc_finding", sizeof(ltc_finding)},
        {"ltc_form_version_info", sizeof(ltc_form_version_info)},
    };
    // The batch interface's, which only the English guide describes, with
    // their sizes in 64-bit code (they hold pointers).
    static_assert(sizeof(void *) == 8, "the guide states the batch structs' 64-bit sizes");
    const std::map<std::string, std::size_t> batch = {
        {"ltc_batch_row", sizeof(ltc_batch_row)},         {"ltc_batch_finding", sizeof(ltc_batch_finding)},
        {"ltc_batch_block", sizeof(ltc_batch_block)},     {"ltc_batch_options", sizeof(ltc_batch_options)},
        {"ltc_batch_info", sizeof(ltc_batch_info)},
    };
    for (const char *file : {"/docs/ko/developers.md", "/README.md"}) {
        const std::string text = read_text(std::string(LTC_SOURCE_DIR) + file);
        ASSERT_FALSE(text.empty()) << file;
        int statements = 0;
        const auto sizes = stated_sizes(text, statements);
        for (const auto &[name, size] : sizes) {
            const auto &of = actual.count(name) != 0 ? actual : batch;
            const auto known = of.find(name);
            ASSERT_NE(known, of.end()) << file << " states the size of " << name << ", not a public struct";
            EXPECT_EQ(size, known->second) << file << ": sizeof(" << name << ")";
        }
        if (std::string(file) == "/README.md")
            for (const auto &[name, size] : batch) EXPECT_EQ(sizes.count(name), 1u) << file << " lacks " << name;
        // The vendor guide gives every struct's size.
        if (std::string(file) == "/docs/ko/developers.md") {
            for (const auto &[name, size] : actual) EXPECT_EQ(sizes.count(name), 1u) << file << " lacks " << name;
        } else {
            EXPECT_GT(statements, 0) << file << " states no struct size";
        }
    }
}
