// The Korean rule reference, the catalogue as JSON and the generated parts
// of the grouping page, all written from the library's rule catalogue
// (ltc_rule_get, ltc_rule_item): nothing in them is written by hand.
#pragma once

#include "ltcgrouper.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace ltc_docs {

// Where one item lies on a line of one form version (0-based, as the
// library gives it); position -1 when that layout has no such item.
struct Place {
    std::string version;
    int position;
    int width;
};

struct Item {
    std::string name;
    std::string label;
    std::vector<Place> places;  // one per version the rule applies to
};

struct Rule {
    ltc_rule rule;
    std::vector<Item> items;
    std::vector<std::string> versions;
};

// Every rule of the catalogue, in its order.
std::vector<Rule> load_catalogue();

void write_markdown(std::ostream &out, const std::vector<Rule> &rules);
void write_html(std::ostream &out, const std::vector<Rule> &rules);
void write_json(std::ostream &out, const std::vector<Rule> &rules);

// The grouping page with each generated block filled anew: the lines between
// "<!-- 생성: 규칙 PREFIX -->" and "<!-- 생성 끝 -->" become the table of the
// classification rules whose id starts with PREFIX; between
// "<!-- 생성: 예시 -->" and "<!-- 생성 끝 -->", the worked example made by
// explaining the lines of example_lines (CP949, one per line); after
// "<!-- 생성: 분류 기준 -->", the rule sets with the form versions of each;
// after "<!-- 생성: 서식 버전 -->", the form versions with their lengths.
// Throws std::runtime_error on a block that is not closed.
std::string fill_grouping(const std::string &page, const std::vector<Rule> &rules,
                          const std::string &example_lines);

} // namespace ltc_docs
