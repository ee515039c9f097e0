// Rule ids and the rule catalogue: the committed list of ids, the catalogue
// against the rules as they run, the id of each kind of check in
// ltc_explain and in batch rows, and the catalogue's Korean conditions.
#include "ltcgrouper.h"
#include "ltcgrouper_batch.h"

#include "catalogue.h"
#include "cp949.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ltc_test::baseline;
using ltc_test::test_line;

// ---- The catalogue as callers see it -------------------------------------------

std::vector<ltc_rule> all_rules() {
    // Reads every rule through the C interface by index. size is set before each call, because the
    // calls refuse a struct whose size is not theirs (see CallsRefuseWhatTheyCannotServe).
    std::vector<ltc_rule> out;
    const int32_t count = ltc_rule_count();
    for (int32_t i = 0; i < count; ++i) {
        ltc_rule r{};
        r.size = sizeof r;
        EXPECT_EQ(ltc_rule_get(i, &r), 1) << i;
        out.push_back(r);
    }
    return out;
}

// Splits text at whitespace into a set, so repeated words count once. Used to count item names and
// to look up a version or field in a rule's lists.
std::set<std::string> words_of(const std::string &text) {
    std::istringstream in(text);
    std::set<std::string> out;
    for (std::string w; in >> w;) out.insert(w);
    return out;
}

// Gives the words that rule_ids.txt uses for each kind. Any other kind gives "?", which no listed
// line can match.
const char *kind_word(int32_t kind) {
    switch (kind) {
    case LTC_RULE_INTAKE: return "intake";
    case LTC_RULE_VALIDATION: return "validation";
    case LTC_RULE_CLASSIFICATION: return "classification";
    }
    return "?";
}

// ---- The committed list ----------------------------------------------------------

TEST(RuleIds, MatchTheCommittedList) {
    // Each line of the list is four words: id, kind, first item's field name, and message name.
    // "-" stands for none.
    std::map<std::string, std::string> listed;  // id -> "kind field message"
    std::ifstream in(std::string(LTC_SOURCE_DIR) + "/tests/rule_ids.txt");
    ASSERT_TRUE(in) << "tests/rule_ids.txt";
    // Empty lines and lines starting with '#' are skipped.
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string id, kind, field, message;
        fields >> id >> kind >> field >> message;
        // A line with fewer than four words leaves message empty and stops the test.
        ASSERT_FALSE(message.empty()) << "tests/rule_ids.txt: " << line;
        EXPECT_TRUE(listed.emplace(id, kind + " " + field + " " + message).second) << id << " is listed twice";
    }

    std::set<std::string> seen;
    // Each catalogue entry must have an id no other entry has. Its kind, first field and message
    // name must match its listed line word for word.
    for (const ltc::rule_entry &e : ltc::rule_catalogue()) {
        EXPECT_TRUE(seen.insert(e.id).second) << e.id << " names two rules";
        const std::string field = e.items.empty() ? "-" : ltc::field_of(e.items[0]).name;
        const std::string message = e.message == ltc::msg::none ? "-" : ltc::message_name(e.message);
        const auto at = listed.find(e.id);
        if (at == listed.end()) {
            // The failure prints the exact line to add, in the file's format.
            ADD_FAILURE() << e.id << " is not in tests/rule_ids.txt: add the line\n"
                          << e.id << " " << kind_word(e.kind) << " " << field << " " << message;
            continue;
        }
        EXPECT_EQ(at->second, std::string(kind_word(e.kind)) + " " + field + " " + message)
            << e.id << " changed its meaning: a rule that means something else takes a new id";
    }
    // An id that is listed but no longer in the catalogue fails. Together with the loop above,
    // this makes the list and the catalogue agree both ways.
    for (const auto &[id, what] : listed)
        EXPECT_EQ(seen.count(id), 1u) << id << " (" << what << ") is listed but no rule has it any more";
}

