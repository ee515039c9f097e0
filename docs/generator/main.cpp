// ltc_rules_doc: writes the Korean rule reference (Markdown and a
// self-contained HTML page), the catalogue as JSON, and refreshes the
// generated tables of the grouping page.
//
//   ltc_rules_doc OUT_DIR
//       writes OUT_DIR/rules.md, OUT_DIR/rules.html, OUT_DIR/ltcgrouper-rules.json
//   ltc_rules_doc --grouping PAGE.md [EXAMPLE_LINES]
//       rewrites the generated blocks of PAGE.md in place (the worked
//       example's lines are needed where the page has one)
#include "rules_doc.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

} // namespace

int main(int argc, char **argv) {
    try {
        const auto rules = ltc_docs::load_catalogue();
        const std::string first = argc > 1 ? argv[1] : "";
        if ((argc == 3 || argc == 4) && first == "--grouping") {
            const std::string page = read_file(argv[2]);
            const std::string filled = ltc_docs::fill_grouping(page, rules, argc == 4 ? read_file(argv[3]) : "");
            if (filled != page) write_file(argv[2], filled);
            return 0;
        }
        if (argc != 2 || first.starts_with("-")) {
            std::fprintf(stderr, "usage: ltc_rules_doc OUT_DIR\n"
                                 "       ltc_rules_doc --grouping PAGE.md [EXAMPLE_LINES]\n");
            return 2;
        }
        const std::string dir = first;
        std::ostringstream md, page, json;
        ltc_docs::write_markdown(md, rules);
        ltc_docs::write_html(page, rules);
        ltc_docs::write_json(json, rules);
        write_file(dir + "/rules.md", md.str());
        write_file(dir + "/rules.html", page.str());
        write_file(dir + "/ltcgrouper-rules.json", json.str());
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "ltc_rules_doc: %s\n", e.what());
        return 1;
    }
}
