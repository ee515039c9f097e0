/* ltc_harness: runs a conformance deck through the library and writes a
 * results file that `ltcgroup verify EXPECTED RESULTS` compares with the
 * expected results.  A complete example of calling the library from C, on
 * Windows (ltcgrouper.dll or ltcgrouper64.dll) and on Linux.
 *
 *   ltc_harness DECK RESULTS   group every line of DECK, write RESULTS
 *   ltc_harness --layout       print the layout of the structs as compiled
 *                              here (compare it with ltc_struct_layout's)
 *   ltc_harness --calls DECK OUT
 *                              call every one-line function of the library
 *                              and write what each gives to OUT (below)
 *
 * The deck is read as bytes and split at LF (a CR before the LF is dropped);
 * each line goes to the library as it stands, with no conversion of its
 * text.  Every line is grouped twice, by kx_cf_getcode12 and by ltc_explain,
 * and the two must agree.
 *
 * RESULTS is CSV (RFC 4180, CR LF): a header row "line,result,group,message",
 * then per line of the deck its number (from 1), the result (1 or -1), the
 * group code ("" when no group applies: result 1 with three NUL code bytes)
 * and the message of a rejection in UTF-8, as ltc_explain gives it.
 *
 * --calls writes one line of text per call, fields separated by a TAB:
 * the version and version number, every form version (and the indexes just
 * outside the table), the number of rules and every rule's id, three rules
 * (the first, the middle and the last) member by member, ltc_rule_find of
 * their ids and of an id that no rule has, the items of every rule on forms
 * 092 and U, and for each line of DECK its first failure's rule with that
 * rule's hint, its group or message (kx_cf_getcode12) and the line
 * converted to UTF-8 and back.  Texts are written
 * as the library gives them (UTF-8 or ASCII), CP949 bytes as hexadecimal.
 * The C# and Delphi harnesses write the same bytes from their own
 * declarations: comparing their OUT with this program's shows that each
 * function is declared right.
 *
 * Exit status: 0 done; 1 the two calls disagreed on a line; 2 usage or I/O
 * error.
 */
#include "ltcgrouper.h"
#include "ltcgrouper_batch.h" /* the converters */

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MEMBER(type, member) \
    printf("%s.%s %u %u\n", #type, #member, (unsigned)offsetof(type, member), \
           (unsigned)sizeof(((type *)0)->member))
#define SIZE(type) printf("%s %u\n", #type, (unsigned)sizeof(type))
/* struct ltc_rule_item has no typedef (a function has its name). */
#define RULE_ITEM_MEMBER(member) \
    printf("ltc_rule_item.%s %u %u\n", #member, (unsigned)offsetof(struct ltc_rule_item, member), \
           (unsigned)sizeof(((struct ltc_rule_item *)0)->member))