// Ids are short ASCII "<item>:<check>"; every text fits its member whole;
// kinds come in order; what the C interface gives is the catalogue's own.
TEST(RuleCatalogue, EntriesAreWellFormed) {
    const auto rules = all_rules();
    const auto &table = ltc::rule_catalogue();
    // The C interface and the C++ table must agree in size and in order. Entry i of one is
    // compared with entry i of the other.
    ASSERT_EQ(rules.size(), table.size());
    ASSERT_GT(rules.size(), 0u);
    int32_t last_kind = LTC_RULE_INTAKE;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const ltc_rule &r = rules[i];
        const ltc::rule_entry &e = table[i];
        SCOPED_TRACE(e.id);
        // An id is at most 23 bytes, with a colon neither first nor last, and only printable ASCII
        // bytes other than space.
        EXPECT_LE(e.id.size(), 23u);
        EXPECT_EQ(r.id, e.id);
        const auto colon = e.id.find(':');
        EXPECT_TRUE(colon != std::string::npos && colon > 0 && colon + 1 < e.id.size());
        for (char c : e.id) EXPECT_TRUE(c > ' ' && c < 0x7f) << "id byte " << int(c);
        // Kinds must not decrease from one rule to the next. Starting at LTC_RULE_INTAKE and
        // ending at LTC_RULE_CLASSIFICATION, this keeps intake, validation and classification
        // rules in that order.
        EXPECT_GE(r.kind, last_kind) << "kinds out of order";
        last_kind = r.kind;
        // Nothing cut: the struct holds each text whole.
        EXPECT_EQ(r.section_utf8, e.section_utf8);
        EXPECT_EQ(r.condition_utf8, e.condition_utf8);
        EXPECT_EQ(r.accepts_utf8, e.accepts_utf8);
        EXPECT_EQ(r.message_utf8, e.message_utf8);
        EXPECT_EQ(r.message_cp949, e.message_cp949);
        EXPECT_EQ(r.leads_to_utf8, e.leads_to_utf8);
        EXPECT_EQ(r.note_utf8, e.note_utf8);
        EXPECT_EQ(words_of(r.items).size(), e.items.size());
        // The item list must leave more than the terminating byte free in its member.
        EXPECT_LT(std::strlen(r.items), sizeof r.items - 1);
        EXPECT_STRNE(r.versions, "");
        EXPECT_STRNE(r.accepts_utf8, "");
        // Intake and validation rules carry a message, with the CP949 text being the conversion of
        // the UTF-8 one, and no result. Classification rules carry a result and no message.
        if (r.kind != LTC_RULE_CLASSIFICATION) {
            EXPECT_STRNE(r.message_utf8, "");
            EXPECT_EQ(ltc_test::cp949(r.message_utf8), r.message_cp949);
            EXPECT_STREQ(r.leads_to_utf8, "");
        } else {
            EXPECT_STREQ(r.message_utf8, "");
            EXPECT_STRNE(r.leads_to_utf8, "");
        }
        if (r.kind == LTC_RULE_VALIDATION) {
            EXPECT_NE(e.items.size(), 0u);
        }

        ltc_rule found{};
        found.size = sizeof found;
        // Looking a rule up by id must give the same bytes as reading it by index.
        ASSERT_EQ(ltc_rule_find(r.id, &found), 1);
        EXPECT_EQ(std::memcmp(&found, &r, sizeof r), 0);
    }
    EXPECT_EQ(last_kind, LTC_RULE_CLASSIFICATION);
}

// Each rule's versions must appear in the order of form_versions. at moves forward past each
// version found. A version that is out of order or unknown runs at to the end, and the test fails.
// For example, with order 089 090 091, "091 090" finds 091 at 2 and then searches from 3.
TEST(RuleCatalogue, VersionsFollowTheLibrarysOrder) {
    std::vector<std::string> order;
    for (const auto &row : ltc::form_versions) order.emplace_back(row.label);
    for (const ltc_rule &r : all_rules()) {
        std::istringstream in(r.versions);
        std::size_t at = 0;
        for (std::string v; in >> v;) {
            while (at < order.size() && order[at] != v) ++at;
            EXPECT_LT(at, order.size()) << r.id << ": " << r.versions;
            ++at;
        }
    }
}

