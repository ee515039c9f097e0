/* ltc_harness: runs a conformance deck through the library and writes a
 * results file that `ltcgroup verify EXPECTED RESULTS` compares with the
 * expected results.  A complete example of calling the library from C, on
 * Windows (ltcgrouper.dll or ltcgrouper64.dll) and on Linux.
 *
 *   ltc_harness DECK RESULTS   group every line of DECK, write RESULTS
 *   ltc_harness --layout       print the layout of the structs as compiled
 *                              here (compare it with ltc_struct_layout's)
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
 * Exit status: 0 done; 1 the two calls disagreed on a line; 2 usage or I/O
 * error.
 */
#include "ltcgrouper.h"

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MEMBER(type, member) \
    printf("%s.%s %u %u\n", #type, #member, (unsigned)offsetof(type, member), \
           (unsigned)sizeof(((type *)0)->member))
#define SIZE(type) printf("%s %u\n", #type, (unsigned)sizeof(type))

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

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "--layout") == 0) {
        print_layout();
        return 0;
    }
    if (argc != 3) {
        fprintf(stderr, "usage: ltc_harness DECK RESULTS\n       ltc_harness --layout\n");
        return 2;
    }
    size_t length = 0;
    char *deck = read_file(argv[1], &length);
    if (deck == NULL) {
        fprintf(stderr, "ltc_harness: cannot read %s\n", argv[1]);
        return 2;
    }
    FILE *out = fopen(argv[2], "wb");
    if (out == NULL) {
        fprintf(stderr, "ltc_harness: cannot write %s\n", argv[2]);
        free(deck);
        return 2;
    }
    fputs("line,result,group,message\r\n", out);

    /* 34 KB: kept off the stack. */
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
