// The rule reference and the grouping page are written from the rule
// catalogue: every rule is in the reference with its 1-based positions, and
// the committed grouping page holds what the catalogue gives today.
#include "form_oracle.h"
#include "ltcgrouper.h"
#include "rules_doc.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Binary mode keeps the file's bytes as they are, line ends included, so comparing with a
// regenerated page is exact.
std::string read_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The reference is written into memory from a freshly loaded catalogue, the same way the docs are
// generated.
std::string markdown() {
    std::ostringstream out;
    ltc_docs::write_markdown(out, ltc_docs::load_catalogue());
    return out.str();
}

} // namespace

// Each rule needs a heading with an anchor named by its id. The message line is checked only for
// rules that have a message.
TEST(RulesDoc, MarkdownListsEveryRuleOfTheLibrary) {
    const std::string text = markdown();
    const int32_t count = ltc_rule_count();
    ASSERT_GT(count, 0);
    for (int32_t i = 0; i < count; ++i) {
        ltc_rule rule{};
        rule.size = sizeof rule;
        ASSERT_EQ(ltc_rule_get(i, &rule), 1);
        const std::string heading = std::string("### <a id=\"") + rule.id + "\"></a>`" + rule.id + "`\n";
        EXPECT_NE(text.find(heading), std::string::npos) << rule.id;
        if (rule.message_utf8[0]) {
            EXPECT_NE(text.find(std::string("- 오류 메시지: `") + rule.message_utf8 + "`"), std::string::npos)
                << rule.id;
        }
    }
}

TEST(RulesDoc, PositionsCountFromOne) {
    struct Case {
        const char *id;
        const char *version;
    };
    const Case cases[] = {{"A.8:range", "089"}, {"A.9.sys:digits", "092"}, {"H.2.weight:digits", "U"}};
    const std::string text = markdown();
    for (const Case &c : cases) {
        ltc_rule rule{};
        rule.size = sizeof rule;
        ASSERT_EQ(ltc_rule_find(c.id, &rule), 1) << c.id;
        int32_t index = 0;
        ltc_rule r{};
        r.size = sizeof r;
        while (ltc_rule_get(index, &r) == 1 && std::string(r.id) != c.id) ++index;
        struct ltc_rule_item item {};
        item.size = sizeof item;
        ASSERT_EQ(ltc_rule_item(index, 0, c.version, &item), 1) << c.id;
        ASSERT_GE(item.position, 0) << c.id;
        // Positions from the library count from 0. For example, position 12 with width 8 must
        // appear as "13~20번째 바이트", and width 1 gives only the first number.
        const std::string first = std::to_string(item.position + 1);
        const std::string place = item.width == 1 ? first + "번째 바이트"
                                                  : first + "~" + std::to_string(item.position + item.width) +
                                                        "번째 바이트";
        // The quoted id matches the heading's anchor. The entry runs to the next heading, or to
        // the end of the text when none follows, because npos makes substr take the rest.
        const std::size_t at = text.find(std::string("\"") + c.id + "\"");
        ASSERT_NE(at, std::string::npos) << c.id;
        const std::size_t next = text.find("\n### ", at);
        const std::string entry = text.substr(at, next - at);
        EXPECT_NE(entry.find(place), std::string::npos) << c.id << " " << c.version << ": no " << place << "\n"
                                                        << entry;
    }
}

TEST(RulesDoc, GroupingPageIsCurrent) {
    const std::string dir = std::string(LTC_SOURCE_DIR) + "/docs/ko/";
    const std::string page = read_text(dir + "grouping.md");
    ASSERT_FALSE(page.empty());
    // Filling the committed page again from the current catalogue and example must change nothing.
    // Any difference means the page was written from an older catalogue.
    const std::string filled =
        ltc_docs::fill_grouping(page, ltc_docs::load_catalogue(), read_text(dir + "grouping_example.txt"));
    EXPECT_EQ(filled, page) << "docs/ko/grouping.md is stale: cmake --build <tree> --target grouping_page";
    // The worked example shows the two groups it is there to tell apart.
    EXPECT_NE(page.find("**A31** ([`rs1:A31`]"), std::string::npos);
    EXPECT_NE(page.find("**A32** ([`rs1:A32`]"), std::string::npos);
}

TEST(RulesDoc, GuidesTableOfFormVersionsIsCurrent) {
    const std::string page = read_text(std::string(LTC_SOURCE_DIR) + "/docs/ko/README.md");
    const std::string open = "<!-- 생성: 서식 버전 -->\n";
    // The end marker is searched from the start marker onward, so only the table between the two
    // markers is read.
    const std::size_t start = page.find(open), end = page.find("<!-- 생성 끝 -->", start);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    // Filling with an empty example also updates this page's generated table, so an unchanged page
    // means the table is current.
    EXPECT_TRUE(ltc_docs::fill_grouping(page, ltc_docs::load_catalogue(), "") == page)
        << "docs/ko/README.md is stale: cmake --build <tree> --target grouping_page";
    // Each version has a row with the length of its lines, as the tests'
    // account of the form gives it.
    std::istringstream table(page.substr(start + open.size(), end - start - open.size()));
    std::vector<std::string> rows;
    for (std::string row; std::getline(table, row);) rows.push_back(row);
    for (const ltc_test::form_fact &f : ltc_test::form_facts) {
        const std::string name = std::string_view(f.version) == "U" ? "구 서식" : f.version;
        // A version whose required and maximum lengths are equal gets an exact length, such as
        // "정확히 262자". Otherwise it gets a minimum length.
        const std::string length = f.required_length == f.maximum_length
                                       ? "정확히 " + std::to_string(f.required_length) + "자"
                                       : std::to_string(f.required_length) + "자 이상";
        int found = 0;
        for (const std::string &row : rows) {
            const std::size_t bar = row.find(" | ");
            // Only table rows starting with "| " are read. Their first cell lists version names
            // joined by "·".
            if (row.rfind("| ", 0) != 0 || bar == std::string::npos) continue;
            // Wrapping the names in "·" on both sides makes a version match only as a whole name,
            // never as part of another name.
            const std::string names = "·" + row.substr(2, bar - 2) + "·";
            if (names.find("·" + name + "·") == std::string::npos) continue;
            ++found;
            EXPECT_EQ(row.substr(bar), " | " + length + " |") << name;
        }
        // Every version must appear in exactly one row, neither missing nor listed twice.
        EXPECT_EQ(found, 1) << name;
    }
}