TEST(RuleCatalogue, CallsRefuseWhatTheyCannotServe) {
    ltc_rule r{};
    // A size one byte short gives -1 for a real index and even for a real id. A null struct also
    // gives -1.
    r.size = sizeof r - 1;
    EXPECT_EQ(ltc_rule_get(0, &r), -1);
    EXPECT_EQ(ltc_rule_get(0, nullptr), -1);
    EXPECT_EQ(ltc_rule_find("A.7:range", &r), -1);
    r.size = sizeof r;
    // With the right size, an index out of range, an unknown id or a null id gives 0, not -1.
    EXPECT_EQ(ltc_rule_get(-1, &r), 0);
    EXPECT_EQ(ltc_rule_get(ltc_rule_count(), &r), 0);
    EXPECT_EQ(ltc_rule_find("no:such-rule", &r), 0);
    EXPECT_EQ(ltc_rule_find(nullptr, &r), 0);

    struct ltc_rule_item item{};
    item.size = sizeof item;
    // ltc_rule_item gives -1 for a bad rule index, a null version or struct, a negative item
    // index, or a short size.
    EXPECT_EQ(ltc_rule_item(-1, 0, "091", &item), -1);
    EXPECT_EQ(ltc_rule_item(ltc_rule_count(), 0, "091", &item), -1);
    EXPECT_EQ(ltc_rule_item(0, 0, nullptr, &item), -1);
    EXPECT_EQ(ltc_rule_item(0, 0, "091", nullptr), -1);
    EXPECT_EQ(ltc_rule_item(0, -1, "091", &item), -1);
    item.size = sizeof item - 1;
    EXPECT_EQ(ltc_rule_item(0, 0, "091", &item), -1);
}

// Each rule's items lie where ltc_layout_field finds them on a line of
// each version: the same name, label, position and width.
TEST(RuleCatalogue, ItemsLieWhereTheLayoutPutsThem) {
    const auto rules = all_rules();
    for (const char *version : ltc_test::all_versions) {
        const test_line line = baseline(version);
        std::map<std::string, ltc_field> fields;
        // Asks for layout fields by rising index until the call stops giving 1, and keeps them by
        // name for this version's baseline line.
        for (int32_t i = 0;; ++i) {
            ltc_field f{};
            f.size = sizeof f;
            if (ltc_layout_field(line.c_str(), i, &f) != 1) break;
            fields[f.name] = f;
        }
        for (std::size_t index = 0; index < rules.size(); ++index) {
            const std::vector<std::string> names = [&] {
                std::vector<std::string> out;
                std::istringstream in(rules[index].items);
                for (std::string w; in >> w;) out.push_back(w);
                return out;
            }();
            // ltc_rule_item must give 1 for each of the rule's listed items, in list order, and 0
            // at the index just past the last.
            for (std::size_t k = 0;; ++k) {
                struct ltc_rule_item item{};
                item.size = sizeof item;
                const int32_t got = ltc_rule_item(static_cast<int32_t>(index), static_cast<int32_t>(k), version, &item);
                if (k == names.size()) {
                    EXPECT_EQ(got, 0) << rules[index].id;
                    break;
                }
                ASSERT_EQ(got, 1) << rules[index].id << " item " << k;
                EXPECT_EQ(item.name, names[k]);
                const auto at = fields.find(item.name);
                // An item missing from this version's layout is reported with position -1 and
                // width 0. An item present must match the layout's position, width and label.
                if (at == fields.end()) {
                    EXPECT_EQ(item.position, -1) << rules[index].id << " " << item.name << " on " << version;
                    EXPECT_EQ(item.width, 0);
                } else {
                    EXPECT_EQ(item.position, at->second.position) << rules[index].id << " " << item.name;
                    EXPECT_EQ(item.width, at->second.width) << rules[index].id << " " << item.name;
                    EXPECT_STREQ(item.label_utf8, at->second.label_utf8);
                }
            }
        }
    }
}

// ---- The catalogue against the rules as they run -------------------------------

