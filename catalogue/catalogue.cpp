// The rule catalogue: every check of the library with its id, kind, items,
// versions, condition, what it accepts and its message, made from the code
// that runs the checks.
//
// Intake's checks come from the parser's tables and the batches' input
// checks.  The rules of the form come from running the section units in the
// validator's recording mode, once per form version: every rule that a run
// reaches tells what it is, and every condition on an earlier answer
// (is(), is_not(), ...) asks the recorder what to return.  A run with every
// condition true reaches the rules of each `if`; turning one condition false
// at a time shows which conditions guard which rule (a rule that disappears
// when condition c is false is guarded by c), and reaches the rules of each
// `else`, which are explored the same way in turn.
#include "ltcgrouper.h"

#include "catalogue.h"

#include "form_versions.h"
#include "framework.h"
#include "input_text.h"
#include "labels.h"
#include "line_layouts.h"
#include "messages_intake.h"
#include "parser.h"
#include "rule_catalogue.h"
#include "result_parts.h"
#include "text_convert.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>

namespace ltc {

namespace {

// ---- Texts ----------------------------------------------------------------

std::string listed(const char *answers) {
    std::string out;
    for (; *answers != '\0'; ++answers) {
        if (!out.empty()) out += ", ";
        out += *answers;
    }
    return out;
}

std::string condition_text(condition_kind kind, field_id item, field_id second, const char *answers) {
    const std::string label = field_label_utf8(item);
    const std::string subject = label + subject_particle(label);
    const std::string answer = listed(answers);
    switch (kind) {
    case condition_kind::is: return subject + " " + answer + "일 때";
    case condition_kind::is_not: return subject + " " + answer + subject_particle(answer) + " 아닐 때";
    case condition_kind::is_one_of: return subject + " " + answer + " 중 하나일 때";
    case condition_kind::is_none_of: return subject + " " + answer + " 중 어느 것도 아닐 때";
    case condition_kind::is_either: {
        const std::string other = field_label_utf8(second);
        return label + " 또는 " + other + subject_particle(other) + " " + answer + "일 때";
    }
    case condition_kind::known: return label + "에 오류가 없을 때";
    }
    return {};
}

// The form's section as a message names it: "A.일반적사항" of
// "오류-[A.일반적사항][7...]".
std::string section_of(const char *message) {
    const char *open = std::strchr(message, '[');
    if (open == nullptr) return {};
    const char *close = std::strchr(open, ']');
    if (close == nullptr) return {};
    return std::string(open + 1, close);
}

std::string cp949_of(const std::string &utf8) {
    std::string out(utf8.size() * 2 + 1, '\0');
    const std::int64_t n = utf8_to_cp949(utf8, out.data(), out.size(), nullptr);
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

// ---- Recording the rules of the form --------------------------------------

struct recorded_rule {
    std::string id;
    version_set versions = 0;
    msg_id message = msg::none;
    std::string accepts;
    std::vector<field_id> items;
    // The conditions that guard the rule: each path to it is a list of
    // conditions that all hold; the rule is checked when one path holds.
    std::vector<std::vector<int>> paths;
};

using site_key = std::tuple<std::string_view, std::uint_least32_t, std::uint_least32_t>;

class exploring_recorder final : public rule_recorder {
public:
    // What the runs found, over all versions.
    std::vector<recorded_rule> rules;
    std::unordered_map<std::string_view, std::size_t> rule_index;
    std::vector<std::string> condition_texts;
    std::vector<condition_ref> conditions;

    // The current run.
    version_set version = 0;
    const std::set<int> *forced_false = nullptr;
    std::vector<std::size_t> reached;  // rule numbers, in the order met
    std::vector<int> held;             // conditions that held, in the order met

    void rule(const char *id, version_set, msg_id message, std::string accepts, std::vector<field_id> items) override {
        auto [at, added] = rule_index.try_emplace(std::string_view(id), rules.size());
        if (added) {
            recorded_rule r;
            r.id = id;
            r.message = message;
            r.accepts = std::move(accepts);
            r.items = std::move(items);
            rules.push_back(std::move(r));
        }
        rules[at->second].versions |= version;
        reached.push_back(at->second);
    }

    bool condition(const call_site &where, condition_kind kind, field_id item, field_id second,
                   const char *answers) override {
        const site_key key{where.file_name(), where.line(), where.column()};
        auto [at, added] = sites_.try_emplace(key, static_cast<int>(condition_texts.size()));
        if (added) {
            condition_texts.push_back(condition_text(kind, item, second, answers));
            conditions.push_back(condition_ref{kind, item, second, answers});
        }
        const int c = at->second;
        if (forced_false->count(c) != 0) return false;
        held.push_back(c);
        return true;
    }

private:
    std::map<site_key, int> sites_;
};

// One run of every section unit for one version, with the conditions of
// `forced_false` false and every other true.
void run_once(exploring_recorder &recorder, version_set version, const std::set<int> &forced_false) {
    assessment_record record{};
    recorder.version = version;
    recorder.forced_false = &forced_false;
    recorder.reached.clear();
    recorder.held.clear();
    recording_validator v(record, recorder, version);
    check_sections_a_to_c(v);
    check_sections_d_to_f(v);
    check_sections_g_and_h(v);
    check_sections_i_to_k(v);
}

// Puts the rules of one run into the running order of all: rules not yet
// placed go right before the placed rule that the run meets after them (an
// `else` branch's rules before what follows the `if`), or after the last
// placed rule the run met when none follows.
void merge_order(std::vector<std::size_t> &order, const std::vector<std::size_t> &run) {
    const auto place_of_rule = [&](std::size_t r) { return std::find(order.begin(), order.end(), r); };
    std::size_t after = 0;  // where new rules go when no placed rule follows them
    for (std::size_t i = 0; i < run.size();) {
        const auto at = place_of_rule(run[i]);
        if (at != order.end()) {
            after = static_cast<std::size_t>(at - order.begin()) + 1;
            ++i;
            continue;
        }
        std::size_t end = i;  // the new rules run[i .. end)
        while (end < run.size() && place_of_rule(run[end]) == order.end()) ++end;
        std::size_t where = after;
        if (end < run.size()) where = static_cast<std::size_t>(place_of_rule(run[end]) - order.begin());
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(where), run.begin() + static_cast<std::ptrdiff_t>(i),
                     run.begin() + static_cast<std::ptrdiff_t>(end));
        after = where + (end - i);
        i = end;
    }
}

void explore_version(exploring_recorder &recorder, version_set version, std::vector<std::size_t> &order) {
    std::set<std::size_t> seen;
    std::deque<std::set<int>> pending{std::set<int>{}};
    while (!pending.empty()) {
        const std::set<int> forced = std::move(pending.front());
        pending.pop_front();
        run_once(recorder, version, forced);
        const std::vector<std::size_t> base = recorder.reached;
        std::vector<int> held = recorder.held;
        merge_order(order, base);
        seen.insert(base.begin(), base.end());

        std::map<std::size_t, std::vector<int>> guards;
        for (std::size_t r : base) guards[r];
        std::set<int> tried;
        for (int c : held) {
            if (!tried.insert(c).second) continue;
            std::set<int> with_c = forced;
            with_c.insert(c);
            run_once(recorder, version, with_c);
            const std::set<std::size_t> still(recorder.reached.begin(), recorder.reached.end());
            for (std::size_t r : base)
                if (still.count(r) == 0) guards[r].push_back(c);
            bool found_new = false;
            for (std::size_t r : recorder.reached) found_new |= seen.insert(r).second;
            if (found_new) pending.push_back(std::move(with_c));
        }
        for (auto &[r, path] : guards) {
            auto &paths = recorder.rules[r].paths;
            if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
        }
    }
}

std::string condition_of(const recorded_rule &r, const std::vector<std::string> &texts) {
    std::string out;
    for (const auto &path : r.paths) {
        if (path.empty()) return {};  // checked whatever the answers
        std::string one;
        for (int c : path) {
            if (!one.empty()) one += ", 그리고 ";
            one += texts[static_cast<std::size_t>(c)];
        }
        if (!out.empty()) out += ", 또는 ";
        out += one;
    }
    return out;
}

// ---- The catalogue --------------------------------------------------------

std::string versions_text(version_set versions) {
    std::string out;
    for (const form_version_row &row : form_versions) {
        if ((versions & row.bit) == 0) continue;
        if (!out.empty()) out += ' ';
        out += row.label;
    }
    return out;
}

// The versions whose layout carries a field.
version_set versions_carrying(field_id id) {
    version_set out = 0;
    for (const form_version_row &row : form_versions)
        if (place_of(row.layout, id).position >= 0) out |= row.bit;
    return out;
}

constexpr version_set every_version = [] {
    version_set all = 0;
    for (const form_version_row &row : form_versions) all |= row.bit;
    return all;
}();

// Range rules that no line can make fail: intake takes only digits in
// their fields, and every value that many digits can write lies in the
// range.  (The agreement test holds this list to the rules: every other
// rule is made to fail by one of its lines, and none of these is.)
constexpr const char *ranges_held_by_intake[] = {
    "C.6.score:range",      "C.7.b-1:range",        "C.7.d-1:range",        "F.1.a.fbs:range",
    "F.1.a.pp2:range",      "G.1.a.1:range",        "I.1.a.pressure:range", "I.1.a.stasis:range",
    "I.1.b.pressure:range", "I.1.b.stasis:range",   "I.1.c.pressure:range", "I.1.c.stasis:range",
    "I.1.d.pressure:range", "I.1.d.stasis:range",   "K.1.e.1:range",        "K.1.e.2:range",
};

std::string held_by_intake_note(const rule_entry &e) {
    int width = 0;
    for (const form_version_row &row : form_versions)
        if ((e.versions & row.bit) != 0 && width == 0) width = place_of(row.layout, e.items.front()).width;
    return "읽기 단계에서 이 칸은 숫자 " + std::to_string(width) + "자리만 받으므로 값이 언제나 " + e.accepts_utf8 +
           " 안에 있음";
}

rule_entry intake_entry(const char *id, msg_id message, std::vector<field_id> items, version_set versions,
                        std::string accepts) {
    rule_entry e;
    e.id = id;
    e.kind = LTC_RULE_INTAKE;
    e.message = message;
    e.message_utf8 = message_utf8(message);
    e.message_cp949 = message_cp949(message);
    e.section_utf8 = section_of(e.message_utf8.c_str());
    e.versions = versions;
    e.items = std::move(items);
    e.accepts_utf8 = std::move(accepts);
    return e;
}

// An input-stage message with its number shown as N.
std::string with_n(std::string text, const std::string &number) {
    const auto at = text.find(number);
    if (at == std::string::npos) return text;
    return text.substr(0, at) + 'N' + text.substr(at + number.size());
}

std::vector<rule_entry> build_catalogue() {
    std::vector<rule_entry> out;

    // Intake: the length against the version code, then each digit check.
    out.push_back(intake_entry(version_length_rule, msg::version_length_mismatch, {field_id::form_version},
                               every_version, "버전 코드의 서식에 맞는 줄 길이"));
    for (const digit_rule &rule : intake_digit_rules()) {
        const version_set versions = versions_carrying(rule.field);
        int width = 0;
        for (const form_version_row &row : form_versions)
            if ((versions & row.bit) != 0) {
                width = place_of(row.layout, rule.field).width;
                break;
            }
        out.push_back(intake_entry(rule.id, rule.message, {rule.field}, versions, accepts_digits(width)));
    }
    // The lines a batch rejects before grouping them.
    {
        const std::uint64_t big = ~std::uint64_t{0} - 1;
        const std::string number = std::to_string(big + 1);
        rule_entry nul;
        nul.id = ltcgroup::input_nul_rule;
        nul.kind = LTC_RULE_INTAKE;
        nul.versions = every_version;
        nul.message_utf8 = with_n(ltcgroup::nul_byte_message(big), number);
        nul.message_cp949 = cp949_of(nul.message_utf8);
        nul.accepts_utf8 = "NUL 바이트(0x00)가 없는 줄";
        out.push_back(std::move(nul));
        rule_entry encoding;
        encoding.id = ltcgroup::input_encoding_rule;
        encoding.kind = LTC_RULE_INTAKE;
        encoding.versions = every_version;
        encoding.message_utf8 = with_n(ltcgroup::unconvertible_message(static_cast<std::size_t>(big)), number);
        encoding.message_cp949 = cp949_of(encoding.message_utf8);
        encoding.condition_utf8 = "입력이 UTF-8 텍스트일 때";
        encoding.accepts_utf8 = "CP949로 옮길 수 있는 UTF-8 텍스트";
        out.push_back(std::move(encoding));
    }

    // The rules of the form, in the order the validator runs them.
    exploring_recorder recorder;
    std::vector<std::size_t> order;
    for (const form_version_row &row : form_versions) explore_version(recorder, row.bit, order);
    for (std::size_t r : order) {
        const recorded_rule &rule = recorder.rules[r];
        rule_entry e;
        e.id = rule.id;
        e.kind = LTC_RULE_VALIDATION;
        e.message = rule.message;
        for (const auto &path : rule.paths) {
            std::vector<condition_ref> conditions;
            for (int c : path) conditions.push_back(recorder.conditions[static_cast<std::size_t>(c)]);
            e.paths.push_back(std::move(conditions));
        }
        e.message_utf8 = message_utf8(rule.message);
        e.message_cp949 = message_cp949(rule.message);
        e.section_utf8 = section_of(e.message_utf8.c_str());
        e.versions = rule.versions;
        e.items = rule.items;
        e.condition_utf8 = condition_of(rule, recorder.condition_texts);
        e.accepts_utf8 = rule.accepts;
        out.push_back(std::move(e));
    }

    // The classification's rules, in the order a run evaluates them.
    for (const classification_rule_info &rule : classification_rules()) {
        rule_entry e;
        e.id = rule.id;
        e.kind = LTC_RULE_CLASSIFICATION;
        e.versions = rule.versions;
        e.items.assign(rule.items, rule.items + rule.item_count);
        e.accepts_utf8 = rule.condition_utf8;
        e.leads_to_utf8 = rule.leads_to_utf8;
        out.push_back(std::move(e));
    }

    for (rule_entry &e : out)
        for (const char *id : ranges_held_by_intake)
            if (e.id == id) e.note_utf8 = held_by_intake_note(e);
    return out;
}

// The catalogue and its entries by id, made together once and never changed.
struct catalogue_with_index {
    std::vector<rule_entry> entries;
    std::unordered_map<std::string_view, const rule_entry *> by_id;
};
const catalogue_with_index *catalogue_table = nullptr;
std::once_flag catalogue_once;

const catalogue_with_index &the_catalogue() {
    std::call_once(catalogue_once, [] {
        auto *table = new catalogue_with_index{build_catalogue(), {}};
        for (const rule_entry &e : table->entries) table->by_id.emplace(e.id, &e);
        catalogue_table = table;
    });
    return *catalogue_table;
}

} // namespace

const std::vector<rule_entry> &rule_catalogue() { return the_catalogue().entries; }

const rule_entry *find_rule(std::string_view id) {
    const auto &by_id = the_catalogue().by_id;
    const auto found = by_id.find(id);
    return found == by_id.end() ? nullptr : found->second;
}

} // namespace ltc

