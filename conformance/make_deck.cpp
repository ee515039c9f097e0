// Writes the conformance deck: assessment lines that together reach every
// form version, every stage of a call, every group code and every message
// the library can give, the date and length edges, and varied lines as a
// month of a hospital's assessments looks; and beside it the library's own
// answer for every line.
//
// The lines come from the test fixture's baseline lines: the clinical
// pictures (tests/pictures.h) for the groups, fixed edges for dates and
// lengths, and for the messages a search: every field of every layout is
// written with a list of typical values, on the baseline and on each
// clinical picture, and the first line that gives a message is kept, once
// per message and layout.  Messages that need two answers to disagree are
// then searched from the accepted lines that a single edit gave: a second
// edit on the items the message is about.  What stays unreached is printed.
//
// Dates are valid when local midnight falls between 1970 and 2038, so the
// answers depend on the time zone: the deck is written for Korean standard
// time (TZ=KST-9), which this program sets for itself.
//
// Usage: make_conformance_deck DECK EXPECTED LINES
//   DECK      the lines, CP949, LF line ends
//   EXPECTED  line,result,group,message (UTF-8, CR LF)
//   LINES     line,version,case: what each line is (UTF-8, CR LF)
#include "cp949.h"
#include "fixture.h"
#include "pictures.h"
#include "varied_lines.h"

#include "ltcgrouper.h"
#include "line_layouts.h"
#include "messages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using ltc_test::test_line;

namespace {

// ---- Layouts and fields -------------------------------------------------------

struct field {
    std::string name;
    int position;
    int width;
};

// The fields of a line's layout, the version code first (the library's own walk).
std::vector<field> fields_of(const std::string &line) {
    std::vector<field> out;
    for (int i = 0;; ++i) {
        ltc_field f{};
        f.size = sizeof f;
        const int r = ltc_layout_field(line.c_str(), i, &f);
        if (r != 1) break;
        out.push_back({f.name, f.position, f.width});
    }
    return out;
}

// The layout family of a version code: versions that share a layout share
// the messages they can give.  From the tests' account of the form
// (tests/form_oracle.h): the deck's order follows it.
std::string family_of(const std::string &version) { return ltc_test::form_fact_of(version)->layout; }
// The families, in the order of their first version.
const std::vector<std::string> families = [] {
    std::vector<std::string> out;
    for (const ltc_test::form_fact &f : ltc_test::form_facts)
        if (std::find(out.begin(), out.end(), f.layout) == out.end()) out.emplace_back(f.layout);
    return out;
}();
// Each family's versions, the newer code first.
std::vector<std::string> versions_of(const std::string &family) {
    std::vector<std::string> out;
    for (const ltc_test::form_fact &f : ltc_test::form_facts)
        if (family == f.layout) out.insert(out.begin(), f.version);
    return out;
}

const ltc::line_layout &layout_of(const std::string &version) {
    return ltc::layout_of(version == "U" ? ltc::family::unversioned : ltc::family_of_version(version.c_str()));
}

// ---- Values written into a field ---------------------------------------------

const char *const date_edges[] = {
    "19691231", "19700101", "19700102",  // the start of the range
    "20380118", "20380119", "20380120",  // the end of the range
    "20240231", "20230229", "20240229", "20240431", "20241131",  // days carried into the next month
    "20240132", "20241301", "00000000", "99999999",
    "20150228", "20150301",  // the day before a diagnosis item of F.1 (AIDS) was added to the form, and that day
};

std::string padded(std::string text, int width, char pad = ' ', bool left = false) {
    if (static_cast<int>(text.size()) >= width) return text.substr(0, static_cast<std::size_t>(width));
    const std::string fill(static_cast<std::size_t>(width) - text.size(), pad);
    return left ? fill + text : text + fill;
}

std::vector<std::string> values_for(int width) {
    std::vector<std::string> v;
    v.push_back(std::string(static_cast<std::size_t>(width), ' '));
    for (char c = '0'; c <= '9'; ++c) v.push_back(std::string(static_cast<std::size_t>(width), c));
    v.push_back(std::string(static_cast<std::size_t>(width), 'X'));
    if (width > 40) return v;
    if (width > 1) {
        for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 19, 20, 31, 32, 99, 100, 101, 110, 250, 385, 420, 880,
                      999, 1000, 1001, 9999}) {
            const std::string digits = std::to_string(n);
            if (static_cast<int>(digits.size()) > width) continue;
            v.push_back(padded(digits, width, '0', true));
        }
        v.push_back(padded("1", width));
        v.push_back(padded("1", width, ' ', true));
        v.push_back(padded("X", width));
    }
    if (width >= 2) v.push_back(padded("-1", width));
    if (width >= 3) v.push_back(padded("1.2", width));
    if (width == 8)
        for (const char *d : date_edges) v.push_back(d);
    return v;
}

