// Writes the bundled sample file: synthetic assessments of every form
// version, built from the test fixture's baseline lines by naming fields.
// Each version gets a few clinical pictures that the form accepts and a few
// typical mistakes, rejected while the line is read or by a rule of the
// form; then one patient for each of the fifteen group codes on an 010 form
// (tests/pictures.h); the patients have Hangul names.  Lines end in CR LF as
// they come out of the hospitals' programs.
// Usage: make_sample OUTPUT
#include "fixture.h"
#include "pictures.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using ltc_test::baseline;
using ltc_test::test_line;

namespace {

// True when the line's layout carries the field.
bool carries(const test_line &line, const char *field) {
    try {
        (void)line.position(field);
        return true;
    } catch (const std::invalid_argument &) {
        return false;
    }
}

// Sets a field only on the layouts that carry it.
void set_if_carried(test_line &line, const char *field, const char *value) {
    if (carries(line, field)) line.set(field, value);
}

// Marks a special treatment of K.1: the item itself and the group's
// "none of the above" answer.
void special_treatment(test_line &line, const char *field) {
    set_if_carried(line, field, "1");
    set_if_carried(line, "k1k_none", "0");
    set_if_carried(line, "k1l_none", "0");
}

struct picture {
    const char *what;
    std::function<void(test_line &)> apply;
};

const std::vector<picture> pictures = {
    {"mildly dependent, no special treatment", [](test_line &) {}},
    {"oxygen therapy, saturation 88.0 on 10 days",
     [](test_line &l) {
         special_treatment(l, "k1e_oxygen_therapy");
         set_if_carried(l, "k1e1_oxygen_saturation", "0880");
         set_if_carried(l, "k1e2_oxygen_days", "10");
     }},
    {"dependent in eating, repositioning, transfer and toilet use",
     [](test_line &l) {
         for (const char *item : {"d5_eating", "d6_repositioning", "d8_transferring", "d10_toilet_use"})
             l.set(item, '3');
     }},
    {"nebulizer", [](test_line &l) { special_treatment(l, "k1f_nebulizer"); }},
    {"rejected: systolic pressure typed with a decimal point", [](test_line &l) { l.set("a9_systolic_bp", "1.2"); }},
    {"rejected: education level out of range", [](test_line &l) { l.set("a8_education_level", '9'); }},
    {"rejected: admitted after the form was written", [](test_line &l) { l.set("a3_admission_date", "20240112"); }},
    {"rejected: institution code with a dash", [](test_line &l) { l.set("a0_institution_code", "1234-678"); }},
};

const char *const patients[] = {"김영희", "박철수", "이순자", "최민호", "정미경", "강동원", "조은비", "윤재석",
                                "한지민", "오정숙", "서봉수", "신말순", "권오복", "황보영자", "남궁민"};

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUTPUT\n");
        return 2;
    }
    std::vector<std::string> lines;
    std::size_t n = 0;
    for (const char *v : ltc_test::all_versions) {
        for (const picture &p : pictures) {
            test_line line = baseline(v);
            line.set_name("a1_patient_name", patients[n % std::size(patients)]);
            line.set_number("a0_institution_code", 12345678 + static_cast<int>(n % 3));
            p.apply(line);
            lines.push_back(line.str());
            ++n;
        }
    }
    // Every group code: the first fifteen clinical pictures are one for each
    // code of the 010 form, "A11" to "A73".
    const auto &every_group = ltc_test::clinical_pictures();
    for (std::size_t i = 0; i < 15; ++i) {
        test_line line = ltc_test::plain_form("010");
        every_group[i].apply(line);
        line.set_name("a1_patient_name", patients[n % std::size(patients)]);
        line.set_number("a0_institution_code", 12345678 + static_cast<int>(n % 3));
        lines.push_back(line.str());
        ++n;
    }
    // Lines as they also turn up: one cut short, one blank.
    lines.push_back(baseline("091").set_name("a1_patient_name", "문경자").truncate(300).str());
    lines.push_back("");

    std::ofstream out(argv[1], std::ios::binary);
    for (const auto &line : lines) out << line << "\r\n";
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_sample: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
