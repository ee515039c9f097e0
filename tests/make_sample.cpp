// Writes the bundled sample file: synthetic assessments of every form
// version, built from the test fixture's baseline lines by naming fields.
// Usage: make_sample OUTPUT
#include "fixture.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using ltc_test::baseline;
using ltc_test::test_line;

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUTPUT\n");
        return 2;
    }
    const char *patients[] = {"김영희", "박철수", "이순자", "최민호", "정미경", "강동원", "조은비", "윤재석", "한지민"};
    std::vector<std::string> lines;
    int n = 0;
    for (const char *v : ltc_test::all_versions) {
        test_line line = baseline(v);
        line.set_name("a1_patient_name", patients[n++ % 9]);
        lines.push_back(line.str());

        test_line rejected = baseline(v);  // systolic pressure typed with a decimal point
        rejected.set_name("a1_patient_name", patients[n++ % 9]).set("a9_systolic_bp", "1.2");
        lines.push_back(rejected.str());
    }
    lines.push_back(baseline("091").truncate(300).str());  // cut short
    std::ofstream out(argv[1], std::ios::binary);
    for (const auto &line : lines) out << line << "\r\n";
    if (!out) {
        std::fprintf(stderr, "make_sample: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