// ---- Calling the library ----------------------------------------------------------

struct answer {
    int result;
    std::string code;     // 3 bytes
    std::string message;  // CP949
};

answer call(const std::string &line) {
    char code[3] = {0, 0, 0};
    char message[LTC_MESSAGE_SIZE] = {};
    answer a;
    a.result = kx_cf_getcode12(line.c_str(), code, message);
    if (a.result == 1)
        a.code.assign(code, 3);
    else
        a.message = message;
    return a;
}

std::string failed_field(const std::string &line) {
    static ltc_explanation e;
    std::memset(&e, 0, sizeof e);
    e.size = sizeof e;
    ltc_explain(line.c_str(), 0, &e);
    return e.failure.field_name;
}

std::string with(std::string line, const field &f, const std::string &value) {
    line.replace(static_cast<std::size_t>(f.position), static_cast<std::size_t>(f.width), value);
    return line;
}

// ---- The deck -----------------------------------------------------------------------

struct deck_line {
    std::string text;
    std::string version;
    std::string what;
};

class deck {
public:
    void add(const std::string &text, const std::string &version, const std::string &what) {
        lines_.push_back({text, version, what});
    }
    const std::vector<deck_line> &lines() const { return lines_; }

private:
    std::vector<deck_line> lines_;
};

// ---- The message search -------------------------------------------------------------

struct message_table {
    std::map<std::string, int> by_text;  // CP949 text -> id
    int count = ltc::message_count() + 1;  // one past the last id
    message_table() {
        for (int i = 1; i < count; ++i) by_text[ltc::message_cp949(ltc::message_at(i))] = i;
    }
    int id_of(const std::string &cp949) const {
        const auto it = by_text.find(cp949);
        return it == by_text.end() ? 0 : it->second;
    }
};

struct found_line {
    std::string text;
    std::string version;
    std::string what;
};

struct base_state {
    std::string line;
    std::string what;
};

// The first token of a name: "f1a" of "f1a_glucose_at_least_one".
std::string item_of(const std::string &name) { return name.substr(0, name.find('_')); }

class search {
public:
    explicit search(const message_table &table) : table_(table) {}

    // Every single edit of every field on a base line.
    void singles(const std::string &version, const base_state &base, std::vector<base_state> *accepted) {
        for (const field &f : fields_of(base.line)) {
            for (const std::string &value : values_for(f.width)) {
                const std::string line = with(base.line, f, value);
                if (line == base.line) continue;
                const answer a = call(line);
                const std::string what = base.what + ", " + f.name + " \"" + value + "\"";
                if (a.result == 1) {
                    if (a.code == std::string(3, '\0') && no_group_.text.empty()) no_group_ = {line, version, what};
                    if (accepted) accepted->push_back({line, what});
                } else {
                    keep(a, line, version, what);
                }
            }
        }
    }

    // A second edit on the fields of the messages still unreached in the
    // family, from the accepted lines of single edits of those fields.
    void pairs(const std::string &version, const std::vector<base_state> &accepted) {
        const std::set<std::string> items = unreached_items(version);
        for (const base_state &base : accepted) {
            if (!related(items, base.what.substr(base.what.rfind(", ") + 2))) continue;
            for (const field &f : fields_of(base.line)) {
                if (!related(items, f.name)) continue;
                for (const std::string &value : values_for(f.width)) {
                    const std::string line = with(base.line, f, value);
                    if (line == base.line) continue;
                    const answer a = call(line);
                    if (a.result == -1) keep(a, line, version, base.what + ", " + f.name + " \"" + value + "\"");
                }
            }
        }
    }

