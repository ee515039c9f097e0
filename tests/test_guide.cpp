// What the documents say about the library's interface is what the build
// has.  A person declares the structs and functions in another language from
// the guides and the example declarations, so:
//   - every struct size they state is the compiler's (and the size of an
//     earlier version of a struct, which the library still accepts, is where
//     that version ended); a size stated any other way is refused, so that
//     no number goes stale unnoticed;
//   - their lists of the exported functions are the build's list
//     (cmake/public_functions.cmake, read from the public headers), the
//     developer guide declares every function, and the C# and Delphi
//     declarations declare every one-line function;
//   - the files they say the Windows zip holds are the files that
//     scripts/check_release.sh holds the zip to, and the folders of the
//     source tree are the ones README.md lists.
#include "ltcgrouper.h"
#include "ltcgrouper_batch.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string source_dir = LTC_SOURCE_DIR;

std::string read_text(const std::string &relative) {
    std::ifstream in(source_dir + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t number_of(std::string digits) {
    std::erase(digits, ',');
    return std::stoul(digits);
}

// The documents a person reads to call the library from their own program.
const std::vector<std::string> documents = {
    "README.md",
    "docs/ko/README.md",
    "docs/ko/developers.md",
    "docs/ko/ltcgroup.md",
    "docs/ko/windows-readme.txt",
    "python/README.md",
    "examples/harness/c/ltc_harness.c",
    "examples/harness/csharp/Ltcgrouper.cs",
    "examples/harness/csharp/Harness.cs",
    "examples/harness/delphi/ltcgrouper.pas",
    "examples/harness/delphi/ltc_harness.dpr",
};

// ---- Struct sizes -------------------------------------------------------------

struct struct_size {
    std::size_t size;
    bool has_pointers;  // its size differs between 32- and 64-bit programs
};

const std::map<std::string, struct_size> &public_structs() {
    static const std::map<std::string, struct_size> sizes = {
        {"ltc_explanation", {sizeof(ltc_explanation), false}},
        {"ltc_field", {sizeof(ltc_field), false}},
        {"ltc_finding", {sizeof(ltc_finding), false}},
        {"ltc_form_version_info", {sizeof(ltc_form_version_info), false}},
        {"ltc_rule", {sizeof(ltc_rule), false}},
        {"ltc_rule_item", {sizeof(struct ltc_rule_item), false}},
        {"ltc_batch_options", {sizeof(ltc_batch_options), false}},
        {"ltc_batch_info", {sizeof(ltc_batch_info), false}},
        {"ltc_batch_finding", {sizeof(ltc_batch_finding), true}},
        {"ltc_batch_row", {sizeof(ltc_batch_row), true}},
        {"ltc_batch_block", {sizeof(ltc_batch_block), true}},
    };
    return sizes;
}

// Where each earlier version of a struct ended: the first member appended
// after it.  A struct that grows by a group of members at its end adds its
// first member here.
const std::map<std::string, std::size_t> &earlier_versions() {
    static const std::map<std::string, std::size_t> ends = {
        {"ltc_explanation, failure_label_utf8", offsetof(ltc_explanation, failure_label_utf8)},
        {"ltc_explanation, failure_rule", offsetof(ltc_explanation, failure_rule)},
        {"ltc_field, label_utf8", offsetof(ltc_field, label_utf8)},
        {"ltc_batch_info, memory_in_use", offsetof(ltc_batch_info, memory_in_use)},
        {"ltc_batch_options, row_contents", offsetof(ltc_batch_options, row_contents)},
        {"ltc_batch_row, line_cp949", offsetof(ltc_batch_row, line_cp949)},
        {"ltc_batch_finding, hint_utf8", offsetof(ltc_batch_finding, hint_utf8)},
    };
    return ends;
}

// A statement the test checks: "`sizeof(ltc_x)` = 12,345" or
// "`offsetof(ltc_x, member)` = 12,345".
struct statement {
    std::string what;  // "ltc_x" or "ltc_x, member"
    bool is_offset;
    std::size_t value;
    std::size_t begin, end;  // its bytes in the text
};

std::vector<statement> statements_of(const std::string &text) {
    static const std::regex pattern(
        "`(sizeof|offsetof)\\((?:struct )?(ltc_[a-z0-9_]+(?:, [a-z0-9_]+)?)\\)` = ([0-9][0-9,]*[0-9]|[0-9])");
    std::vector<statement> out;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), pattern); m != std::sregex_iterator(); ++m)
        out.push_back({(*m)[2], (*m)[1] == "offsetof", number_of((*m)[3]), static_cast<std::size_t>(m->position()),
                       static_cast<std::size_t>(m->position() + m->length())});
    return out;
}