/* The structs as this program sees them: offset and size of each member. */
static void print_layout(void) {
    MEMBER(ltc_finding, message_cp949);
    MEMBER(ltc_finding, message_utf8);
    MEMBER(ltc_finding, field_name);
    MEMBER(ltc_finding, field_position);
    MEMBER(ltc_finding, field_width);
    SIZE(ltc_finding);

    MEMBER(ltc_explanation, size);
    MEMBER(ltc_explanation, result);
    MEMBER(ltc_explanation, stage);
    MEMBER(ltc_explanation, group_code);
    MEMBER(ltc_explanation, layout);
    MEMBER(ltc_explanation, line_length);
    MEMBER(ltc_explanation, failure);
    MEMBER(ltc_explanation, rule_set);
    MEMBER(ltc_explanation, adl_score);
    MEMBER(ltc_explanation, ulcer_total);
    MEMBER(ltc_explanation, skin_care_count);
    MEMBER(ltc_explanation, tube_feeding_indicator);
    MEMBER(ltc_explanation, parenteral_nutrition_indicator);
    MEMBER(ltc_explanation, category_met);
    MEMBER(ltc_explanation, subgroup_code);
    MEMBER(ltc_explanation, major_category);
    MEMBER(ltc_explanation, category1_tier_count);
    MEMBER(ltc_explanation, finding_count);
    MEMBER(ltc_explanation, more_findings);
    MEMBER(ltc_explanation, findings);
    MEMBER(ltc_explanation, failure_label_utf8);
    MEMBER(ltc_explanation, finding_labels_utf8);
    MEMBER(ltc_explanation, failure_rule);
    MEMBER(ltc_explanation, finding_rules);
    MEMBER(ltc_explanation, category_rules);
    SIZE(ltc_explanation);

    MEMBER(ltc_field, size);
    MEMBER(ltc_field, name);
    MEMBER(ltc_field, position);
    MEMBER(ltc_field, width);
    MEMBER(ltc_field, present);
    MEMBER(ltc_field, raw);
    MEMBER(ltc_field, label_utf8);
    MEMBER(ltc_field, label_cp949);
    SIZE(ltc_field);

    MEMBER(ltc_form_version_info, size);
    MEMBER(ltc_form_version_info, code);
    MEMBER(ltc_form_version_info, label);
    MEMBER(ltc_form_version_info, layout);
    MEMBER(ltc_form_version_info, rule_set);
    MEMBER(ltc_form_version_info, bit);
    MEMBER(ltc_form_version_info, fields_start);
    MEMBER(ltc_form_version_info, required_length);
    MEMBER(ltc_form_version_info, maximum_length);
    MEMBER(ltc_form_version_info, exact_length);
    MEMBER(ltc_form_version_info, signature_length);
    MEMBER(ltc_form_version_info, label_utf8);
    MEMBER(ltc_form_version_info, label_en);
    MEMBER(ltc_form_version_info, rule_set_utf8);
    MEMBER(ltc_form_version_info, rule_set_en);
    SIZE(ltc_form_version_info);

    MEMBER(ltc_rule, size);
    MEMBER(ltc_rule, id);
    MEMBER(ltc_rule, kind);
    MEMBER(ltc_rule, section_utf8);
    MEMBER(ltc_rule, versions);
    MEMBER(ltc_rule, items);
    MEMBER(ltc_rule, condition_utf8);
    MEMBER(ltc_rule, accepts_utf8);
    MEMBER(ltc_rule, message_utf8);
    MEMBER(ltc_rule, message_cp949);
    MEMBER(ltc_rule, leads_to_utf8);
    MEMBER(ltc_rule, note_utf8);
    SIZE(ltc_rule);

    RULE_ITEM_MEMBER(size);
    RULE_ITEM_MEMBER(name);
    RULE_ITEM_MEMBER(label_utf8);
    RULE_ITEM_MEMBER(position);
    RULE_ITEM_MEMBER(width);
    printf("ltc_rule_item %u\n", (unsigned)sizeof(struct ltc_rule_item));
}

/* Reads the whole file; the buffer has one spare byte for a final NUL. */
static char *read_file(const char *path, size_t *length) {
    FILE *in = fopen(path, "rb");
    if (in == NULL) return NULL;
    size_t capacity = 1 << 16, used = 0;
    char *data = malloc(capacity);
    while (data != NULL) {
        used += fread(data + used, 1, capacity - used - 1, in);
        if (ferror(in)) break;
        if (used < capacity - 1) {
            fclose(in);
            *length = used;
            return data;
        }
        char *bigger = realloc(data, capacity * 2);
        if (bigger == NULL) break;
        data = bigger;
        capacity *= 2;
    }
    free(data);
    fclose(in);
    return NULL;
}

/* A CSV field: quoted when it holds a comma, a quote or a line end. */
static void write_field(FILE *out, const char *text) {
    if (strpbrk(text, ",\"\r\n") == NULL) {
        fputs(text, out);
        return;
    }
    fputc('"', out);
    for (; *text != '\0'; ++text) {
        if (*text == '"') fputc('"', out);
        fputc(*text, out);
    }
    fputc('"', out);
}

