// Writes a file of assessment lines for throughput runs: the valid line of
// every form version and a few rejected ones, repeated, CR LF at each end.
// Usage: make_bench_input FILE [LINES]   (default 100000 lines)
#include "fixture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_bench_input FILE [LINES]\n");
        return 2;
    }
    const long count = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 100000;
    std::vector<std::string> lines;
    for (const char *v : ltc_test::all_versions) lines.push_back(ltc_test::baseline(v).str());
    lines.push_back(ltc_test::baseline("091").set("h2_weight", "x000").str());
    lines.push_back(ltc_test::baseline("092").set("sign_nurse_name", "").str());
    lines.push_back(ltc_test::baseline("090").truncate(200).str());

    std::FILE *f = std::fopen(argv[1], "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "make_bench_input: cannot write %s\n", argv[1]);
        return 1;
    }
    for (long i = 0; i < count; ++i) {
        const std::string &line = lines[static_cast<std::size_t>(i) % lines.size()];
        std::fwrite(line.data(), 1, line.size(), f);
        std::fputs("\r\n", f);
    }
    if (std::fclose(f) != 0) return 1;
    std::printf("%ld lines in %s\n", count, argv[1]);
    return 0;
}
