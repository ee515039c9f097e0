/* Groups every line of a file (or standard input) and prints one result per
 * line: the line number, then the group code or the rejection message.  A
 * small example of calling the library from C. */
#include "ltcgrouper.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    FILE *in = stdin;
    if (argc > 1 && (in = fopen(argv[1], "rb")) == NULL) {
        fprintf(stderr, "group_sample: cannot open %s\n", argv[1]);
        return 2;
    }
    char line[4096];
    long number = 0, accepted = 0, rejected = 0;
    int c = 0;
    while (c != EOF) {
        char code[LTC_CODE_SIZE];
        char message[LTC_MESSAGE_SIZE];
        /* One line up to its LF, whatever bytes it holds (a NUL among them
         * ends the text the library reads, not the line).  The library reads
         * at most 600 bytes: of a longer line, the rest is skipped. */
        size_t length = 0;
        while ((c = fgetc(in)) != EOF && c != '\n') {
            if (length < sizeof line - 1) line[length++] = (char)c;
        }
        if (c == EOF && length == 0) break;
        line[length] = '\0';
        ++number;
        if (kx_cf_getcode12(line, code, message) == 1) {
            ++accepted;
            printf("%ld\t%.3s\n", number, code);
        } else {
            ++rejected;
            printf("%ld\t%s\n", number, message);
        }
    }
    if (in != stdin) fclose(in);
    fprintf(stderr, "%ld lines: %ld accepted, %ld rejected\n", number, accepted, rejected);
    return 0;
}
