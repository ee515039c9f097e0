// Writes the fuzz seed corpus: the baseline line of every form version and a
// few near variants (line ends, cut lines, a broken digit, an over-long
// line), one file each, into the directory given; and, when a second path
// is given, the fuzzer's dictionary: the library's version codes (its table
// of form versions) and the tokens below.
//
//   make_fuzz_corpus SEED_DIRECTORY [DICTIONARY]
#include "fixture.h"

#include "ltcgrouper.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool write_file(const std::string &path, const std::string &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Tokens of assessment lines besides the version codes: dates, line ends.
constexpr const char *fixed_tokens[] = {"00000000", "20240105", "20150301", "19700101", "20380119", "\\x0d\\x0a",
                                        "\\x00"};

bool write_dictionary(const std::string &path) {
    std::string text = "# Tokens of assessment lines: form versions, dates, line ends (make_fuzz_corpus).\n";
    for (int32_t i = 0;; ++i) {
        ltc_form_version_info v{};
        v.size = sizeof v;
        if (ltc_form_version_get(i, &v) != 1) break;
        if (v.code[0] != '\0') text += std::string("\"") + v.code + "\"\n";
    }
    for (const char *token : fixed_tokens) text += std::string("\"") + token + "\"\n";
    return write_file(path, text);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make_fuzz_corpus SEED_DIRECTORY [DICTIONARY]\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::pair<std::string, std::string>> seeds;
    for (const char *v : ltc_test::all_versions) {
        const std::string name = v;
        const std::string line = ltc_test::baseline(v).str();
        seeds.emplace_back(name + "_baseline", line);
        seeds.emplace_back(name + "_crlf", line + "\r\n");
        seeds.emplace_back(name + "_cut", line.substr(0, line.size() / 2));
        seeds.emplace_back(name + "_long", line + std::string(700 - line.size(), ' '));
        ltc_test::test_line broken = ltc_test::baseline(v);
        broken.set("h2_weight", "x000");
        seeds.emplace_back(name + "_broken_digit", broken.str());
        ltc_test::test_line undated = ltc_test::baseline(v);
        undated.set("a3_admission_date", "20240231");
        seeds.emplace_back(name + "_feb31", undated.str());
    }
    // The signature block is optional in the families that have one: a line
    // of each such layout.
    for (const ltc_test::form_fact &f : ltc_test::form_facts) {
        if (f.maximum_length == f.required_length || std::string(f.layout) != f.version) continue;
        const std::string line = ltc_test::baseline(f.version).str();
        seeds.emplace_back(std::string(f.version) + "_unsigned",
                           line.substr(0, line.size() - static_cast<std::size_t>(f.maximum_length - f.required_length)));
    }
    seeds.emplace_back("empty", "");
    for (const auto &[name, bytes] : seeds) {
        if (!write_file(dir + "/" + name, bytes)) {
            std::fprintf(stderr, "make_fuzz_corpus: cannot write %s/%s\n", dir.c_str(), name.c_str());
            return 1;
        }
    }
    if (argc == 3 && !write_dictionary(argv[2])) {
        std::fprintf(stderr, "make_fuzz_corpus: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%zu seeds in %s\n", seeds.size(), dir.c_str());
    return 0;
}