namespace {

using ltc::copy_text;

bool rule_size_ok(const ltc_rule *out) { return out != nullptr && out->size >= sizeof(ltc_rule); }

void fill(const ltc::rule_entry &e, ltc_rule *out) {
    const std::uint32_t size = out->size;
    std::memset(out, 0, sizeof *out);
    out->size = size;
    copy_text(out->id, sizeof out->id, e.id.c_str());
    out->kind = e.kind;
    copy_text(out->section_utf8, sizeof out->section_utf8, e.section_utf8.c_str());
    copy_text(out->versions, sizeof out->versions, ltc::versions_text(e.versions).c_str());
    std::string items;
    for (ltc::field_id id : e.items) {
        if (!items.empty()) items += ' ';
        items += ltc::field_of(id).name;
    }
    copy_text(out->items, sizeof out->items, items.c_str());
    copy_text(out->condition_utf8, sizeof out->condition_utf8, e.condition_utf8.c_str());
    copy_text(out->accepts_utf8, sizeof out->accepts_utf8, e.accepts_utf8.c_str());
    copy_text(out->message_utf8, sizeof out->message_utf8, e.message_utf8.c_str());
    copy_text(out->message_cp949, sizeof out->message_cp949, e.message_cp949.c_str());
    copy_text(out->leads_to_utf8, sizeof out->leads_to_utf8, e.leads_to_utf8.c_str());
    copy_text(out->note_utf8, sizeof out->note_utf8, e.note_utf8.c_str());
}

} // namespace