    // Walks from each rejected single edit of a one-character answer
    // towards an accepted line: the failing item is written again with the
    // first value that moves the failure on (a later assessment blanks the
    // first-assessment items one after the other, a marked item clears its
    // none-of-the-above answer).  Every message met on the way is kept, and
    // the accepted line the walk ends on is a state for the second edits.
    void walks(const std::string &version, const base_state &base, std::vector<base_state> &accepted,
               bool unreached_only) {
        const std::vector<field> fields = fields_of(base.line);
        const std::set<std::string> items = unreached_items(version);
        for (const field &f : fields) {
            if (f.width != 1) continue;
            if (unreached_only && !related(items, f.name)) continue;
            for (const char *value : {" ", "0", "1", "2", "3", "4", "5"}) {
                std::string line = with(base.line, f, value);
                std::string what = base.what + ", " + f.name + " \"" + value + "\"";
                if (line == base.line) continue;
                for (int step = 0; step < 40; ++step) {
                    const answer a = call(line);
                    if (a.result == 1) {
                        accepted.push_back({line, what});
                        break;
                    }
                    keep(a, line, version, what);
                    const std::string failing = failed_field(line);
                    const field *g = nullptr;
                    for (const field &candidate : fields)
                        if (candidate.name == failing) g = &candidate;
                    if (g == nullptr) break;
                    bool moved = false;
                    for (const std::string &v : values_for(g->width)) {
                        const std::string next = with(line, *g, v);
                        if (next == line) continue;
                        const answer b = call(next);
                        const std::string next_what = what + ", " + g->name + " \"" + v + "\"";
                        if (b.result == -1) keep(b, next, version, next_what);
                        if (b.result == 1 || failed_field(next) != failing) {
                            line = next;
                            what = next_what;
                            moved = true;
                            break;
                        }
                    }
                    if (!moved) break;
                }
            }
        }
    }

    const std::map<std::pair<int, std::string>, found_line> &found() const { return found_; }
    const found_line &no_group() const { return no_group_; }

private:
    // The items ("f1a", "k1") of the messages not yet reached on the version's layout.
    std::set<std::string> unreached_items(const std::string &version) const {
        std::set<std::string> items;
        for (int id = 1; id < table_.count; ++id)
            if (!found_.count({id, family_of(version)}))
                items.insert(item_of(ltc::message_name(ltc::message_at(id))));
        return items;
    }
    static bool related(const std::set<std::string> &items, const std::string &field_name) {
        const std::string item = item_of(field_name);
        for (const std::string &i : items)
            if (item.rfind(i, 0) == 0 || i.rfind(item, 0) == 0) return true;
        return false;
    }

    void keep(const answer &a, const std::string &line, const std::string &version, const std::string &what) {
        const int id = table_.id_of(a.message);
        if (id == 0) {
            std::fprintf(stderr, "make_conformance_deck: a message not in the catalogue, from %s\n", what.c_str());
            std::exit(1);
        }
        found_.emplace(std::make_pair(id, family_of(version)), found_line{line, version, what});
    }

    const message_table &table_;
    std::map<std::pair<int, std::string>, found_line> found_;
    found_line no_group_;
};

// ---- Output -------------------------------------------------------------------------------

