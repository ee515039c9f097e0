// Writes a file of varied assessment lines for comparing two builds of
// ltcgroup: every form version, answers changed at random (digits stay
// digits, so most lines parse and reach different groups or rules), Hangul
// names, a few lines cut short, CR LF and LF line ends.  The same count gives
// the same file.
// Usage: make_varied_lines FILE LINES
#include "fixture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_varied_lines FILE LINES\n");
        return 2;
    }
    const long count = std::strtol(argv[2], nullptr, 10);
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    const auto next = [&](std::uint64_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state % n;
    };
    const char *const names[] = {"홍길동", "김영희", "이순자", "박철수", "최말순", "정 옥", "강감찬"};
    std::FILE *f = std::fopen(argv[1], "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "make_varied_lines: cannot write %s\n", argv[1]);
        return 2;
    }
    for (long i = 0; i < count; ++i) {
        const char *version = ltc_test::all_versions[next(std::size(ltc_test::all_versions))];
        ltc_test::test_line line = ltc_test::baseline(version);
        line.set_name("a1_patient_name", names[next(std::size(names))]);
        std::string text = line.str();
        // Answers changed past the header fields: digits for digits.
        const std::uint64_t changes = next(12);
        for (std::uint64_t k = 0; k < changes && text.size() > 60; ++k) {
            const std::size_t at = 60 + next(text.size() - 60);
            if (text[at] >= '0' && text[at] <= '9') text[at] = static_cast<char>('0' + next(10));
        }
        if (next(50) == 0) text.resize(next(text.size()));
        text += next(3) == 0 ? "\r\n" : "\n";
        std::fwrite(text.data(), 1, text.size(), f);
    }
    return std::fclose(f) == 0 ? 0 : 2;
}