/* ---- --calls ------------------------------------------------------------- */

/* CP949 bytes as uppercase hexadecimal. */
static void write_hex(FILE *out, const char *text) {
    for (; *text != '\0'; ++text) fprintf(out, "%02X", (unsigned)(unsigned char)*text);
}

static void write_form_versions(FILE *out) {
    int32_t count = ltc_form_version_count();
    fprintf(out, "form_version_count\t%d\n", (int)count);
    for (int32_t i = -1; i <= count; ++i) {
        ltc_form_version_info v;
        memset(&v, 0, sizeof v);
        v.size = sizeof v;
        int32_t r = ltc_form_version_get(i, &v);
        fprintf(out, "form_version\t%d\t%d", (int)i, (int)r);
        if (r == 1)
            fprintf(out, "\t%s\t%s\t%s\t%d\t%u\t%d\t%d\t%d\t%d\t%d\t%s\t%s\t%s\t%s", v.code, v.label, v.layout,
                    (int)v.rule_set, (unsigned)v.bit, (int)v.fields_start, (int)v.required_length,
                    (int)v.maximum_length, (int)v.exact_length, (int)v.signature_length, v.label_utf8, v.label_en,
                    v.rule_set_utf8, v.rule_set_en);
        fputc('\n', out);
    }
}

static void write_rule_find(FILE *out, const char *id) {
    static ltc_rule rule;
    memset(&rule, 0, sizeof rule);
    rule.size = sizeof rule;
    int32_t r = ltc_rule_find(id, &rule);
    fprintf(out, "rule_find\t%s\t%d\t%s\n", id, (int)r, r == 1 ? rule.id : "");
}

static void write_rules(FILE *out) {
    static ltc_rule rule;
    int32_t count = ltc_rule_count();
    fprintf(out, "rule_count\t%d\n", (int)count);
    for (int32_t i = 0; i <= count; ++i) {
        memset(&rule, 0, sizeof rule);
        rule.size = sizeof rule;
        int32_t r = ltc_rule_get(i, &rule);
        fprintf(out, "rule\t%d\t%d\t%s\n", (int)i, (int)r, r == 1 ? rule.id : "");
    }
    if (count < 1) return;
    const int32_t whole[3] = {0, count / 2, count - 1};
    char ids[3][LTC_RULE_ID_SIZE];
    for (int k = 0; k < 3; ++k) {
        memset(&rule, 0, sizeof rule);
        rule.size = sizeof rule;
        if (ltc_rule_get(whole[k], &rule) != 1) continue;
        memcpy(ids[k], rule.id, sizeof rule.id);
        fprintf(out, "rule_whole\t%d\t%s\t%d\t%s\t%s\t%s\t%s\t%s\t%s\t", (int)whole[k], rule.id, (int)rule.kind,
                rule.section_utf8, rule.versions, rule.items, rule.condition_utf8, rule.accepts_utf8,
                rule.message_utf8);
        write_hex(out, rule.message_cp949);
        fprintf(out, "\t%s\t%s\n", rule.leads_to_utf8, rule.note_utf8);
    }
    for (int k = 0; k < 3; ++k) write_rule_find(out, ids[k]);
    write_rule_find(out, "no:such-rule");

    const char *versions[2] = {"092", "U"};
    for (int32_t i = 0; i < count; ++i) {
        for (int v = 0; v < 2; ++v) {
            for (int32_t k = 0;; ++k) {
                struct ltc_rule_item item;
                memset(&item, 0, sizeof item);
                item.size = sizeof item;
                int32_t r = ltc_rule_item(i, k, versions[v], &item);
                fprintf(out, "rule_item\t%d\t%s\t%d\t%d", (int)i, versions[v], (int)k, (int)r);
                if (r == 1)
                    fprintf(out, "\t%s\t%s\t%d\t%d", item.name, item.label_utf8, (int)item.position,
                            (int)item.width);
                fputc('\n', out);
                if (r != 1) break;
            }
        }
    }
}