TEST(Guide, EveryStatedStructSizeIsTheCompilers) {
    for (const std::string &file : documents) {
        const std::string text = read_text(file);
        ASSERT_FALSE(text.empty()) << file;
        for (const statement &s : statements_of(text)) {
            if (s.is_offset) {
                const auto known = earlier_versions().find(s.what);
                ASSERT_NE(known, earlier_versions().end())
                    << file << " states offsetof(" << s.what << "), which is not where an earlier version ended";
                const auto of = public_structs().find(s.what.substr(0, s.what.find(',')));
                if (of != public_structs().end() && of->second.has_pointers && sizeof(void *) != 8) continue;
                EXPECT_EQ(s.value, known->second) << file << ": offsetof(" << s.what << ")";
                continue;
            }
            const auto known = public_structs().find(s.what);
            ASSERT_NE(known, public_structs().end()) << file << " states the size of " << s.what
                                                     << ", not a public struct";
            if (known->second.has_pointers && sizeof(void *) != 8) continue;  // stated for 64-bit programs
            EXPECT_EQ(s.value, known->second.size) << file << ": sizeof(" << s.what << ")";
        }
    }
}

TEST(Guide, TheDeveloperGuideGivesEveryStructsSize) {
    const std::string text = read_text("docs/ko/developers.md");
    std::set<std::string> stated, versions;
    for (const statement &s : statements_of(text)) (s.is_offset ? versions : stated).insert(s.what);
    for (const auto &[name, size] : public_structs()) EXPECT_EQ(stated.count(name), 1u) << "no size of " << name;
    for (const auto &[end, offset] : earlier_versions())
        EXPECT_EQ(versions.count(end), 1u) << "no size of the version of " << end;
    // README.md states those of the one-line calls' structs.
    const std::string readme = read_text("README.md");
    std::set<std::string> in_readme;
    for (const statement &s : statements_of(readme)) in_readme.insert(s.what);
    for (const char *name : {"ltc_explanation", "ltc_field", "ltc_finding"})
        EXPECT_EQ(in_readme.count(name), 1u) << "README.md gives no size of " << name;
}

// A size, current or of an earlier version, written any other way ("36,128
// bytes", "34424"): it would not be checked when the struct grows.
TEST(Guide, NoStructSizeIsWrittenUnchecked) {
    std::map<std::size_t, std::string> known;
    for (const auto &[name, size] : public_structs()) known.emplace(size.size, "sizeof(" + name + ")");
    for (const auto &[end, offset] : earlier_versions()) known.emplace(offset, "offsetof(" + end + ")");
    static const std::regex number("(^|[^A-Za-z0-9_.,])([0-9]{1,3}(?:,[0-9]{3})+|[0-9]+)(?![0-9A-Za-z_])");
    static const std::regex unit("^ ?(바이트|bytes?\\b|B\\b)");
    for (const std::string &file : documents) {
        const std::string text = read_text(file);
        const std::vector<statement> checked = statements_of(text);
        for (auto m = std::sregex_iterator(text.begin(), text.end(), number); m != std::sregex_iterator(); ++m) {
            const std::size_t at = static_cast<std::size_t>(m->position(2));
            bool in_statement = false;
            for (const statement &s : checked) in_statement = in_statement || (at >= s.begin && at < s.end);
            if (in_statement) continue;
            const std::size_t value = number_of((*m)[2]);
            const auto hit = known.find(value);
            if (hit == known.end()) continue;
            const std::string after = text.substr(at + (*m)[2].length(), 12);
            if (value < 1000 && !std::regex_search(after, unit)) continue;
            const std::size_t line = static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n')) + 1;
            ADD_FAILURE() << file << ":" << line << ": " << (*m)[2] << " is " << hit->second
                          << "; write it as `" << hit->second << "` = " << (*m)[2]
                          << " (a test holds that to the build) or leave the number out";
        }
    }
}

// ---- Exported functions -------------------------------------------------------

std::set<std::string> exported_functions() {
    std::set<std::string> names;
    std::istringstream in(LTC_PUBLIC_FUNCTIONS);
    for (std::string name; in >> name;) names.insert(name);
    return names;
}

