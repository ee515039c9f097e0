// The lines whose calls bench/instructions.sh counts under callgrind.
//
//   call_instructions SET [LINES]
//   call_instructions --sets
//
// SET is a form version's label ("089", "U" for the unversioned line; --sets
// lists them all), "mixed" (the varied lines as they come, rejected ones
// included) or "parsing" (varied lines rejected while they were read).  The
// program takes LINES (default 2,000) such lines from the varied input, calls
// kx_cf_getcode12 on each once (this fills the date tables and warms the
// caches), and then once more inside warm_pass(), the function callgrind is
// told to count.  So the instructions counted, divided by LINES, are those of
// a warm call on a line of that set.
#include "ltcgrouper.h"
#include "varied_lines.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The version label of a line: the form version whose code starts it, or
// the unversioned line's label when none does.
std::string version_label(const std::string &line) {
    std::string unversioned;
    for (int32_t i = 0; i < ltc_form_version_count(); ++i) {
        ltc_form_version_info v{};
        v.size = sizeof v;
        if (ltc_form_version_get(i, &v) != 1) break;
        if (v.code[0] == '\0') unversioned = v.label;
        else if (line.compare(0, std::strlen(v.code), v.code) == 0) return v.label;
    }
    return unversioned;
}

int stage_of(const std::string &line) {
    static ltc_explanation e;
    e.size = sizeof e;
    ltc_explain(line.c_str(), 0, &e);
    return e.stage;
}

bool wanted(const std::string &set, const std::string &line) {
    if (set == "mixed") return true;
    const int stage = stage_of(line);
    if (set == "parsing") return stage == LTC_STAGE_PARSING;
    return stage == LTC_STAGE_CLASSIFIED && version_label(line) == set;
}

int call_all(const std::vector<std::string> &lines) {
    int accepted = 0;
    char code[LTC_CODE_SIZE + 1] = {};
    char message[LTC_MESSAGE_SIZE] = {};
    for (const std::string &line : lines) accepted += kx_cf_getcode12(line.c_str(), code, message) == 1;
    return accepted;
}

} // namespace

// Counted by callgrind (--toggle-collect=warm_pass): keep it a call of its own.
extern "C" __attribute__((noinline)) int warm_pass(const std::vector<std::string> *lines) {
    return call_all(*lines);
}

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: call_instructions SET [LINES]\n"
                             "  SET: a form version (call_instructions --sets lists them), mixed or parsing\n");
        return 2;
    }
    const std::string set = argv[1];
    if (set == "--sets") {  // the sets, one a line: every form version, then mixed and parsing
        for (int32_t i = 0; i < ltc_form_version_count(); ++i) {
            ltc_form_version_info v{};
            v.size = sizeof v;
            if (ltc_form_version_get(i, &v) == 1) std::printf("%s\n", v.label);
        }
        std::printf("mixed\nparsing\n");
        return 0;
    }
    const long want = argc > 2 ? std::atol(argv[2]) : 2000;
    ltc_bench::varied_lines source;
    std::vector<std::string> lines;
    std::string line;
    for (long seen = 0; static_cast<long>(lines.size()) < want; ++seen) {
        if (seen > want * 200) {
            std::fprintf(stderr, "call_instructions: only %zu lines of set %s in %ld varied lines\n",
                         lines.size(), set.c_str(), seen);
            return 1;
        }
        source.next(line);
        if (wanted(set, line)) lines.push_back(line);
    }
    const int first = call_all(lines);
    const int second = warm_pass(&lines);
    std::printf("%s: %zu lines, %d accepted (first pass %d)\n", set.c_str(), lines.size(), second, first);
    return first == second ? 0 : 1;
}