// Values to try in a field of width w: blanks, a letter, the extremes, small
// numbers, and for dates a late one, one of no month and an early one.
std::vector<std::string> trial_values(int w) {
    // For width 3 this gives "   ", "xxx", "999", "000", "001", "002", "005", "008" and "-01". An
    // 8-wide field also gets three dates.
    const auto n = static_cast<std::size_t>(w);
    std::vector<std::string> out = {std::string(n, ' '), std::string(n, 'x'), std::string(n, '9'),
                                    std::string(n, '0')};
    for (char c : {'1', '2', '5', '8'}) out.push_back(std::string(n - 1, '0') + c);
    if (n >= 2) out.push_back("-" + std::string(n - 2, '0') + "1");
    if (w == 8) out.insert(out.end(), {"20991231", "20241301", "20140101"});
    return out;
}

// The other items of a group rule, set together: as they are, all 0, all 1,
// the first 1 and the rest 0, or dates before a cutoff.
std::vector<std::vector<std::string>> group_settings(const std::vector<int> &widths) {
    // The first setting is empty and means the other items keep their baseline values. Modes 0..3
    // then give all 0, all 1, the first 1 and the rest 0, and 20140101 in each 8-wide field with 0
    // elsewhere. For widths {1, 8}: {"0", "00000000"}, {"1", "00000001"}, {"1", "00000000"}, {"0",
    // "20140101"}.
    std::vector<std::vector<std::string>> out(1);  // as they are: no values
    for (int mode = 0; mode < 4; ++mode) {
        std::vector<std::string> values;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            const auto n = static_cast<std::size_t>(widths[i]);
            const char last = mode == 1 || (mode == 2 && i == 0) ? '1' : '0';
            values.push_back(mode == 3 && n == 8 ? std::string("20140101") : std::string(n - 1, '0') + last);
        }
        out.push_back(values);
    }
    return out;
}

// The answers that make a condition hold (for is_not and is_none_of, the
// characters not in its list).
std::string answers_for(const ltc::condition_ref &c) {
    using ltc::condition_kind;
    // A negated condition gives the digits and space that are not in its list. For example, is_not
    // "1" gives "234567890 ". known gives nothing, so the line is left as it is.
    switch (c.kind) {
    case condition_kind::is:
    case condition_kind::is_one_of:
    case condition_kind::is_either: return c.answers;
    case condition_kind::is_not:
    case condition_kind::is_none_of: {
        std::string out;
        for (char a : std::string("1234567890 "))
            if (c.answers.find(a) == std::string::npos) out += a;
        return out;
    }
    case condition_kind::known: return "";
    }
    return "";
}

// Writes the first answer of a condition that its item's own rules accept
// (a condition on an item that failed does not hold).
void make_hold(test_line &line, const ltc::condition_ref &c, ltc_explanation &e) {
    const char *name = ltc::field_of(c.item).name;
    // Each answer is written in turn, and the first one whose line has no finding on this item is
    // kept. If every answer fails, the last one tried stays on the line. ALL_FINDINGS is used so
    // that a failure elsewhere does not hide one on this item.
    for (char a : answers_for(c)) {
        line.set(name, a);
        e.size = sizeof e;
        ltc_explain(line.c_str(), LTC_EXPLAIN_ALL_FINDINGS, &e);
        bool failed = false;
        for (int i = 0; i < e.finding_count; ++i) failed |= std::strcmp(e.findings[i].field_name, name) == 0;
        if (!failed) return;
    }
}

struct produced {
    std::string message_utf8, field, version;
};