// The one-line functions: all but the batch functions.
std::set<std::string> one_line_functions() {
    std::set<std::string> names;
    for (const std::string &name : exported_functions())
        if (!name.starts_with("ltc_batch_")) names.insert(name);
    return names;
}

std::set<std::string> names_in(const std::string &text, const std::set<std::string> &among) {
    static const std::regex word("[a-z][a-z0-9_]*");
    std::set<std::string> found;
    for (auto m = std::sregex_iterator(text.begin(), text.end(), word); m != std::sregex_iterator(); ++m)
        if (among.count(m->str()) != 0) found.insert(m->str());
    return found;
}

// The lists between "<!-- exported functions -->" and "<!-- end of list -->".
std::vector<std::string> marked_lists(const std::string &text) {
    std::vector<std::string> lists;
    for (std::size_t at = text.find("<!-- exported functions -->"); at != std::string::npos;
         at = text.find("<!-- exported functions -->", at + 1)) {
        const std::size_t end = text.find("<!-- end of list -->", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a list of the exported functions without its end";
            break;
        }
        lists.push_back(text.substr(at, end - at));
    }
    return lists;
}

TEST(Guide, ListsOfTheExportedFunctionsAreTheBuilds) {
    const std::set<std::string> exports = exported_functions();
    ASSERT_GT(exports.size(), 20u);
    ASSERT_EQ(exports.count("kx_cf_getcode12"), 1u);
    for (const char *file : {"README.md", "docs/ko/developers.md"}) {
        const std::string text = read_text(file);
        const std::vector<std::string> lists = marked_lists(text);
        EXPECT_FALSE(lists.empty()) << file << " has no list of the exported functions";
        for (const std::string &list : lists) EXPECT_EQ(names_in(list, exports), exports) << file;
        // Anywhere else, a paragraph about what is exported that names
        // several functions names them all, or is one of the lists above.
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find("\n\n", start);
            if (end == std::string::npos) end = text.size();
            const std::string paragraph = text.substr(start, end - start);
            start = end + 2;
            if (paragraph.find("<!-- exported functions -->") != std::string::npos) continue;
            const bool about_exports = paragraph.find("export") != std::string::npos ||
                                       paragraph.find("Export") != std::string::npos ||
                                       paragraph.find("내보내") != std::string::npos;
            const std::set<std::string> named = names_in(paragraph, exports);
            if (about_exports && named.size() >= 4 && named != exports)
                ADD_FAILURE() << file << ": a list of exported functions that is not the whole list:\n" << paragraph;
        }
    }
}

TEST(Guide, TheDeveloperGuideDeclaresEveryFunction) {
    const std::string text = read_text("docs/ko/developers.md");
    std::string code;
    static const std::regex block("```c\n([\\s\\S]*?)```");
    for (auto m = std::sregex_iterator(text.begin(), text.end(), block); m != std::sregex_iterator(); ++m)
        code += (*m)[1].str();
    for (const std::string &name : exported_functions()) {
        const std::regex declaration("(^|[^a-z0-9_])" + name + "\\(");
        EXPECT_TRUE(std::regex_search(code, declaration))
            << "docs/ko/developers.md declares no " << name << "( in a C block";
    }
}

