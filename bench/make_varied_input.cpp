// Writes a file of varied assessment lines, as a month of a hospital's
// assessments looks: every form version, dates spread over the whole valid
// range, and names, answers, diagnoses, treatments and ADL answers varied;
// about one line in twelve carries a typical mistake and is rejected.  No two
// lines share their set of dates (up to about 1,270,000 lines).  The output
// depends on LINES and SEED only: the same arguments give the same bytes.
//
// Usage: make_varied_input LINES FILE [SEED]   (lines end in CR LF)
// How the lines are made: bench/varied_lines.h.
#include "varied_lines.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: make_varied_input LINES FILE [SEED]\n");
        return 2;
    }
    char *end = nullptr;
    const long count = std::strtol(argv[1], &end, 10);
    if (*end != '\0' || count < 0) {
        std::fprintf(stderr, "make_varied_input: LINES must be a number, not %s\n", argv[1]);
        return 2;
    }
    const std::uint64_t seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : ltc_bench::varied_lines::default_seed;

    ltc_bench::varied_lines lines(seed);

    std::FILE *f = std::fopen(argv[2], "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "make_varied_input: cannot write %s\n", argv[2]);
        return 1;
    }
    std::string buffer, line;
    buffer.reserve(1 << 20);
    for (long i = 0; i < count; ++i) {
        lines.next(line);
        buffer += line;
        buffer += "\r\n";
        if (buffer.size() >= (1u << 20) - 1024) {
            if (std::fwrite(buffer.data(), 1, buffer.size(), f) != buffer.size()) break;
            buffer.clear();
        }
    }
    const bool written = std::fwrite(buffer.data(), 1, buffer.size(), f) == buffer.size();
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "make_varied_input: writing %s failed\n", argv[2]);
        return 1;
    }
    std::printf("%ld lines in %s\n", count, argv[2]);
    return 0;
}