extern "C" LTC_API int32_t LTC_CALL ltc_rule_count(void) {
    try {
        return static_cast<int32_t>(ltc::rule_catalogue().size());
    } catch (...) {
        return 0;
    }
}

extern "C" LTC_API int32_t LTC_CALL ltc_rule_get(int32_t index, ltc_rule *out) {
    if (!rule_size_ok(out)) return -1;
    try {
        const auto &table = ltc::rule_catalogue();
        if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return 0;
        fill(table[static_cast<std::size_t>(index)], out);
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" LTC_API int32_t LTC_CALL ltc_rule_find(const char *id, ltc_rule *out) {
    if (!rule_size_ok(out)) return -1;
    if (id == nullptr) return 0;
    try {
        const ltc::rule_entry *e = ltc::find_rule(id);
        if (e == nullptr) return 0;
        fill(*e, out);
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" LTC_API int32_t LTC_CALL ltc_rule_item(int32_t index, int32_t item, const char *form_version,
                                                  struct ltc_rule_item *out) {
    if (out == nullptr || out->size < sizeof(struct ltc_rule_item) || form_version == nullptr) return -1;
    try {
        const auto &table = ltc::rule_catalogue();
        if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return -1;
        const ltc::rule_entry &e = table[static_cast<std::size_t>(index)];
        if (item < 0) return -1;
        if (static_cast<std::size_t>(item) >= e.items.size()) return 0;
        const ltc::field_id id = e.items[static_cast<std::size_t>(item)];
        const std::uint32_t size = out->size;
        std::memset(out, 0, sizeof *out);
        out->size = size;
        copy_text(out->name, sizeof out->name, ltc::field_of(id).name);
        copy_text(out->label_utf8, sizeof out->label_utf8, ltc::field_label_utf8(id));
        const ltc::line_place place = ltc::place_of(ltc::family_of_version(form_version), id);
        out->position = place.position;
        out->width = place.position < 0 ? 0 : place.width;
        return 1;
    } catch (...) {
        return -1;
    }
}