TEST(Guide, TheCSharpAndDelphiDeclarationsDeclareEveryOneLineFunction) {
    const std::set<std::string> wanted = one_line_functions();
    const std::set<std::string> exports = exported_functions();

    // C#: each in Dll32 (stdcall) and in Dll64.
    const std::string cs = read_text("examples/harness/csharp/Ltcgrouper.cs");
    std::map<std::string, int> cs_declared;
    static const std::regex cs_extern("static extern [^(;]*?\\b([a-z][a-z0-9_]*)\\(");
    for (auto m = std::sregex_iterator(cs.begin(), cs.end(), cs_extern); m != std::sregex_iterator(); ++m)
        ++cs_declared[(*m)[1]];
    for (const std::string &name : wanted) EXPECT_EQ(cs_declared[name], 2) << "Ltcgrouper.cs: " << name;
    for (const auto &[name, count] : cs_declared)
        EXPECT_EQ(exports.count(name), 1u) << "Ltcgrouper.cs declares " << name << ", which the library lacks";

    // Delphi: each function or procedure that ends in `external LtcLibrary`.
    const std::string pas = read_text("examples/harness/delphi/ltcgrouper.pas");
    std::set<std::string> pas_declared;
    static const std::regex pas_head("(?:function|procedure) ([A-Za-z][A-Za-z0-9_]*)");
    for (std::size_t at = pas.find("external LtcLibrary"); at != std::string::npos;
         at = pas.find("external LtcLibrary", at + 1)) {
        const std::size_t function = pas.rfind("function ", at), procedure = pas.rfind("procedure ", at);
        const std::size_t head = function == std::string::npos    ? procedure
                                 : procedure == std::string::npos ? function
                                                                  : std::max(function, procedure);
        ASSERT_NE(head, std::string::npos);
        std::smatch m;
        const std::string from = pas.substr(head, at - head);
        ASSERT_TRUE(std::regex_search(from, m, pas_head)) << "ltcgrouper.pas: " << from;
        pas_declared.insert(m[1]);
    }
    for (const std::string &name : wanted) EXPECT_EQ(pas_declared.count(name), 1u) << "ltcgrouper.pas: " << name;
    for (const std::string &name : pas_declared)
        EXPECT_EQ(exports.count(name), 1u) << "ltcgrouper.pas declares " << name << ", which the library lacks";
}

// ---- Files --------------------------------------------------------------------

// The zip's files as scripts/check_release.sh requires them: `always` and
// the `pieces` a checkout may not build yet.
std::set<std::string> zip_files() {
    const std::string script = read_text("scripts/check_release.sh");
    std::set<std::string> files;
    for (const char *array : {"always", "pieces"}) {
        const std::regex assignment(std::string("\n") + array + "=\\(([^)]*)\\)");
        std::smatch m;
        EXPECT_TRUE(std::regex_search(script, m, assignment)) << "check_release.sh has no " << array << "=(...)";
        std::istringstream in(m[1].str());
        for (std::string name; in >> name;) files.insert(name);
    }
    return files;
}

// Does `name` (a file, or a folder ending in '/') name a file of the zip,
// and is `file` named by one of `names`?
bool names_a_file(const std::string &name, const std::set<std::string> &files) {
    for (const std::string &f : files)
        if (f == name || (name.ends_with("/") && f.starts_with(name))) return true;
    return false;
}

bool is_named(const std::string &file, const std::set<std::string> &names) {
    for (const std::string &n : names)
        if (n == file || (n.ends_with("/") && file.starts_with(n))) return true;
    return false;
}

std::string with_slashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

TEST(Guide, TheReadmesTableOfTheZipIsTheZip) {
    const std::set<std::string> files = zip_files();
    ASSERT_GT(files.size(), 20u);
    const std::string text = read_text("README.md");
    const std::size_t at = text.find("In the Windows zip:");
    ASSERT_NE(at, std::string::npos);
    // The table's rows: the lines that start with '|' after the heading line.
    std::istringstream table(text.substr(at));
    std::set<std::string> named;
    std::string line;
    std::getline(table, line);
    bool in_table = false;
    static const std::regex code("`([^`]+)`");
    while (std::getline(table, line)) {
        if (!line.starts_with("|")) {
            if (in_table) break;
            continue;
        }
        in_table = true;
        if (line.starts_with("|---") || line.starts_with("| file")) continue;
        const std::string first = line.substr(0, line.find('|', 1));
        for (auto m = std::sregex_iterator(first.begin(), first.end(), code); m != std::sregex_iterator(); ++m)
            named.insert(m->str(1));
    }
    ASSERT_FALSE(named.empty()) << "no table after \"In the Windows zip:\"";
    for (const std::string &n : named) EXPECT_TRUE(names_a_file(n, files)) << "README.md's zip table names " << n;
    for (const std::string &f : files) EXPECT_TRUE(is_named(f, named)) << "README.md's zip table lacks " << f;
}

