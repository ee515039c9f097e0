// The conformance deck against the library: every line's expected answer is
// the library's own, and the deck reaches every group code, every message
// that the README does not list as unreachable (and none that it lists),
// every stage on every form version, and the length edges.  And the bundled
// sample shows every group code.
#include "cp949.h"

#include "ltcgrouper.h"
#include "form_versions.h"
#include "line_layouts.h"
#include "messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the whole file as raw bytes, so CR LF and CP949 bytes reach the tests unchanged; a file
// that cannot be opened yields an empty string, which the tests below then fail on.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string deck_path(const char *name) { return std::string(LTC_CONFORMANCE_DIR) + "/" + name; }

// Lines split on LF; the text after the last LF (empty for a whole file) is dropped.
std::vector<std::string> deck_lines() {
    const std::string bytes = read_file(deck_path("deck.txt"));
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each LF closes one line. For example, "a\n\nb\n" gives "a", "" and "b", so the deck's blank
    // line survives as an empty string. A final piece without an LF, as in "a\nb", is not
    // returned.
    for (std::size_t lf; (lf = bytes.find('\n', start)) != std::string::npos; start = lf + 1)
        lines.push_back(bytes.substr(start, lf - start));
    return lines;
}

// RFC 4180 rows of a CSV file with CR LF line ends.
std::vector<std::vector<std::string>> csv_rows(const std::string &text) {
    // Starts with one row holding one empty field, so the first character has a field to go into;
    // every CR LF likewise opens a row with one empty field.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote stands for one quote character and does not end the
            // field.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                rows.back().back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                rows.back().back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            rows.emplace_back(1);
        } else {
            rows.back().back() += c;
        }
    }
    // The file's final CR LF leaves an empty row behind, which is dropped. For example, "a,b\r\n"
    // parses to {{"a","b"},{""}} and returns {{"a","b"}}.
    if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
    return rows;
}

// Holds one line's answer in the form expected.csv compares, plus the stage and layout that
// ltc_explain reports for the same line.
struct answer {
    int result;
    std::string group;    // up to the first NUL
    std::string message;  // UTF-8
    int stage;
    std::string layout;
};

answer call(const std::string &line) {
    char code[3] = {0, 0, 0};
    char message[LTC_MESSAGE_SIZE] = {};
    answer a{};
    a.result = kx_cf_getcode12(line.c_str(), code, message);
    // The group is cut at the first NUL, and strnlen stops at 3 because a full code such as "A11"
    // has no terminator. Messages become UTF-8 to match expected.csv.
    if (a.result == 1) a.group.assign(code, strnlen(code, 3));
    else a.message = ltc_test::utf8_from_cp949(message);
    // The one static explanation is zeroed before each call, so nothing from the previous line's
    // explanation remains.
    static ltc_explanation e;
    std::memset(&e, 0, sizeof e);
    e.size = sizeof e;
    ltc_explain(line.c_str(), 0, &e);
    a.stage = e.stage;
    a.layout = e.layout;
    return a;
}

// The names of the messages the README lists as unreachable: list items
// that start with a message name in backquotes.
std::set<std::string> listed_unreachable() {
    std::set<std::string> names;
    std::istringstream in(read_file(deck_path("README.md")));
    for (std::string line; std::getline(in, line);) {
        // Only lines that begin with "- `" count. The name runs from byte 3 to the next backquote,
        // so "- `k1_x` text" gives "k1_x"; a line with no closing backquote is skipped.
        if (line.rfind("- `", 0) != 0) continue;
        const std::size_t end = line.find('`', 3);
        if (end != std::string::npos) names.insert(line.substr(3, end - 3));
    }
    return names;
}

class Deck : public testing::Test {
protected:
    // Answers are computed once here and shared by every Deck test.
    static void SetUpTestSuite() {
        // The deck is written for Korean standard time: dates are checked in
        // the local zone.
        setenv("TZ", "KST-9", 1);
        tzset();
        lines_ = new std::vector<std::string>(deck_lines());
        answers_ = new std::vector<answer>;
        for (const std::string &l : *lines_) answers_->push_back(call(l));
    }
    static void TearDownTestSuite() {
        delete lines_;
        delete answers_;
    }
    static std::vector<std::string> *lines_;
    static std::vector<answer> *answers_;
};
std::vector<std::string> *Deck::lines_ = nullptr;
std::vector<answer> *Deck::answers_ = nullptr;

TEST_F(Deck, ExpectedResultsAreTheLibrarysAnswers) {
    const auto rows = csv_rows(read_file(deck_path("expected.csv")));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"line", "result", "group", "message"}));
    // Expects one header row plus one row per deck line; asserting here stops the loop from
    // indexing past the rows.
    ASSERT_EQ(rows.size(), lines_->size() + 1);
    for (std::size_t i = 0; i < lines_->size(); ++i) {
        const auto &row = rows[i + 1];
        const answer &a = (*answers_)[i];
        // Checked before row[3] is read, so a short row fails the test instead of reading out of
        // range.
        ASSERT_EQ(row.size(), 4u) << "row " << i + 1;
        EXPECT_EQ(row[0], std::to_string(i + 1));
        EXPECT_EQ(row[1], std::to_string(a.result)) << "line " << i + 1;
        EXPECT_EQ(row[2], a.group) << "line " << i + 1;
        EXPECT_EQ(row[3], a.message) << "line " << i + 1;
    }
}

