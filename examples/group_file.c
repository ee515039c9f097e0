/* Groups every line of a file (or standard input) through the batch
 * interface and prints one row per line, tab-separated: the line number,
 * the group code or the first finding's message (CP949, as kx_cf_getcode12
 * writes it), the stage, the record field the finding names, and the line's
 * offset and length in the input.  On standard error: the counts.
 *
 *   group_file [--threads N] [--all-findings] [FILE]
 *
 * With --all-findings a rejected line prints a row per finding. */
#include "ltcgrouper_batch.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct counts {
    unsigned long long lines, accepted, rejected;
};

static int LTC_CALL print_rows(void *user, const ltc_batch_block *block) {
    struct counts *c = (struct counts *)user;
    for (size_t i = 0; i < block->row_count; ++i) {
        const ltc_batch_row *r = &block->rows[i];
        ++c->lines;
        if (r->result == 1) {
            ++c->accepted;
            printf("%llu\t%s\t%d\t\t%llu\t%llu\n", (unsigned long long)r->line, r->group_code, r->stage,
                   (unsigned long long)r->offset, (unsigned long long)r->length);
            continue;
        }
        ++c->rejected;
        for (int32_t k = 0; k < r->finding_count; ++k) {
            const ltc_batch_finding *f = &r->findings[k];
            printf("%llu\t%s\t%d\t%s\t%llu\t%llu\n", (unsigned long long)r->line, f->message_cp949, r->stage,
                   f->field_name, (unsigned long long)r->offset, (unsigned long long)r->length);
        }
    }
    return 0;
}

int main(int argc, char **argv) {
    ltc_batch_options options;
    ltc_batch_options_init(&options);
    const char *path = NULL;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            options.threads = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--all-findings") == 0) {
            options.explain_options = LTC_EXPLAIN_ALL_FINDINGS;
        } else if (path == NULL && (argv[i][0] != '-' || argv[i][1] == '\0')) {
            path = argv[i];
        } else {
            fprintf(stderr, "usage: group_file [--threads N] [--all-findings] [FILE]\n");
            return 2;
        }
    }
    FILE *in = stdin;
    if (path != NULL && strcmp(path, "-") != 0 && (in = fopen(path, "rb")) == NULL) {
        fprintf(stderr, "group_file: cannot open %s\n", path);
        return 2;
    }

    struct counts counts = {0, 0, 0};
    int32_t error = 0;
    ltc_batch *batch = ltc_batch_create(&options, print_rows, NULL, &counts, &error);
    if (batch == NULL) {
        fprintf(stderr, "group_file: %s\n", ltc_batch_error_text(error));
        return 1;
    }
    static char buffer[1 << 16];
    int32_t result = LTC_BATCH_OK;
    size_t n;
    while (result == LTC_BATCH_OK && (n = fread(buffer, 1, sizeof buffer, in)) > 0)
        result = ltc_batch_feed(batch, buffer, n, 0);
    if (result == LTC_BATCH_OK && ferror(in)) {
        fprintf(stderr, "group_file: cannot read %s\n", path != NULL ? path : "standard input");
        result = LTC_BATCH_ERROR_STATE;
    } else if (result == LTC_BATCH_OK) {
        result = ltc_batch_feed(batch, NULL, 0, 1);
    }
    if (result != LTC_BATCH_OK && !ferror(in)) fprintf(stderr, "group_file: %s\n", ltc_batch_error_text(result));
    ltc_batch_destroy(batch);
    if (in != stdin) fclose(in);
    fprintf(stderr, "%llu lines: %llu accepted, %llu rejected\n", counts.lines, counts.accepted, counts.rejected);
    return result == LTC_BATCH_OK ? 0 : 1;
}
