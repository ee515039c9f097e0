// The explaining entry points: the same grouping call as kx_cf_getcode12,
// with everything it found copied out, and a walk over a line's fields.
#include "ltcgrouper.h"

#include "grouping_call.h"
#include "labels.h"
#include "line_layouts.h"
#include "result_parts.h"
#include "messages.h"

#include <cstddef>
#include <cstring>

namespace ltc {

namespace {

// The sizes of the first versions of the result structs.  When a struct
// grows, these stay at the old sizes so that older callers keep working.
constexpr std::uint32_t first_explanation_size = offsetof(ltc_explanation, failure_label_utf8);
constexpr std::uint32_t labelled_explanation_size = offsetof(ltc_explanation, failure_rule);
constexpr std::uint32_t first_field_size = offsetof(ltc_field, label_utf8);

// A caller's size must be that of a version of the struct: the first one,
// or this one or larger (a newer caller's).  A size in between is no
// version's and is refused like one that is too small.
constexpr bool known_size(std::uint32_t size, std::uint32_t first, std::size_t current) {
    return size == first || size >= current;
}

// Whether a caller's struct of `size` bytes holds the member ending at `end`.
constexpr bool holds(std::uint32_t size, std::size_t end) { return size >= end; }

static_assert(LTC_MESSAGE_SIZE <= error_text_size);
static_assert(field_label_utf8_longest < LTC_FIELD_LABEL_SIZE, "a label does not fit the caller's room");

void describe(const finding &f, const char *message_bytes, family fam, ltc_finding &out) {
    copy_text(out.message_cp949, sizeof out.message_cp949, message_bytes);
    copy_text(out.message_utf8, sizeof out.message_utf8, message_utf8(f.message));
    copy_text(out.field_name, sizeof out.field_name, f.field == field_id::count ? "" : field_of(f.field).name);
    const line_place place = place_of(fam, f.field);
    out.field_position = place.position;
    out.field_width = place.width;
}

} // namespace

} // namespace ltc

extern "C" LTC_API int32_t LTC_CALL ltc_explain(const char *input_line, uint32_t options, ltc_explanation *out) {
    using namespace ltc;
    if (out == nullptr) return 0;
    if (out->size != labelled_explanation_size && !known_size(out->size, first_explanation_size, sizeof(ltc_explanation)))
        return 0;

    const bool collect = (options & LTC_EXPLAIN_ALL_FINDINGS) != 0;
    finding items[LTC_MAX_FINDINGS];
    finding_list all{items, LTC_MAX_FINDINGS, 0, false};

    grouping_call call;
    const int result = group_line(input_line, call, collect ? &all : nullptr);

    const std::uint32_t size = out->size;
    std::memset(out, 0, offsetof(ltc_explanation, findings));
    out->size = size;
    out->result = result;
    out->line_length = call.line_length;

    const family fam = family_of_version(call.work_line);
    copy_text(out->layout, sizeof out->layout, layout_of(fam).label);

    const bool labelled = holds(size, offsetof(ltc_explanation, finding_labels_utf8) + sizeof out->finding_labels_utf8);
    if (labelled) out->failure_label_utf8[0] = '\0';
    const bool with_rules = holds(size, offsetof(ltc_explanation, category_rules) + sizeof out->category_rules);
    if (with_rules) {
        std::memset(out->failure_rule, 0, sizeof out->failure_rule);
        std::memset(out->category_rules, 0, sizeof out->category_rules);
    }

    if (result < 0) {
        out->stage = call.stage == call_stage::parsing ? LTC_STAGE_PARSING : LTC_STAGE_VALIDATION;
        describe(call.failure, call.error_text, fam, out->failure);
        if (labelled)
            copy_text(out->failure_label_utf8, sizeof out->failure_label_utf8, field_label_utf8(call.failure.field));
        if (with_rules) copy_text(out->failure_rule, sizeof out->failure_rule, call.failure.rule);
        if (collect) {
            if (all.count == 0) {
                // Parsing ends the run: its failure is the only finding.
                out->findings[0] = out->failure;
                out->finding_count = 1;
                if (labelled)
                    copy_text(out->finding_labels_utf8[0], sizeof out->finding_labels_utf8[0],
                              out->failure_label_utf8);
                if (with_rules) copy_text(out->finding_rules[0], sizeof out->finding_rules[0], call.failure.rule);
            } else {
                for (int i = 0; i < all.count; ++i) {
                    describe(items[i], message_cp949(items[i].message), fam, out->findings[i]);
                    if (labelled)
                        copy_text(out->finding_labels_utf8[i], sizeof out->finding_labels_utf8[i],
                                  field_label_utf8(items[i].field));
                    if (with_rules) copy_text(out->finding_rules[i], sizeof out->finding_rules[i], items[i].rule);
                }
                out->finding_count = all.count;
                out->more_findings = all.more ? 1 : 0;
            }
        }
        return -1;
    }

    out->stage = LTC_STAGE_CLASSIFIED;
    // The code bytes as kx_cf_getcode12 writes them: NUL from the first missing one.
    for (int i = 0; i < LTC_CODE_SIZE && call.record.group_code[i] != '\0'; ++i)
        out->group_code[i] = call.record.group_code[i];
    out->failure.field_position = -1;
    copy_classification(call.classification, *out);
    if (with_rules)
        for (int i = 0; i < 6; ++i)
            copy_text(out->category_rules[i], sizeof out->category_rules[i], category_rule_id(call.classification, i));
    return 1;
}

extern "C" LTC_API int32_t LTC_CALL ltc_layout_field(const char *input_line, int32_t index, ltc_field *out) {
    using namespace ltc;
    if (out == nullptr || !known_size(out->size, first_field_size, sizeof(ltc_field))) return -1;
    if (index < 0) return 0;

    // The line as parsing sees it: at most 600 bytes, its line end cut.
    char line[work_line_size] = {};
    if (input_line != nullptr)
        for (int i = 0; i < LTC_MAX_LINE && input_line[i] != '\0'; ++i) line[i] = input_line[i];
    const int length = normalise_line_end(line);
    const line_layout &layout = layout_of(family_of_version(line));

    field_id id;
    int position;
    int width;
    const bool has_version = layout.fields_start == 3;
    if (has_version && index == 0) {
        id = field_id::form_version;
        position = 0;
        width = 3;
    } else {
        const std::size_t row = static_cast<std::size_t>(index) - (has_version ? 1 : 0);
        if (row >= layout.row_count) return 0;
        id = layout.rows[row].field;
        position = layout.rows[row].start;
        width = layout.rows[row].width * field_of(id).count;
    }

    const std::uint32_t size = out->size;
    std::memset(out, 0, first_field_size);
    out->size = size;
    copy_text(out->name, sizeof out->name, field_of(id).name);
    out->position = position;
    out->width = width;
    int present = length - position;
    if (present < 0) present = 0;
    if (present > width) present = width;
    if (present > LTC_FIELD_RAW_SIZE - 1) present = LTC_FIELD_RAW_SIZE - 1;
    out->present = present;
    std::memcpy(out->raw, line + position, static_cast<std::size_t>(present));
    if (holds(size, offsetof(ltc_field, label_cp949) + sizeof out->label_cp949)) {
        copy_text(out->label_utf8, sizeof out->label_utf8, field_label_utf8(id));
        copy_text(out->label_cp949, sizeof out->label_cp949, field_label_cp949(id));
    }
    return 1;
}
