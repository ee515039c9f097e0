// Writes the fuzz seed corpus: the baseline line of every form version and a
// few near variants (line ends, cut lines, a broken digit, an over-long
// line), one file each, into the directory given.
#include "fixture.h"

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

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_corpus DIRECTORY\n");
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
    // The signature block is optional in the current families.
    for (const char *v : {"090", "091", "092"}) {
        const std::string line = ltc_test::baseline(v).str();
        seeds.emplace_back(std::string(v) + "_unsigned", line.substr(0, line.size() - 24));
    }
    seeds.emplace_back("empty", "");
    for (const auto &[name, bytes] : seeds) {
        if (!write_file(dir + "/" + name, bytes)) {
            std::fprintf(stderr, "make_fuzz_corpus: cannot write %s/%s\n", dir.c_str(), name.c_str());
            return 1;
        }
    }
    std::printf("%zu seeds in %s\n", seeds.size(), dir.c_str());
    return 0;
}