// Lines made from each version's baseline so that each rule's conditions hold
// and its items take trial values; every finding of every line is checked
// against the catalogue, and the rules met are returned.
std::set<std::string> run_rules_on_trial_lines(const std::map<std::string, ltc_rule> &by_id) {
    // met gathers every rule id that some finding named. checked holds "id version field" triples
    // already compared, so each is compared only once.
    std::set<std::string> met, checked;
    auto e = std::make_unique<ltc_explanation>();
    const auto check_line = [&](const std::string &text, const std::string &version) {
        e->size = sizeof *e;
        ltc_explain(text.c_str(), LTC_EXPLAIN_ALL_FINDINGS, e.get());
        // An accepted line has no findings. Instead, each category rule it names must be a
        // classification rule in the catalogue.
        if (e->result > 0) {
            for (const auto &id : e->category_rules) {
                if (id[0] == '\0') continue;
                const auto at = by_id.find(id);
                ASSERT_NE(at, by_id.end()) << "category rule " << id << " is not in the catalogue";
                EXPECT_EQ(at->second.kind, LTC_RULE_CLASSIFICATION) << id;
            }
            return;
        }
        // On a rejected line, every finding's rule must be in the catalogue. Its messages must
        // equal the finding's, its versions must include this line's version, and its items must
        // include the finding's field when one is named.
        for (int i = 0; i < e->finding_count; ++i) {
            const std::string id = e->finding_rules[i];
            const auto at = by_id.find(id);
            ASSERT_NE(at, by_id.end()) << "\"" << id << "\" (" << e->findings[i].message_utf8
                                       << ") is not in the catalogue";
            const ltc_rule &r = at->second;
            met.insert(id);
            // Checked once for each id, version and field: the lines are many.
            if (checked.insert(id + " " + version + " " + e->findings[i].field_name).second) {
                EXPECT_STREQ(r.message_utf8, e->findings[i].message_utf8) << id;
                EXPECT_STREQ(r.message_cp949, e->findings[i].message_cp949) << id;
                EXPECT_EQ(words_of(r.versions).count(version), 1u) << id << " met on " << version;
                if (e->findings[i].field_name[0] != '\0') {
                    EXPECT_EQ(words_of(r.items).count(e->findings[i].field_name), 1u) << id;
                }
            }
        }
    };

    for (const ltc::rule_entry &rule : ltc::rule_catalogue()) {
        // Only rules with items are driven here. Classification rules are reached through accepted
        // lines alone.
        if (rule.kind == LTC_RULE_CLASSIFICATION || rule.items.empty()) continue;
        for (const auto &row : ltc::form_versions) {
            // rule.versions is a mask of form_versions bits, and only the versions the rule claims
            // are tried.
            if ((rule.versions & row.bit) == 0) continue;
            const std::string version = row.label;
            const test_line start = baseline(version);
            // A rule with no paths gets one empty path, so it is still tried once on the plain
            // baseline.
            const auto paths = rule.paths.empty() ? std::vector<std::vector<ltc::condition_ref>>(1) : rule.paths;
            for (const auto &path : paths) {
                test_line line = start;
                for (const ltc::condition_ref &c : path)
                    if (c.kind != ltc::condition_kind::known) make_hold(line, c, *e);
                const std::string reported = ltc::field_of(rule.items[0]).name;
                // A rule on form_version is met by a line cut to 100 characters, too short for any
                // version's length.
                if (rule.items[0] == ltc::field_id::form_version) {  // a line too short for its version
                    check_line(line.str().substr(0, 100), version);
                    continue;
                }
                // The first item is the field reported. If a version's line does not carry it, the
                // catalogue is at fault for that version.
                if (!line.carries(reported)) {
                    ADD_FAILURE() << rule.id << ": " << reported << " is not on a line of " << version;
                    continue;
                }
                std::vector<std::string> others;
                std::vector<int> widths;
                // The other items a line carries are gathered with their widths, to be set
                // together by group_settings.
                for (std::size_t k = 1; k < rule.items.size(); ++k) {
                    const std::string name = ltc::field_of(rule.items[k]).name;
                    if (!line.carries(name)) continue;
                    others.push_back(name);
                    widths.push_back(line.width(name));
                }
                for (const auto &setting : group_settings(widths)) {
                    // With other items present, the "as they are" setting is skipped in favour of
                    // the four modes.
                    if (setting.empty() && !widths.empty()) continue;
                    if (!setting.empty() && setting.size() != others.size()) continue;
                    test_line grouped = line;
                    for (std::size_t k = 0; k < setting.size(); ++k) grouped.set(others[k], setting[k]);
                    // Every trial value of the reported field's width is tried under each setting.
                    for (const std::string &value : trial_values(grouped.width(reported))) {
                        test_line trial = grouped;
                        trial.set(reported, value);
                        check_line(trial.str(), version);
                    }
                    // With no other items, all five settings are empty, so one pass is enough.
                    if (widths.empty()) break;
                }
            }
        }
    }
    return met;
}