/* One line of the deck: its group or message, its first failure's rule
 * and hint, and the line (its bytes up to a NUL) converted to UTF-8 and
 * back. */
static int write_line_calls(FILE *out, long number, const char *line) {
    char code[LTC_CODE_SIZE] = {0, 0, 0};
    char message[LTC_MESSAGE_SIZE] = "";
    int32_t grouped = kx_cf_getcode12(line, code, message);
    fprintf(out, "group\t%ld\t%d\t%.3s\t", number, (int)grouped, grouped == 1 ? code : "");
    if (grouped != 1) write_hex(out, message);
    fputc('\n', out);

    static ltc_explanation e;
    memset(&e, 0, sizeof e);
    e.size = sizeof e;
    int32_t result = ltc_explain(line, 0, &e);
    if (result == 1) {
        fprintf(out, "line\t%ld\t1\t%s\n", number, e.group_code);
    } else {
        char hint[1024];
        int32_t r = ltc_rule_hint(e.failure_rule, line, hint, (int32_t)sizeof hint);
        fprintf(out, "line\t%ld\t%d\t%s\t%d\t%s\n", number, (int)result, e.failure_rule, (int)r,
                r >= 0 ? hint : "");
    }

    size_t length = strlen(line);
    char *utf8 = malloc(length * 3 / 2 + 1);
    char *back = malloc(length * 2 + 1);
    if (utf8 == NULL || back == NULL) {
        free(utf8);
        free(back);
        return 0;
    }
    size_t bad = 0;
    int64_t to_utf8 = ltc_cp949_to_utf8(line, length, utf8, length * 3 / 2 + 1, &bad);
    if (to_utf8 < 0) {
        fprintf(out, "convert\t%ld\t%ld\t%lu\n", number, (long)to_utf8, (unsigned long)bad);
    } else {
        size_t bad_back = 0;
        int64_t to_cp949 = ltc_utf8_to_cp949(utf8, (size_t)to_utf8, back, length * 2 + 1, &bad_back);
        int same = to_cp949 == (int64_t)length && memcmp(back, line, length) == 0;
        fprintf(out, "convert\t%ld\t%ld\t%ld\t%d\n", number, (long)to_utf8, (long)to_cp949, same);
    }
    free(utf8);
    free(back);
    return 1;
}

/* The converters' two failures: a byte that is no UTF-8, and room too small. */
static void write_converter_failures(FILE *out) {
    char room[8];
    size_t bad = 0;
    int64_t r = ltc_utf8_to_cp949("ab\xC3(", 4, room, sizeof room, &bad);
    fprintf(out, "convert_bad\t%ld\t%lu\n", (long)r, (unsigned long)bad);
    r = ltc_cp949_to_utf8("\xC7\xD1\xB1\xDB", 4, room, 3, &bad);
    fprintf(out, "convert_small\t%ld\n", (long)r);
    r = ltc_cp949_to_utf8("\xC7\xD1\xB1\xDB", 4, room, sizeof room, &bad);
    fprintf(out, "convert_hangul\t%ld\t", (long)r);
    for (int64_t i = 0; i < r; ++i) fprintf(out, "%02X", (unsigned)(unsigned char)room[i]);
    fputc('\n', out);
}

