// The summary's counts, and the ranking of the rules that rejected lines.
#include "ltcgrouper_format.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace ltcgroup {

// With `by_kind` off, only the three totals change. An accepted line's group key packs the code's
// bytes low byte first and sets the top bit, so the empty code gets 0x80000000 and never matches
// an empty slot's 0; "A11" gives 0x80313141.
void tally::count(const ltc_batch_row &row, bool by_kind) {
    ++lines;
    if (row.result == 1) {
        ++accepted;
        if (!by_kind) return;
        const std::string_view code(row.group_code, strnlen(row.group_code, LTC_CODE_SIZE));
        std::uint32_t key = 1u << 31;
        for (std::size_t i = 0; i < code.size(); ++i) key |= std::uint32_t{static_cast<unsigned char>(code[i])} << (8 * i);
        // The key's bits mixed (Fibonacci hashing), the top 5 taken: 32 slots.
        static_assert(decltype(recent_groups_)::size == 32);
        const std::size_t slot = (key * 0x9E3779B9u) >> 27;
        auto *&entry = recent_groups_.entry[slot];
        // A matching key in the slot means its entry pointer is this code's map node. std::map
        // nodes keep their address as others are added, so the pointer stays good until clear()
        // replaces the maps and zeroes the keys.
        if (recent_groups_.key[slot] == key) {
            ++entry->second;
            return;
        }
        auto it = groups.find(code);
        if (it != groups.end())
            ++it->second;
        else
            it = groups.emplace(code, 1).first;
        recent_groups_.key[slot] = key;
        entry = &*it;
    } else {
        ++rejected;
        if (!by_kind) return;
        const ltc_batch_finding &f = row.findings[0];
        // The address's bits mixed, the top 9 taken: 512 slots.
        static_assert(decltype(recent_rules_)::size == 512);
        const std::uint64_t address = reinterpret_cast<std::uintptr_t>(f.rule);
        const std::size_t slot = static_cast<std::size_t>((address * 0x9E3779B97F4A7C15u) >> 55);
        auto *&entry = recent_rules_.entry[slot];
        // A matching address alone is not trusted: the entry's own key text must also equal the
        // row's rule before it is counted without a search.
        if (recent_rules_.key[slot] == f.rule && entry->first == f.rule) {
            ++entry->second.lines;
            return;
        }
        auto it = rejections.find(std::string_view(f.rule));
        if (it != rejections.end())
            ++it->second.lines;
        else
            it = rejections.emplace(f.rule, rule_count{1, f.message_utf8}).first;
        recent_rules_.key[slot] = f.rule;
        entry = &*it;
    }
}

void tally::merge(const tally &o) {
    lines += o.lines;
    accepted += o.accepted;
    rejected += o.rejected;
    for (const auto &[k, v] : o.groups) groups[k] += v;
    for (const auto &[k, v] : o.rejections) {
        rule_count &c = rejections[k];
        // A key new to this tally was just made with 0 lines, so it takes the other's message; an
        // existing key keeps its own.
        if (c.lines == 0) c.message = v.message;  // the earlier input's message comes first
        c.lines += v.lines;
    }
}

std::vector<ranked_rule> ranked_rejections(const tally &t) {
    std::vector<ranked_rule> ranked;
    ranked.reserve(t.rejections.size());
    // One ltc_rule is reused for every rule, with its size set again before each lookup.
    auto r = std::make_unique<ltc_rule>();
    for (const auto &[rule, c] : t.rejections) {
        r->size = sizeof *r;
        const bool known = ltc_rule_find(rule.c_str(), r.get()) == 1 && r->message_utf8[0] != '\0';
        // For counts A.7:range 5, A.9:x 5 and B:y 7, the order is B:y, then A.7:range and A.9:x in
        // id order.
        ranked.push_back({rule, c.lines, known ? std::string(r->message_utf8) : c.message});
    }
    // The map gave them in the order of their ids; that order stays among equals.
    std::stable_sort(ranked.begin(), ranked.end(), [](const ranked_rule &a, const ranked_rule &b) { return a.lines > b.lines; });
    return ranked;
}

} // namespace ltcgroup