TEST(RuleCatalogue, AgreesWithTheRulesAsTheyRun) {
    std::map<std::string, ltc_rule> by_id;
    // The rules are keyed by id for the lookups made while running the trial lines.
    for (const ltc_rule &r : all_rules()) by_id[r.id] = r;
    const std::set<std::string> met = run_rules_on_trial_lines(by_id);

    for (const auto &[id, r] : by_id) {
        if (r.kind == LTC_RULE_CLASSIFICATION) continue;
        if (std::strncmp(id.c_str(), "input:", 6) == 0) continue;  // the batch's: RuleIds.EachKindOfCheck
        // A rule with a note must be met by no trial line. Every other intake or validation rule
        // must be met by at least one.
        if (r.note_utf8[0] != '\0') {
            EXPECT_EQ(met.count(id), 0u) << id << " is met by a line, yet noted as unreachable: " << r.note_utf8;
            continue;
        }
        EXPECT_EQ(met.count(id), 1u) << id << " (" << r.message_utf8 << ") was met by no trial line";
    }
}

// ---- The id of each kind of check, in ltc_explain and in batch rows -------------

struct batch_rows {
    // For each batch row: the rule of its first finding (empty when there is none) and the ids of
    // its category rules.
    std::vector<std::string> first_rules;
    std::vector<std::vector<std::string>> category_rules;
};

int LTC_CALL keep_rows(void *user, const ltc_batch_block *block) {
    // user is the batch_rows passed to ltc_batch_create. Rows are appended block by block in the
    // order they arrive.
    auto &rows = *static_cast<batch_rows *>(user);
    for (std::size_t i = 0; i < block->row_count; ++i) {
        const ltc_batch_row &row = block->rows[i];
        rows.first_rules.push_back(row.finding_count > 0 ? row.findings[0].rule : "");
        std::vector<std::string> categories;
        for (const char *id : row.category_rules) categories.push_back(id);
        rows.category_rules.push_back(categories);
    }
    return 0;
}

// Options are initialised before the encoding is set. If the batch cannot be made, empty rows are
// returned, so the comparisons that follow fail instead of crashing.
batch_rows run_batch(const std::string &input, int32_t encoding) {
    ltc_batch_options o{};
    ltc_batch_options_init(&o);
    o.input_encoding = encoding;
    batch_rows rows;
    int32_t error = 0;
    ltc_batch *b = ltc_batch_create(&o, keep_rows, nullptr, &rows, &error);
    EXPECT_NE(b, nullptr) << error;
    if (b == nullptr) return rows;
    EXPECT_EQ(ltc_batch_feed(b, input.data(), input.size(), 1), LTC_BATCH_OK);
    ltc_batch_destroy(b);
    return rows;
}

struct id_case {
    const char *what;
    const char *version;
    ltc_test::edits changes;
    const char *rule;
};