// 읽어보기.txt (docs/ko/windows-readme.txt) names the zip's files in its
// first column; the example programs' files under examples\.
TEST(Guide, TheZipsReadmeNamesEveryFile) {
    const std::set<std::string> files = zip_files();
    const std::string text = read_text("docs/ko/windows-readme.txt");
    const std::size_t begin = text.find("누가 어떤 파일을 쓰나요");
    const std::size_t end = text.find("바로 해 보기");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::istringstream section(text.substr(begin, end - begin));
    static const std::regex entry("^  ([^ ].*?)(?:  |$)");
    static const std::regex sub_entry("^ {20,}([A-Za-z0-9_]+(?:\\\\[A-Za-z0-9_.]+)?\\.[a-z]+)  ");
    std::set<std::string> named = {"읽어보기.txt"};
    std::string line;
    while (std::getline(section, line)) {
        std::smatch m;
        if (std::regex_search(line, m, entry)) {
            std::istringstream names(m[1].str());
            for (std::string name; std::getline(names, name, ',');) {
                name.erase(0, name.find_first_not_of(' '));
                named.insert(with_slashes(name));
            }
        } else if (std::regex_search(line, m, sub_entry)) {
            named.insert("examples/" + with_slashes(m[1].str()));
        }
    }
    for (const std::string &n : named) {
        if (n != "읽어보기.txt") {
            EXPECT_TRUE(names_a_file(n, files)) << "읽어보기.txt names " << n;
        }
    }
    for (const std::string &f : files) EXPECT_TRUE(is_named(f, named)) << "읽어보기.txt lacks " << f;
    std::set<std::string> examples;
    for (const std::string &n : named)
        if (n.starts_with("examples/") && !n.ends_with("/")) examples.insert(n);
    for (const std::string &f : files) {
        if (f.starts_with("examples/") && !f.starts_with("examples/csharp/")) {
            EXPECT_EQ(examples.count(f), 1u) << "읽어보기.txt lists no " << f << " under examples\\";
        }
    }
}

// The developer guide names each example file of the zip, and any file of
// the zip it names by its path (examples\..., docs\..., conformance\...) is
// there.
TEST(Guide, TheDeveloperGuideNamesTheZipsExamples) {
    const std::set<std::string> files = zip_files();
    for (const char *file : {"docs/ko/developers.md", "docs/ko/windows-readme.txt"}) {
        const std::string text = read_text(file);
        static const std::regex path("\\b((?:examples|docs|conformance)\\\\[A-Za-z0-9_.\\\\]*)");
        std::set<std::string> named;
        for (auto m = std::sregex_iterator(text.begin(), text.end(), path); m != std::sregex_iterator(); ++m) {
            std::string p = with_slashes(m->str(1));
            while (p.ends_with(".")) p.pop_back();  // the end of a sentence
            named.insert(p);
            EXPECT_TRUE(names_a_file(p, files)) << file << " names " << m->str(1) << ", which the zip lacks";
        }
        if (std::string(file) != "docs/ko/developers.md") continue;
        for (const std::string &f : files) {
            if (f.starts_with("examples/")) {
                EXPECT_EQ(named.count(f), 1u) << file << " does not name " << f;
            }
        }
    }
}

// README.md's table of the source tree: every folder, each once.
TEST(Guide, TheReadmesSourceLayoutIsTheTree) {
    const std::string text = read_text("README.md");
    const std::size_t at = text.find("## Source layout");
    ASSERT_NE(at, std::string::npos);
    std::istringstream table(text.substr(at));
    std::map<std::string, int> rows;
    std::string line;
    static const std::regex row("^\\| `([a-z0-9_]+)/`");
    while (std::getline(table, line)) {
        if (line.starts_with("## ") && !line.starts_with("## Source layout")) break;
        std::smatch m;
        if (std::regex_search(line, m, row)) ++rows[m[1]];
    }
    // The folders of the tree; not those git ignores at the top ("/build/",
    // "/dist/"), which builds and releases leave behind.
    std::vector<std::string> ignored;
    std::istringstream gitignore(read_text(".gitignore"));
    while (std::getline(gitignore, line))
        if (line.size() > 2 && line.front() == '/' && line.back() == '/') ignored.push_back(line.substr(1, line.size() - 2));
    std::set<std::string> folders;
    for (const auto &entry : std::filesystem::directory_iterator(source_dir)) {
        const std::string name = entry.path().filename().string();
        const bool is_ignored = std::any_of(ignored.begin(), ignored.end(), [&](const std::string &pattern) {
            return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
        });
        if (entry.is_directory() && !name.starts_with(".") && !is_ignored) folders.insert(name);
    }
    for (const std::string &f : folders) EXPECT_EQ(rows[f], 1) << "README.md's source layout and " << f << "/";
    for (const auto &[name, count] : rows) EXPECT_EQ(folders.count(name), 1u) << "README.md lists " << name << "/";
}

} // namespace
