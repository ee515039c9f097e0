// Writes the case table that the Windows harness runs against the DLL: each
// line is a test line with the native library's own result for it, so the
// DLL must agree byte for byte with the Linux build of the same sources.
// A few expectations are stated independently here as well.
//
//   make_dll_cases OUTPUT   (run with TZ=KST-9, as the harness is)
//
// Format, one case a line, tab-separated:
//   name  hex(input line)  result  hex(3 code bytes | message bytes)
#include "cp949.h"
#include "fixture.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

using ltc_test::baseline;
using ltc_test::test_line;

namespace {

struct dll_case {
    std::string name;
    std::string line;
};

std::string hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out.empty() ? "-" : out;
}

// A field's text of the right width made of `c`, with `first` in front.
std::string filled(const test_line &l, const char *field, char first, char c) {
    std::string v(static_cast<std::size_t>(l.width(field)), c);
    v[0] = first;
    return v;
}

std::vector<dll_case> build_cases() {
    std::vector<dll_case> cases;
    cases.push_back({"empty", ""});
    cases.push_back({"version-only", "091"});
    for (const char *v : ltc_test::all_versions) {
        const std::string tag(v);
        const test_line base = baseline(v);
        cases.push_back({tag + "-baseline", base.str()});
        cases.push_back({tag + "-crlf", base.str() + "\r\n"});
        cases.push_back({tag + "-trailing-blanks", base.str() + "    "});
        cases.push_back({tag + "-too-long", base.str() + "9"});
        cases.push_back({tag + "-short", test_line(base).truncate(base.str().size() - 30).str()});
        cases.push_back({tag + "-truncated-200", test_line(base).truncate(200).str()});
        cases.push_back({tag + "-past-600", base.str() + std::string(700 - base.str().size(), '7')});
        cases.push_back({tag + "-systolic-not-digits", test_line(base).set("a9_systolic_bp", filled(base, "a9_systolic_bp", 'x', '0')).str()});
        cases.push_back({tag + "-weight-not-digits", test_line(base).set("h2_weight", filled(base, "h2_weight", 'x', '0')).str()});
        cases.push_back({tag + "-education-out-of-range", test_line(base).set("a8_education_level", '9').str()});
        cases.push_back({tag + "-coma-blank", test_line(base).set("b1_coma", ' ').str()});
        cases.push_back({tag + "-admission-blank", test_line(base).set("a3_admission_date", "        ").str()});
        cases.push_back({tag + "-admission-after-written", test_line(base).set("a3_admission_date", "20240111").str()});
        cases.push_back({tag + "-admission-31-february", test_line(base).set("a3_admission_date", "20230231").str()});
        cases.push_back({tag + "-admission-month-13", test_line(base).set("a3_admission_date", "20231301").str()});
        // The edges of the 32-bit time range at UTC+9, with every date of
        // section A moved along so that their order still holds.
        for (const char *date : {"19700101", "19700102", "20380119", "20380120"}) {
            test_line l(base);
            l.set("a3_admission_date", date).set("a4_care_start_date", date).set("a6_written_date", date);
            cases.push_back({tag + "-section-a-dates-" + date, l.str()});
        }
    }
    // Signature block left off (allowed in the families that have one).
    for (const std::string &v : ltc_test::versions_with([](const ltc_test::form_fact &f) {
             return f.maximum_length > f.required_length;
         })) {
        const test_line base = baseline(v);
        cases.push_back({v + "-without-signatures", test_line(base).truncate(base.str().size() - 24).str()});
    }
    return cases;
}

} // namespace

int main(int argc, char **argv) try {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_dll_cases OUTPUT\n");
        return 2;
    }
    // Independent expectation: the version message of the empty line.
    const std::string version_message = ltc_test::cp949("오류-[서식버전] 버전과 데이터길이가 일치하지 않습니다. ");
    const ltc_test::call_result empty = ltc_test::group("");
    if (empty.result != -1 || empty.message != version_message) {
        std::fprintf(stderr, "make_dll_cases: the empty line does not give the version message\n");
        return 1;
    }

    const std::vector<dll_case> cases = build_cases();
    std::FILE *out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    int accepted = 0;
    for (const dll_case &c : cases) {
        const ltc_test::call_result r = ltc_test::group(c.line);
        if (r.result != 1 && r.result != -1) {
            std::fprintf(stderr, "make_dll_cases: %s: result %d\n", c.name.c_str(), r.result);
            return 1;
        }
        // The fixture marks a buffer written where it must stay untouched.
        if ((r.result == 1 && (r.code.size() != 3 || !r.message.empty())) || (r.result == -1 && !r.code.empty())) {
            std::fprintf(stderr, "make_dll_cases: %s: the native call wrote outside its result\n", c.name.c_str());
            return 1;
        }
        if (r.result == 1) ++accepted;
        const std::string &expected = r.result == 1 ? r.code : r.message;
        std::fprintf(out, "%s\t%s\t%d\t%s\n", c.name.c_str(), hex(c.line).c_str(), r.result, hex(expected).c_str());
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%zu cases (%d accepted, %zu rejected) written to %s\n", cases.size(), accepted,
                cases.size() - static_cast<std::size_t>(accepted), argv[1]);
    return 0;
} catch (const std::exception &e) {
    std::fprintf(stderr, "make_dll_cases: %s\n", e.what());
    return 1;
}