TEST(RuleIds, EachKindOfCheckNamesItsRule) {
    // Each case changes a baseline so that one kind of check fails first, and names the rule that
    // ltc_explain must report.
    const std::vector<id_case> cases = {
        {"intake digits", "091", {{"a9_systolic_bp", "1x0"}}, "A.9.sys:digits"},
        {"intake digits, an ulcer count", "U", {{"i1b_stasis_ulcer_stage2", " 1"}}, "I.1.b.stasis:digits"},
        {"digit count", "013", {{"a0_institution_code", "1234567x"}}, "A.0:digits"},
        {"name length", "089", {{"a1_patient_name", ""}}, "A.1:length"},
        {"valid date", "090", {{"a3_admission_date", "20241305"}}, "A.3:date"},
        {"date order", "090", {{"a3_admission_date", "20240106"}}, "A.3:order"},
        {"code range", "091", {{"a7_prior_residence", "8"}}, "A.7:range"},
        {"blank under a condition", "091", {{"a5_assessment_type", "2"}}, "A.7:blank"},
        {"blank under a nested condition", "092", {{"a14a_refused", "1"}}, "A.14.b:blank-refused"},
        {"code set", "010", {{"d1_dressing", "5"}}, "D.1:codes"},
        {"number range", "011", {{"a9_systolic_bp", "000"}}, "A.9.sys:range"},
        {"decimal range", "091", {{"h2_weight_measured", "1"}, {"h2_weight", "0000"}}, "H.2.weight:range"},
        {"zero if not done, in coma", "089", {{"b1_coma", "1"}}, "B.2:blank"},
        {"none of the above", "090", {{"g1g_none", "1"}, {"g1b_dehydration", "1"}}, "G.1.g:must-be-0"},
        {"a layout's own variant", "091", {{"g2a_pain_frequency", "3"}}, "G.2.a:range-091"},
        {"name present", "092", {{"sign_physician_name", ""}}, "sign.physician:required"},
    };
    std::string input;
    std::vector<std::string> expected;
    for (const id_case &c : cases) {
        SCOPED_TRACE(c.what);
        const test_line line = ltc_test::mutated(c.version, c.changes);
        auto e = std::make_unique<ltc_explanation>();
        e->size = sizeof *e;
        // With flags 0, ltc_explain gives -1 and names the failing rule. That rule's CP949 message
        // must equal the failure's.
        ASSERT_EQ(ltc_explain(line.c_str(), 0, e.get()), -1);
        EXPECT_STREQ(e->failure_rule, c.rule) << e->failure.message_utf8;
        ltc_rule r{};
        r.size = sizeof r;
        ASSERT_EQ(ltc_rule_find(c.rule, &r), 1);
        EXPECT_STREQ(r.message_cp949, e->failure.message_cp949);
        // The same line goes into one batch input, and its row's first rule must be the same id.
        input += line.str() + "\n";
        expected.push_back(c.rule);
    }
    // The intake checks that only a line of the wrong length, or a batch, meets.
    input += baseline("091").str().substr(0, 300) + "\n";
    expected.push_back("version:length");
    input += std::string("091") + '\0' + "rest\n";
    expected.push_back("input:nul");
    const batch_rows rows = run_batch(input, LTC_BATCH_ENCODING_CP949);
    EXPECT_EQ(rows.first_rules, expected);

    // A UTF-8 input: a character CP949 cannot hold.
    const batch_rows utf8 = run_batch(baseline("091").str().substr(0, 20) + "\xf0\x9f\x98\x80\n", LTC_BATCH_ENCODING_UTF8);
    EXPECT_EQ(utf8.first_rules, std::vector<std::string>{"input:encoding"});
}

// An accepted line names the rule that met each category, in ltc_explain
// and in its batch row; a category not met names none.
TEST(RuleIds, AnAcceptedLineNamesTheRuleOfEachCategoryMet) {
    std::string input;
    std::vector<std::vector<std::string>> expected;
    for (const char *version : ltc_test::all_versions) {
        const test_line line = baseline(version);
        auto e = std::make_unique<ltc_explanation>();
        e->size = sizeof *e;
        ASSERT_EQ(ltc_explain(line.c_str(), 0, e.get()), 1) << version;
        std::vector<std::string> ids;
        for (int k = 0; k < 6; ++k) {
            // A category's rule id is non-empty exactly when that category is met, and each id
            // given is a classification rule.
            EXPECT_EQ(e->category_rules[k][0] != '\0', e->category_met[k] == 1) << version << " category " << k + 1;
            if (e->category_met[k] == 1) {
                ltc_rule r{};
                r.size = sizeof r;
                EXPECT_EQ(ltc_rule_find(e->category_rules[k], &r), 1) << e->category_rules[k];
                EXPECT_EQ(r.kind, LTC_RULE_CLASSIFICATION);
            }
            ids.push_back(e->category_rules[k]);
        }
        EXPECT_STREQ(e->failure_rule, "");
        input += line.str() + "\n";
        expected.push_back(ids);
    }
    // The batch rows of the same lines must list the same category ids in the same places.
    EXPECT_EQ(run_batch(input, LTC_BATCH_ENCODING_CP949).category_rules, expected);
}