std::string csv_field(const std::string &text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

void write_or_die(const char *path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_conformance_deck: cannot write %s\n", path);
        std::exit(2);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_conformance_deck DECK EXPECTED LINES\n");
        return 2;
    }
    setenv("TZ", "KST-9", 1);
    tzset();

    deck d;
    const std::vector<ltc_test::picture> &pictures = ltc_test::clinical_pictures();

    // Every version: the baseline, the clinical pictures, the length edges
    // and the date edges.
    for (const char *v : ltc_test::all_versions) {
        const std::string version = v;
        d.add(ltc_test::baseline(version).str(), version, "baseline");
        for (const ltc_test::picture &p : pictures) {
            test_line l = ltc_test::plain_form(version);
            try {
                p.apply(l);
            } catch (const std::invalid_argument &) {
                continue;  // the layout does not carry an item of the picture
            }
            d.add(l.str(), version, "clinical picture: " + p.what);
        }

        const ltc::line_layout &layout = layout_of(version);
        const std::string full = ltc_test::baseline(version).str();
        const std::size_t shortest = layout.min_length;
        d.add(full.substr(0, shortest), version, "shortest accepted length (" + std::to_string(shortest) + " bytes)");
        d.add(full.substr(0, shortest - 1), version, "one byte short (" + std::to_string(shortest - 1) + " bytes)");
        if (!layout.exact_length) {
            d.add(padded(full, LTC_MAX_LINE), version, "blanks up to 600 bytes");
            d.add(padded(full, LTC_MAX_LINE) + "XYZ", version, "letters after the 600th byte");
            d.add(padded(full, LTC_MAX_LINE - 1) + "X", version, "a letter at the 600th byte");
        } else {
            d.add(full + " ", version, "one blank more than the length");
            d.add(full + "X", version, "one letter more than the length");
        }
        for (const char *date_field : {"a3_admission_date", "a6_written_date"})
            for (const char *date : date_edges) {
                test_line l = ltc_test::baseline(version);
                l.set(date_field, date);
                d.add(l.str(), version, std::string("date edge: ") + date_field + " " + date);
            }
    }

    // Every message, once per layout family that can give it.
    const message_table table;
    search s(table);
    for (const std::string &family : families) {
        for (const std::string &version : versions_of(family)) {
            std::vector<base_state> accepted;
            s.singles(version, {ltc_test::baseline(version).str(), "baseline"}, &accepted);
            for (const ltc_test::picture &p : pictures) {
                test_line l = ltc_test::plain_form(version);
                try {
                    p.apply(l);
                } catch (const std::invalid_argument &) {
                    continue;
                }
                s.singles(version, {l.str(), p.what}, nullptr);
            }
            s.walks(version, {ltc_test::baseline(version).str(), "baseline"}, accepted, false);
            s.pairs(version, accepted);
        }
    }
    std::vector<std::string> unreached;
    for (int id = 1; id < table.count; ++id) {
        bool any = false;
        for (const std::string &family : families) {
            const auto it = s.found().find({id, family});
            if (it == s.found().end()) continue;
            any = true;
            d.add(it->second.text, it->second.version,
                  std::string("message ") + ltc::message_name(ltc::message_at(id)) + ": " + it->second.what);
        }
        if (!any) unreached.push_back(ltc::message_name(ltc::message_at(id)));
    }
    if (!s.no_group().text.empty()) d.add(s.no_group().text, s.no_group().version, "no group applies: " + s.no_group().what);

    // Lines as they come: a blank line; names holding bytes that are not
    // CP949 text (a program that decodes the file and encodes it again
    // changes them); and varied lines of every version.
    d.add("", "", "a blank line");
    for (const char *version : {"013", "091", "010", "U"}) {
        const char *const names[] = {"\x80\x80\x80\x80", "\xff\xfe\xfd", "\xb1\xe8 \xb0", "\xc9\xa1\xfe\xfe"};
        for (const char *name : names) {
            test_line l = ltc_test::baseline(version);
            l.set("a1_patient_name", name);
            d.add(l.str(), version, "a patient name with bytes that are not CP949 text");
        }
    }
    ltc_bench::varied_lines varied;
    std::string line;
    for (int i = 0; i < 400; ++i) {
        varied.next(line);
        std::string version;
        for (const char *v : ltc_test::all_versions)
            if (line.compare(0, 3, v) == 0) version = v;
        d.add(line, version, "varied line");
    }

    std::string deck_bytes, expected = "line,result,group,message\r\n", cases = "line,version,case\r\n";
    int n = 0;
    for (const deck_line &l : d.lines()) {
        ++n;
        if (l.text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
            std::fprintf(stderr, "make_conformance_deck: line %d holds a line end\n", n);
            return 1;
        }
        deck_bytes += l.text + "\n";
        const answer a = call(l.text);
        std::string group;
        if (a.result == 1) group = a.code.substr(0, a.code.find('\0'));
        expected += std::to_string(n) + "," + std::to_string(a.result) + "," + csv_field(group) + "," +
                    csv_field(ltc_test::utf8_from_cp949(a.message)) + "\r\n";
        cases += std::to_string(n) + "," + csv_field(l.version) + "," + csv_field(l.what) + "\r\n";
    }
    write_or_die(argv[1], deck_bytes);
    write_or_die(argv[2], expected);
    write_or_die(argv[3], cases);

    std::printf("%d lines; %zu messages not reached:\n", n, unreached.size());
    for (const std::string &name : unreached) std::printf("  %s\n", name.c_str());
    return 0;
}