TEST_F(Deck, ReachesEveryGroupCode) {
    std::set<std::string> groups;
    for (const answer &a : *answers_)
        if (a.result == 1) groups.insert(a.group);
    for (const char *code : {"A11", "A12", "A21", "A22", "A23", "A31", "A32", "A33", "A41", "A51", "A61", "A62",
                             "A71", "A72", "A73"})
        EXPECT_TRUE(groups.count(code)) << code;
}

TEST_F(Deck, ReachesEveryMessageExceptTheListedOnes) {
    std::set<std::string> given;
    // Only rejected lines (result -1) carry a message; accepted lines have an empty one.
    for (const answer &a : *answers_)
        if (a.result == -1) given.insert(a.message);
    const std::set<std::string> unreachable = listed_unreachable();
    std::set<std::string> names;
    // Message ids run from 1 to message_count inclusive.
    for (int i = 1; i <= ltc::message_count(); ++i) {
        const auto id = ltc::message_at(i);
        const std::string name = ltc::message_name(id);
        names.insert(name);
        const bool reached = given.count(ltc::message_utf8(id)) > 0;
        if (unreachable.count(name))
            EXPECT_FALSE(reached) << name << " is listed as unreachable but the deck reaches it";
        else
            EXPECT_TRUE(reached) << name << " is neither reached nor listed as unreachable";
    }
    // Every name listed in the README must be a real message name, so a misspelt entry fails here.
    for (const std::string &name : unreachable) EXPECT_TRUE(names.count(name)) << "no message " << name;
}

TEST_F(Deck, ReachesEveryStageOnEveryVersion) {
    std::map<std::string, std::set<int>> stages;
    for (std::size_t i = 0; i < lines_->size(); ++i) {
        const std::string &l = (*lines_)[i];
        const answer &a = (*answers_)[i];
        // For lines the library reads as the "U" layout, the first three bytes are not a version
        // code, so such lines are grouped under "U".
        const std::string version = a.layout == "U" ? "U" : l.substr(0, 3);
        stages[version].insert(a.stage);
    }
    // Each form version must show all three stages: rejected while parsing, rejected by
    // validation, and classified.
    for (const ltc::form_version_row &v : ltc::form_versions)
        EXPECT_EQ(stages[v.label], (std::set<int>{LTC_STAGE_PARSING, LTC_STAGE_VALIDATION, LTC_STAGE_CLASSIFIED}))
            << v.label;
}

TEST_F(Deck, HoldsTheLengthEdgesOfEveryVersion) {
    for (const ltc::form_version_row &row : ltc::form_versions) {
        const char *v = row.label;
        const std::string version = v;
        const ltc::line_layout &layout = ltc::layout_of(row.layout);
        std::set<std::size_t> lengths;
        for (std::size_t i = 0; i < lines_->size(); ++i) {
            const std::string &l = (*lines_)[i];
            if (version == "U" ? (*answers_)[i].layout == "U" : l.compare(0, 3, version) == 0) lengths.insert(l.size());
        }
        EXPECT_TRUE(lengths.count(layout.min_length)) << v;
        EXPECT_TRUE(lengths.count(layout.min_length - 1u)) << v;
        // Exact-length layouts need the line one byte over the length. Other layouts need the line
        // of LTC_MAX_LINE bytes plus "XYZ", which is LTC_MAX_LINE + 3 bytes long.
        EXPECT_TRUE(layout.exact_length ? lengths.count(layout.min_length + 1u) : lengths.count(LTC_MAX_LINE + 3u))
            << v;
    }
}

} // namespace

namespace {

// The bundled sample shows the whole range: every group code and lines
// rejected while they are read and by the form's rules.
TEST(Sample, ShowsEveryGroupAndTheRejectionsOfEveryStage) {
    // This test is outside the Deck fixture, so it sets the zone itself.
    setenv("TZ", "KST-9", 1);
    tzset();
    std::ifstream in(std::string(LTC_SOURCE_DIR) + "/samples/assessments.txt", std::ios::binary);
    ASSERT_TRUE(in) << "no samples/assessments.txt";
    std::set<std::string> groups;
    std::set<int> stages;
    for (std::string line; std::getline(in, line);) {
        // Strips a trailing CR, so a sample with CR LF ends gives the same lines as one with LF
        // ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const answer a = call(line);
        if (a.result == 1) groups.insert(a.group);
        stages.insert(a.stage);
    }
    EXPECT_EQ(groups, (std::set<std::string>{"A11", "A12", "A21", "A22", "A23", "A31", "A32", "A33", "A41", "A51",
                                             "A61", "A62", "A71", "A72", "A73"}));
    EXPECT_EQ(stages, (std::set<int>{LTC_STAGE_PARSING, LTC_STAGE_VALIDATION, LTC_STAGE_CLASSIFIED}));
}

} // namespace