// A caller built with an older header gives an older size: the ids are not
// written, nor any byte past that size.
TEST(RuleIds, OlderExplanationSizesGetNoIds) {
    const test_line line = ltc_test::mutated("091", {{"a7_prior_residence", "8"}});
    // The two sizes end where failure_label_utf8 and failure_rule begin. Bytes past each size are
    // filled with 0xAB beforehand, so any write past the size shows up as a changed byte.
    for (const std::size_t size : {offsetof(ltc_explanation, failure_label_utf8), offsetof(ltc_explanation, failure_rule)}) {
        auto e = std::make_unique<ltc_explanation>();
        std::memset(e.get(), 0xAB, sizeof *e);
        e->size = static_cast<uint32_t>(size);
        EXPECT_EQ(ltc_explain(line.c_str(), LTC_EXPLAIN_ALL_FINDINGS, e.get()), -1) << size;
        const auto *bytes = reinterpret_cast<const unsigned char *>(e.get());
        std::size_t written_past = 0;
        for (std::size_t i = size; i < sizeof *e; ++i) written_past += bytes[i] != 0xAB;
        EXPECT_EQ(written_past, 0u) << size;
    }
    // A size between two versions is no version's.
    auto e = std::make_unique<ltc_explanation>();
    // One byte past failure_rule's offset matches no layout, and the call gives 0.
    e->size = static_cast<uint32_t>(offsetof(ltc_explanation, failure_rule) + 1);
    EXPECT_EQ(ltc_explain(line.c_str(), 0, e.get()), 0);
}

// ---- Conditions in Korean ----------------------------------------------------

TEST(RuleCatalogue, ConditionsNameTheAnswersThatGuardARule) {
    struct condition_case {
        const char *id;
        const char *condition;
    };
    const condition_case cases[] = {
        {"A.7:range", "A.5 평가구분이 1일 때"},
        {"A.7:blank", "A.5 평가구분이 1이 아닐 때"},
        {"A.0:digits", ""},
        {"A.14.b:blank-refused", "A.5 평가구분이 1일 때, 그리고 A.14.a 응답거부가 1일 때"},
        {"A.13:blank", "A.5 평가구분에 오류가 없을 때, 그리고 A.11 장기요양등급 및 신청이 2, 4 중 어느 것도 아닐 때"},
        {"H.4.a:range", "H.3.a 정맥내 영양 또는 H.3.b 경관영양이 1일 때"},
        {"C.6.score:not-done", "B.1 혼수상태가 0일 때, 그리고 C.6 K-MMSE 실시여부가 0일 때"},
        // An `else if` branch: its own condition, not the negation of the `if`.
        {"I.2.date:not-done", "I.2 새로발생한 욕창-발생 여부가 0일 때"},
    };
    // Each rule's condition text must be exactly as given. An empty text means the rule holds
    // without condition.
    for (const condition_case &c : cases) {
        ltc_rule r{};
        r.size = sizeof r;
        ASSERT_EQ(ltc_rule_find(c.id, &r), 1) << c.id;
        EXPECT_STREQ(r.condition_utf8, c.condition) << c.id;
    }
}

TEST(RuleCatalogue, AcceptsTextsComeFromTheIdiom) {
    struct accepts_case {
        const char *id;
        const char *accepts;
    };
    const accepts_case cases[] = {
        {"A.7:range", "1~7"},
        {"A.7:blank", "공란(space)"},
        {"A.3:date", "YYYYMMDD 형식의 있는 날짜"},
        {"A.0:digits", "숫자 8자리"},
        {"D.1:codes", "0, 1, 2, 3, 4, 8 중 하나"},
        {"H.2.weight:range", "0.1~999.9"},
        {"A.9.sys:digits", "숫자 3자리"},
    };
    // Each rule's accepts text must be exactly as given.
    for (const accepts_case &c : cases) {
        ltc_rule r{};
        r.size = sizeof r;
        ASSERT_EQ(ltc_rule_find(c.id, &r), 1) << c.id;
        EXPECT_STREQ(r.accepts_utf8, c.accepts) << c.id;
    }
    ltc_rule r{};
    r.size = sizeof r;
    // A variant rule for one layout lists only the versions it serves, in the library's order,
    // with its section text.
    ASSERT_EQ(ltc_rule_find("G.2.a:range-090", &r), 1);
    EXPECT_STREQ(r.versions, "090 011");
    EXPECT_STREQ(r.section_utf8, "G.건강상태");
}

} // namespace