static int write_calls(char *deck, size_t length, FILE *out) {
    fprintf(out, "version\t%s\n", ltc_version());
    fprintf(out, "version_number\t%d\n", (int)ltc_version_number());
    write_form_versions(out);
    write_rules(out);
    long number = 0;
    size_t start = 0;
    while (start < length) {
        char *line = deck + start;
        char *lf = memchr(line, '\n', length - start);
        size_t end = lf != NULL ? (size_t)(lf - deck) : length;
        start = end + 1;
        if (lf != NULL && lf > line && lf[-1] == '\r') --end;
        deck[end] = '\0';
        if (!write_line_calls(out, ++number, line)) return 0;
    }
    write_converter_failures(out);
    return 1;
}

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "--layout") == 0) {
        print_layout();
        return 0;
    }
    int calls = argc == 4 && strcmp(argv[1], "--calls") == 0;
    if (argc != 3 + calls || (argv[1][0] == '-' && !calls)) {
        fprintf(stderr, "usage: ltc_harness DECK RESULTS\n       ltc_harness --layout\n"
                        "       ltc_harness --calls DECK OUT\n");
        return 2;
    }
    if (calls) {
        ++argv;
    }
    size_t length = 0;
    char *deck = read_file(argv[1], &length);
    if (deck == NULL) {
        fprintf(stderr, "ltc_harness: cannot read %s\n", argv[1]);
        return 2;
    }
    if (calls) {
        FILE *out = fopen(argv[2], "wb");
        int done = out != NULL && write_calls(deck, length, out);
        free(deck);
        if (out == NULL || fclose(out) != 0 || !done) {
            fprintf(stderr, "ltc_harness: cannot write %s\n", argv[2]);
            return 2;
        }
        return 0;
    }
    FILE *out = fopen(argv[2], "wb");
    if (out == NULL) {
        fprintf(stderr, "ltc_harness: cannot write %s\n", argv[2]);
        free(deck);
        return 2;
    }
    fputs("line,result,group,message\r\n", out);

    /* Tens of kilobytes: kept off the stack. */
    static ltc_explanation explanation;
    long number = 0, differences = 0;
    size_t start = 0;
    while (start < length) {
        /* The line: up to its LF (or the end of the file), without the CR
         * before the LF.  A NUL byte among its bytes ends the text the
         * library reads. */
        char *line = deck + start;
        char *lf = memchr(line, '\n', length - start);
        size_t end = lf != NULL ? (size_t)(lf - deck) : length;
        start = end + 1;
        if (lf != NULL && lf > line && lf[-1] == '\r') --end;
        deck[end] = '\0';
        ++number;

        char code[LTC_CODE_SIZE];
        char message[LTC_MESSAGE_SIZE];
        int32_t result = kx_cf_getcode12(line, code, message);

        memset(&explanation, 0, sizeof explanation);
        explanation.size = sizeof explanation;
        int32_t explained = ltc_explain(line, 0, &explanation);
        if (explained == 0) {
            fprintf(stderr, "ltc_harness: ltc_explain refuses the struct size %u: "
                            "the header does not match the library\n", (unsigned)sizeof explanation);
            fclose(out);
            free(deck);
            return 2;
        }

        /* The group: the 3 code bytes; three NUL bytes when no group applies. */
        char group[LTC_CODE_SIZE + 1] = "";
        if (result == 1 && code[0] != '\0') {
            memcpy(group, code, LTC_CODE_SIZE);
            group[LTC_CODE_SIZE] = '\0';
        }
        int same = explained == result;
        if (same && result == 1) {
            same = strcmp(group, explanation.group_code) == 0 &&
                   (code[0] != '\0' || (code[1] == '\0' && code[2] == '\0'));
        } else if (same) {
            same = strcmp(message, explanation.failure.message_cp949) == 0;
        }
        if (!same) {
            ++differences;
            fprintf(stderr, "ltc_harness: line %ld: kx_cf_getcode12 gives %d, ltc_explain gives %d%s\n",
                    number, (int)result, (int)explained,
                    explained == result ? " with another group or message" : "");
        }

        fprintf(out, "%ld,%d,%s,", number, (int)result, group);
        if (result != 1) write_field(out, explanation.failure.message_utf8);
        fputs("\r\n", out);
    }
    free(deck);
    if (fclose(out) != 0) {
        fprintf(stderr, "ltc_harness: cannot write %s\n", argv[2]);
        return 2;
    }
    fprintf(stderr, "ltc_harness: %ld lines, %ld differences between kx_cf_getcode12 and ltc_explain\n",
            number, differences);
    return differences == 0 ? 0 : 1;
}
