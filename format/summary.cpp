// The summary's counts, and the ranking of the rules that rejected lines.
#include "ltcgrouper_format.h"

#include <algorithm>
#include <memory>

namespace ltcgroup {

namespace {
void add_one(std::map<std::string, std::uint64_t, std::less<>> &counts, std::string_view key) {
    if (const auto it = counts.find(key); it != counts.end())
        ++it->second;
    else
        counts.emplace(key, 1);
}
} // namespace

void tally::count(const ltc_batch_row &row, bool by_kind) {
    ++lines;
    if (row.result == 1) {
        ++accepted;
        if (by_kind) add_one(groups, row.group_code);
    } else {
        ++rejected;
        if (!by_kind) return;
        const ltc_batch_finding &f = row.findings[0];
        if (const auto it = rejections.find(std::string_view(f.rule)); it != rejections.end())
            ++it->second.lines;
        else
            rejections.emplace(f.rule, rule_count{1, f.message_utf8});
    }
}

void tally::merge(const tally &o) {
    lines += o.lines;
    accepted += o.accepted;
    rejected += o.rejected;
    for (const auto &[k, v] : o.groups) groups[k] += v;
    for (const auto &[k, v] : o.rejections) {
        rule_count &c = rejections[k];
        if (c.lines == 0) c.message = v.message;  // the earlier input's message comes first
        c.lines += v.lines;
    }
}

std::vector<ranked_rule> ranked_rejections(const tally &t) {
    std::vector<ranked_rule> ranked;
    ranked.reserve(t.rejections.size());
    auto r = std::make_unique<ltc_rule>();
    for (const auto &[rule, c] : t.rejections) {
        r->size = sizeof *r;
        const bool known = ltc_rule_find(rule.c_str(), r.get()) == 1 && r->message_utf8[0] != '\0';
        ranked.push_back({rule, c.lines, known ? std::string(r->message_utf8) : c.message});
    }
    // The map gave them in the order of their ids; that order stays among equals.
    std::stable_sort(ranked.begin(), ranked.end(), [](const ranked_rule &a, const ranked_rule &b) { return a.lines > b.lines; });
    return ranked;
}

} // namespace ltcgroup
