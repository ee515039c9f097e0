// The catalogue of the classification rules, described from the tables the
// rules run from.
//
// Ids.  ASCII, at most 23 bytes, "<scope>:<name>":
//
//   ind:<name>        an indicator or a named condition the rules share
//                     ("ind:adl-score", "ind:diagnosis-rs1")
//   rs<N>:<label>     a rule of a category list under rule set N, named by
//                     the label the state records ("rs1:2G", "rs3:3K");
//                     each version's rule set is its row's in
//                     form_versions.def
//   rs<N>:<c>-adl-gate  a gate of category c's list: when it holds the list
//                     ends, unmet ("rs2:2-adl-gate")
//   major:<M>         the choice of major category M ("major:B")
//   rs1:<code>        a group code of rule set 1 (tiered, "rs1:A31")
//   rs2-3:<code>      a group code of rule sets 2 and 3 ("rs2-3:A31")
//
// Stable: once published an id keeps its meaning; a rule that is retired
// keeps its id out of use for good, and a changed rule that means something
// else gets a new id.
#include "rule_catalogue.h"

#include "group_code_table.h"
#include "labels.h"
#include "rule_tables.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace ltc {

namespace {

version_set every_version() { return every_form_version(); }

std::string labels_of(std::span<const field_id> fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i > 0 ? ", " : "") + std::string(field_label_utf8(fields[i]));
    return out;
}

class catalogue {
public:
    catalogue() {
        add_indicators();
        for (int rule_set = 1; rule_set <= 3; ++rule_set)
            for (int category : {1, 2, 3, 5, 4, 6}) add_category(rule_set, category);
        for (const major_rule &m : major_rules())
            add(m.id, describe_condition(m.when.terms), std::string("주 범주 ") + m.major, fields_of(m.when.terms), every_version());
        add("ind:cat1-criteria", describe_counted(category1_tier_criteria.terms), "지표: 범주 1 기준 수 (A11과 A12를 가름)",
            fields_of(category1_tier_criteria.terms), versions_of_rule_set(1));
        add_groups(true);
        add_groups(false);
    }

    std::span<const classification_rule_info> entries() const { return infos_; }

private:
    std::deque<std::string> texts_;
    std::deque<std::vector<field_id>> items_;
    std::vector<classification_rule_info> infos_;

    static std::vector<field_id> fields_of(const term *t) {
        std::vector<field_id> out;
        collect_fields(t, out);
        return out;
    }

    const char *keep(std::string text) { return texts_.emplace_back(std::move(text)).c_str(); }

    void add(const char *id, std::string condition, std::string leads_to, std::vector<field_id> items,
             version_set versions) {
        const std::vector<field_id> &kept = items_.emplace_back(std::move(items));
        infos_.push_back({id, keep(std::move(condition)), keep(std::move(leads_to)), kept.data(),
                          static_cast<int>(kept.size()), versions});
    }

    void add_named(const named_condition &c, const char *leads_to, version_set versions) {
        add(c.id, describe_condition(c.when.terms), leads_to, fields_of(c.when.terms), versions);
    }

    void add_indicators() {
        const version_set all = every_version();
        // The points of each answer, as adl_points gives them.
        std::string points;
        for (char code = '0'; code <= '9'; ++code) {
            const std::int32_t p = adl_points(code);
            if (p == 0) continue;
            points += (points.empty() ? "" : ", ") + std::string(1, code) + "→" + std::to_string(p) + "점";
        }
        add("ind:adl-score",
            labels_of(adl_items) + " 네 항목 점수의 합. 답에 따라 " + points +
                ", 그 밖의 답은 0점 (8은 그 활동이 없었음)",
            "지표: ADL 점수", {std::begin(adl_items), std::end(adl_items)}, all);
        add("ind:ulcer-total", labels_of(ulcer_count_items) + " 개수 중 1 이상인 것의 합", "지표: 욕창·궤양 개수 합",
            {std::begin(ulcer_count_items), std::end(ulcer_count_items)}, all);
        add_named(wound_condition, "지표: 상처 있음 (피부관리 처치 수에 쓰임)", all);
        add("ind:skin-care", describe_counted(skin_care_measures.terms), "지표: 피부관리 처치 수",
            fields_of(skin_care_measures.terms), all);
        add_named(intake_threshold_condition, "지표: 섭취 기준 충족 (경관영양·정맥영양 지표에 쓰임)", all);
        add_named(tube_feeding_condition, "지표: 경관영양 지표 1", all);
        add_named(parenteral_nutrition_condition, "지표: 정맥영양 지표 1", all);
        add_named(coma_total_dependence_condition, "지표: 혼수·완전 의존 (범주 1 규칙에 쓰임)", all);
        add_named(qualifying_diagnosis_rs1, "지표: 인정 진단 (2A, 3A 규칙에 쓰임)", versions_of_rule_set(1));
        add_named(qualifying_diagnosis_rs2_3, "지표: 인정 진단 (2A, 3A 규칙에 쓰임)",
                  versions_of_rule_set(2) | versions_of_rule_set(3));
    }

    void add_category(int rule_set, int category) {
        const std::string name = "범주 " + std::to_string(category);
        const char *passed_gate = nullptr;
        for (const category_rule &rule : category_rules(rule_set, category)) {
            std::string condition = describe_condition(rule.when.terms);
            if (passed_gate != nullptr)
                condition = std::string("관문 ") + passed_gate + "에 걸리지 않았을 때(그 조건이 맞지 않을 때), " + condition;
            std::string leads_to = rule.label != nullptr
                                       ? name + " 충족 (" + rule.label + ")"
                                       : name + " 판정 끝(미충족): 이 조건이 맞으면 아래 규칙은 보지 않음";
            add(rule.id, std::move(condition), std::move(leads_to), fields_of(rule.when.terms),
                versions_of_rule_set(rule_set));
            if (rule.label == nullptr) passed_gate = rule.id;
        }
    }

    void add_groups(bool tiered) {
        const version_set versions = tiered ? versions_of_rule_set(1) : versions_of_rule_set(2) | versions_of_rule_set(3);
        for (const group_tier &t : group_tiers(tiered)) {
            // The major category with its name under these rule sets (rule
            // sets 2 and 3 name every category alike): "주 범주 C(의료중도)".
            // Tools read the names from here.
            const char *name = category_name_utf8(tiered ? 1 : 2, t.major - 'A' + 1);
            std::string condition = std::string("주 범주 ") + t.major;
            if (name != nullptr) condition += std::string("(") + name + ")";
            std::vector<field_id> items;
            if (t.measure != tier_measure::nothing) {
                term range;
                range.kind = term_kind::number_in;
                range.source = t.measure == tier_measure::adl_score ? number_source::adl_score
                                                                     : number_source::category1_criteria;
                range.low = t.low;
                range.high = t.high;
                condition += " 그리고 " + describe_condition(&range);
                collect_fields(&range, items);
            }
            add(t.id, std::move(condition), std::string("분류군 ") + t.code, std::move(items), versions);
        }
    }
};

const catalogue &the_catalogue() {
    static const catalogue c;
    return c;
}

} // namespace

std::span<const classification_rule_info> classification_rules() { return the_catalogue().entries(); }

const classification_rule_info *find_classification_rule(const char *id) {
    if (id == nullptr) return nullptr;
    for (const classification_rule_info &info : classification_rules())
        if (std::strcmp(info.id, id) == 0) return &info;
    return nullptr;
}

} // namespace ltc
