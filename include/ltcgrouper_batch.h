/*
 * ltcgrouper batches: a whole file of assessment lines in, one row per line
 * out, in input order.
 *
 * The one-line calls of ltcgrouper.h group a line the caller has already
 * cut out and converted.  A batch does what every program around them needs
 * before and after that, once, for every host: it takes the bytes of a file
 * in chunks of any size, splits them into lines, chooses the file's encoding
 * (CP949, UTF-8 or UTF-16) and converts UTF-8 and UTF-16 lines to CP949, rejects the lines the
 * library cannot be given (a NUL byte, text CP949 cannot hold), groups the
 * lines on worker threads and hands the rows back in input order.
 *
 * Unlike the one-line calls, a batch allocates memory (within the budget its
 * options give) and, with worker threads, starts threads.  It does no I/O:
 * the caller reads the file and writes the results.
 *
 * A typical use (error checks left out):
 *
 *     static int LTC_CALL print_row(void *user, const ltc_batch_block *block) {
 *         for (size_t i = 0; i < block->row_count; ++i) {
 *             const ltc_batch_row *r = &block->rows[i];
 *             printf("%llu %s\n", (unsigned long long)r->line,
 *                    r->result == 1 ? r->group_code : r->findings[0].message_utf8);
 *         }
 *         return 0;
 *     }
 *
 *     ltc_batch_options o;
 *     ltc_batch_options_init(&o);
 *     o.threads = 4;
 *     ltc_batch *b = ltc_batch_create(&o, print_row, NULL, NULL, &error);
 *     while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
 *         ltc_batch_feed(b, buffer, n, 0);
 *     ltc_batch_feed(b, NULL, 0, 1);          // the end: every row delivered
 *     ltc_batch_destroy(b);
 *
 * Lines.  LF ends a line; a CR before the LF stays on the line (the library
 * cuts a trailing CR LF); a last line without LF is a line, an empty end is
 * not; an empty line is a line.  Of a line, the first LTC_BATCH_KEPT_BYTES
 * bytes are kept (the library reads 600 of them, a UTF-8 line needs at most
 * half as many again) and its full length is still counted.  A UTF-8 file
 * loses a byte order mark at the start of its first line.  A line that holds
 * a NUL byte anywhere, or a UTF-8 line that is not valid UTF-8 or holds a
 * character CP949 does not have, is not grouped: its row has stage
 * LTC_STAGE_INPUT and one finding saying so.
 *
 * UTF-16.  In a UTF-16 input the unit of text is the two-byte code unit:
 * the LF code unit (0A 00 little endian, 00 0A big endian) ends a line, a
 * NUL is the code unit 0, and the byte order mark (FF FE or FE FF) is
 * dropped from the first line.  Offsets, lengths and byte positions in
 * messages still count the input's bytes (a line's length leaves out the
 * two bytes of its LF), so that a row's offset and length find its bytes in
 * the file.  A character beyond the Basic Multilingual Plane (a surrogate
 * pair), a lone surrogate or an odd last byte makes an input-stage row, as
 * text CP949 cannot hold does in UTF-8.  Of an input whose encoding is
 * decided from its start, one that reads as UTF-16 without a byte order
 * mark is not read at all: the feeding call returns
 * LTC_BATCH_ERROR_UTF16_WITHOUT_BOM once and delivers no row, so that the
 * caller says so once for the whole input (it may feed it again after
 * ltc_batch_reset, to a batch made with a UTF-16 encoding).
 *
 * Threads.  A batch belongs to one thread at a time: its functions must not
 * be called concurrently for the same batch, nor from its own callbacks.
 * Different batches are independent.  The deliver callback runs on the
 * thread that feeds the batch (ltc_batch_feed, ltc_batch_get_buffer,
 * ltc_batch_feed_buffer, ltc_batch_feed_line), one block at a
 * time, in input order.  The prepare callback (optional) runs as soon as a
 * block's rows are made, on the worker thread that made them, for several
 * blocks at once and in any order; it is for work that should run in
 * parallel before the rows are delivered (formatting them as text, say).
 * With threads 0 or 1 there are no worker threads: lines are grouped on the
 * feeding thread, and both callbacks run there.
 *
 * Row layouts.  ltc_batch_row and ltc_batch_finding come in arrays, so a
 * caller reads them with the sizes it was built with: the batch lays them
 * out as the caller's version of this header does, which it tells from
 * ltc_batch_options.size.  A caller built before row_contents was added
 * passes the size without it and gets rows and findings of its own size
 * (without line_cp949, line_cp949_size and hint_utf8), as before.
 *
 * Lifetime.  The rows of a block, the findings and texts they point to are
 * valid until the deliver callback for that block returns.  Texts from the
 * library's tables (messages, field names, labels) are static and stay
 * valid as long as the library is loaded.  After a stop (a deliver callback
 * that returned non-zero, or an error), blocks that prepare saw but that
 * were not delivered are dropped without a callback: what prepare hangs on
 * user_data should be memory the host can free on its own (a pool it keeps
 * beside the batch, say), not something only deliver can let go.
 */
#ifndef LTCGROUPER_BATCH_H
#define LTCGROUPER_BATCH_H

#include "ltcgrouper.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A batch; made by ltc_batch_create, freed by ltc_batch_destroy. */
typedef struct ltc_batch ltc_batch;

/* Bytes of a line that are kept; the rest is counted in its length. */
#define LTC_BATCH_KEPT_BYTES 4096

/* The stage of a line that never reached the grouping call (see Lines). */
#define LTC_STAGE_INPUT 3

/* The encoding of the input. */
#define LTC_BATCH_ENCODING_AUTO 0   /* decided from the first 64 KiB (or the whole input if shorter):
                                       UTF-16 when it starts with a UTF-16 byte order mark (FF FE: little
                                       endian, FE FF: big endian); UTF-8 when it starts with a UTF-8
                                       byte order mark, or is valid UTF-8 text holding Hangul; refused
                                       when it reads as UTF-16 without a byte order mark (see UTF-16);
                                       CP949 otherwise */
#define LTC_BATCH_ENCODING_CP949 1
#define LTC_BATCH_ENCODING_UTF8 2
#define LTC_BATCH_ENCODING_UTF16LE 3  /* a byte order mark at the start is dropped; none is needed */
#define LTC_BATCH_ENCODING_UTF16BE 4

/* Result codes of the batch functions. */
#define LTC_BATCH_OK 0
#define LTC_BATCH_ERROR_ARGUMENT -1  /* a NULL batch, bad options, a NULL pointer with a size */
#define LTC_BATCH_ERROR_STATE -2     /* fed after the last chunk, or the batch stopped before */
#define LTC_BATCH_ERROR_MEMORY -3    /* memory could not be had, or the budget is too small */
#define LTC_BATCH_ERROR_THREADS -4   /* worker threads could not be started */
#define LTC_BATCH_STOPPED -5         /* a deliver callback returned non-zero: nothing more is delivered */
#define LTC_BATCH_ERROR_UTF16_WITHOUT_BOM -6  /* the encoding was to be decided from the start, which reads
                                                 as UTF-16 without a byte order mark: nothing is read
                                                 (save it as CP949 or UTF-8, or as UTF-16 with its byte
                                                 order mark, or make the batch with a UTF-16 encoding) */

/* Message ids of the input-stage findings (library messages have ids >= 1). */
#define LTC_BATCH_MESSAGE_NUL_BYTE -2       /* "입력 줄에 NUL 바이트(0x00)가 있습니다 (N번째 바이트)" */
#define LTC_BATCH_MESSAGE_UNCONVERTIBLE -3  /* "input line is not UTF-8 text that CP949 can hold (byte N)",
                                               or "... UTF-16 text ..." in a UTF-16 input */

/* Row flags. */
#define LTC_BATCH_ROW_CUT 1u                   /* the line is longer than the kept bytes */
#define LTC_BATCH_ROW_CONTRADICTS_ENCODING 2u  /* the first line of an input whose encoding was decided
                                                  from its start (LTC_BATCH_ENCODING_AUTO) that reads
                                                  as the other encoding: not UTF-8 in a UTF-8 input,
                                                  UTF-8 with Hangul in a CP949 one.  Final when the
                                                  row is delivered: prepare may also see it on a
                                                  later such line */

typedef struct ltc_batch_options {
    uint32_t size;            /* set by the caller: sizeof(ltc_batch_options) */
    int32_t input_encoding;   /* LTC_BATCH_ENCODING_*; default AUTO */
    uint32_t explain_options; /* 0 (the first finding of a line) or LTC_EXPLAIN_ALL_FINDINGS */
    int32_t max_findings;     /* with all findings, at most this many per line (1 .. LTC_MAX_FINDINGS;
                                 0: LTC_MAX_FINDINGS); more_findings tells of the rest */
    int32_t threads;          /* worker threads, 0 .. 1024 (at most 64 are started, and no more than the
                                 machine has processors, two at least); 0 or 1: none, the
                                 feeding thread groups.  Builds without threads (WebAssembly) take any
                                 value as 0. */
    uint64_t memory_budget;   /* bytes the batch may hold at once (lines, rows, texts, converted text);
                                 0: LTC_BATCH_DEFAULT_BUDGET.  At least LTC_BATCH_MIN_BUDGET. */
    uint32_t row_contents;    /* what rows carry besides their results: LTC_BATCH_WITH_LINE,
                                 LTC_BATCH_WITH_HINTS, or both; default 0.  Added last: the size
                                 without it (offsetof(ltc_batch_options, row_contents)) is accepted,
                                 and the rows then come as that version laid them out (see Row
                                 layouts) */
} ltc_batch_options;

/* What rows carry besides their results (ltc_batch_options.row_contents). */
#define LTC_BATCH_WITH_LINE 1u    /* each row's line_cp949: the line as the library read it */
#define LTC_BATCH_WITH_HINTS 2u   /* each finding's hint_utf8, made on the worker threads */

#define LTC_BATCH_DEFAULT_BUDGET (32u << 20)
#define LTC_BATCH_MIN_BUDGET (1u << 20)

/* One finding: the message and the form item it names. */
typedef struct ltc_batch_finding {
    int32_t message_id;          /* the library's message number (>= 1), or LTC_BATCH_MESSAGE_* */
    const char *message_cp949;   /* NUL-terminated, as kx_cf_getcode12 writes it */
    const char *message_utf8;
    int32_t field_id;            /* the record field's number, -1 when the finding names none */
    const char *field_name;      /* "" when none, e.g. "a8_education_level" */
    const char *field_label_utf8;/* the item's Korean label as the form names it, "" when none */
    int32_t position;            /* 0-based byte position on the line, -1 when none */
    int32_t width;               /* bytes on the line, 0 when none */
    const char *rule;            /* the rule's id (ASCII, see ltc_rule_get; "input:nul" and
                                    "input:encoding" at stage input); static, never NULL */

    /* Added with row_contents (see Row layouts). */
    const char *hint_utf8;       /* with LTC_BATCH_WITH_HINTS: what ltc_rule_hint says of the rule on
                                    the row's line_cp949 (at stage input on an empty line), control
                                    bytes shown as \xNN; "" when the rule has none, or without
                                    LTC_BATCH_WITH_HINTS.  Never NULL */
} ltc_batch_finding;

/* One line's result. */
typedef struct ltc_batch_row {
    uint64_t line;               /* 1-based number of the line in its input */
    uint64_t offset;             /* of the line's first byte in the input (after a dropped byte order mark) */
    uint64_t length;             /* the line's bytes without its LF, all of them (kept or not) */
    uint32_t flags;              /* LTC_BATCH_ROW_* */
    int32_t result;              /* 1 accepted, -1 rejected */
    int32_t stage;               /* LTC_STAGE_PARSING, _VALIDATION, _CLASSIFIED or _INPUT */
    char group_code[LTC_CODE_SIZE + 1];  /* "" when rejected or when no group applies */
    char layout[4];              /* "089", "090", "091", "092" or "U"; "" at stage input */
    int32_t line_length;         /* bytes the grouping call saw after the line end was cut; 0 at stage input */

    /* Classification; all zero unless stage is LTC_STAGE_CLASSIFIED (as in ltc_explanation). */
    int32_t rule_set;
    int32_t adl_score;
    int32_t ulcer_total;
    int32_t skin_care_count;
    int32_t tube_feeding_indicator;
    int32_t parenteral_nutrition_indicator;
    int32_t category_met[6];
    char subgroup_code[6][3];
    char major_category[2];
    int32_t category1_tier_count;

    /* Rejected: at least one finding, the first being what kx_cf_getcode12
     * reports; without all findings exactly one.  Accepted: none. */
    int32_t finding_count;
    int32_t more_findings;       /* 1 when findings beyond max_findings were left out */
    const ltc_batch_finding *findings;

    /* Accepted: the id of the rule that met each category 1 to 6, "" when
     * the category was not met; all "" when rejected.  Static, never NULL. */
    const char *category_rules[6];

    /* Added with row_contents (see Row layouts).  With LTC_BATCH_WITH_LINE:
     * the line as the library read it, that is its kept bytes (at most
     * LTC_BATCH_KEPT_BYTES of the input; without the LF, a CR before it
     * kept) in CP949, converted from UTF-8 or UTF-16 (a character cut where
     * the kept bytes end left out), NUL-terminated, line_cp949_size bytes
     * before the NUL.  At stage input, of a line with a NUL byte: the same,
     * NULs and all (none, size 0, when its kept bytes do not convert); of a
     * line that cannot be converted: none.  Without LTC_BATCH_WITH_LINE: ""
     * and 0.  Valid until the deliver callback for the block returns. */
    const char *line_cp949;
    uint32_t line_cp949_size;
} ltc_batch_row;

/* Rows of consecutive lines. */
typedef struct ltc_batch_block {
    uint64_t sequence;           /* 0, 1, 2 ... in input order, from the start of the input; set when
                                    the block is delivered (prepare sees 0) */
    const ltc_batch_row *rows;
    size_t row_count;
    void *user_data;             /* NULL; the prepare callback may set it, deliver gets it back */
    size_t user_bytes;           /* 0; the prepare callback may set it to the bytes it made for the
                                    block (its rows as text, say): they count against the budget
                                    until the block is delivered.  The batch keeps room for as many
                                    as prepare made for one block so far: no new block is made, and
                                    no prepare call runs, while they would not fit (until the first
                                    call tells, rows are made for one block at a time).  A block
                                    whose bytes alone exceed the budget is delivered alone, with
                                    nothing else in flight; memory_peak then tells of it */
} ltc_batch_block;

/* Runs on a worker thread as soon as a block is made (see Threads). */
typedef void (LTC_CALL *ltc_batch_prepare_fn)(void *user, ltc_batch_block *block);
/* Runs on the feeding thread, block after block in input order.  Returning
 * non-zero stops the batch, with or without worker threads: no further
 * block is delivered (not even the rest of the lines already fed), the
 * feeding call returns LTC_BATCH_STOPPED, and the rows made and not
 * delivered are let go. */
typedef int (LTC_CALL *ltc_batch_deliver_fn)(void *user, const ltc_batch_block *block);

/* Sets *options to the defaults (and its size). */
LTC_API void LTC_CALL ltc_batch_options_init(ltc_batch_options *options);

/* Makes a batch; NULL on failure, with *error (if not NULL) set to an
 * LTC_BATCH_ERROR_* code.  options NULL: the defaults.  deliver must not be
 * NULL; prepare may be; user is passed to both. */
LTC_API ltc_batch *LTC_CALL ltc_batch_create(const ltc_batch_options *options, ltc_batch_deliver_fn deliver,
                                             ltc_batch_prepare_fn prepare, void *user, int32_t *error);

/* Feeds the next size bytes of the input; last non-zero marks the end of the
 * input (data may then be NULL with size 0).  Rows are delivered during the
 * call as they are ready; when the call with `last` returns LTC_BATCH_OK,
 * every row has been delivered.  The call may wait for worker threads, so
 * that the batch keeps within its budget. */
LTC_API int32_t LTC_CALL ltc_batch_feed(ltc_batch *batch, const char *data, size_t size, int32_t last);

/* The same as ltc_batch_feed, without its copy: ltc_batch_get_buffer lends
 * room for the next bytes of the input inside the batch (*room bytes, at
 * least 4 KiB and at most 128 KiB; NULL and *room 0 when the batch takes no
 * input now or memory could not be had); the caller writes up to *room
 * bytes there (a read from its file, say) and gives their number to
 * ltc_batch_feed_buffer, which splits them where they lie.  The room is
 * valid until that call.  Both may deliver rows, as ltc_batch_feed does.
 * Any other call that feeds or resets the batch in between
 * (ltc_batch_feed, ltc_batch_feed_line, ltc_batch_reset, or
 * ltc_batch_get_buffer again) ends the loan: the room is no longer the
 * batch's to lend, and the next ltc_batch_feed_buffer takes nothing and
 * returns LTC_BATCH_ERROR_STATE (ltc_batch_get_info leaves a loan alone).
 *
 *     size_t room;
 *     for (int last = 0; !last;) {
 *         char *to = ltc_batch_get_buffer(b, &room);
 *         size_t n = fread(to, 1, room, f);
 *         last = n == 0;
 *         ltc_batch_feed_buffer(b, n, last);
 *     }
 */
LTC_API char *LTC_CALL ltc_batch_get_buffer(ltc_batch *batch, size_t *room);
LTC_API int32_t LTC_CALL ltc_batch_feed_buffer(ltc_batch *batch, size_t size, int32_t last);

/* Feeds one whole line: its size bytes as they stand, an LF among them part
 * of the line.  Not split, no byte order mark dropped, converted from UTF-8
 * or UTF-16 when the batch's encoding is LTC_BATCH_ENCODING_UTF8,
 * _UTF16LE or _UTF16BE (AUTO counts as CP949 here).  Its row comes with the next blocks; ltc_batch_feed(batch,
 * NULL, 0, 1) ends the input.  An input is fed either by chunks or by lines. */
LTC_API int32_t LTC_CALL ltc_batch_feed_line(ltc_batch *batch, const char *line, size_t size);

/* Starts a new input after the end of the last one (or after a stop): line
 * numbers, offsets and the encoding decision start again; the threads are
 * kept, and of the memory kept for reuse what the start of an input takes
 * (the rest is let go).  The batch then holds for its input what a new one
 * holds (see memory_in_use), however many inputs it stopped before. */
LTC_API int32_t LTC_CALL ltc_batch_reset(ltc_batch *batch);

typedef struct ltc_batch_info {
    uint32_t size;               /* set by the caller: sizeof(ltc_batch_info) */
    int32_t encoding;            /* LTC_BATCH_ENCODING_CP949, _UTF8, _UTF16LE or _UTF16BE once decided,
                                    _AUTO before (and after LTC_BATCH_ERROR_UTF16_WITHOUT_BOM) */
    int32_t encoding_detected;   /* 1 when it was decided from the input's start */
    int32_t threads;             /* worker threads started (0: none) */
    uint64_t lines;              /* lines of the current input delivered so far */
    uint64_t bytes;              /* bytes of the current input fed so far */
    uint64_t first_contradicting_line;  /* see LTC_BATCH_ROW_CONTRADICTS_ENCODING; 0: none so far */
    uint64_t memory_budget;
    uint64_t memory_peak;        /* the most the batch has held at once */
    uint64_t memory_in_use;      /* what it holds now for itself and its input, less the blocks and rows it
                                    keeps for reuse and the bytes prepare made; after ltc_batch_reset what a
                                    new batch holds.  Added last: a smaller size without it is accepted */
} ltc_batch_info;

/* Fills *info (as many of its fields as its size holds);
 * LTC_BATCH_ERROR_ARGUMENT when info is NULL or its size is smaller than
 * the first version's (up to memory_peak). */
LTC_API int32_t LTC_CALL ltc_batch_get_info(const ltc_batch *batch, ltc_batch_info *info);

/* Stops the worker threads and frees everything.  NULL is allowed. */
LTC_API void LTC_CALL ltc_batch_destroy(ltc_batch *batch);

/* A text of a result code, in English ("out of memory", ...). */
LTC_API const char *LTC_CALL ltc_batch_error_text(int32_t code);

/* ---- UTF-8 and CP949 ------------------------------------------------------
 *
 * The converter the batches use, for hosts that convert texts themselves.
 * Strict both ways: UTF-8 must be well-formed (no overlong forms, no
 * surrogates), CP949 pairs must be ones CP949 maps; no character is
 * replaced.  Allocation-free.
 */

/* Converts in_size bytes of UTF-8 into CP949 at out (out_size bytes; 2 *
 * in_size always suffices).  Returns the bytes written (no NUL is added), or
 * -1 when a byte cannot be converted, with *bad_offset (if not NULL) its
 * offset, or -2 when out is too small. */
LTC_API int64_t LTC_CALL ltc_utf8_to_cp949(const char *in, size_t in_size, char *out, size_t out_size,
                                           size_t *bad_offset);

/* Converts CP949 into UTF-8 (3 * in_size / 2 + 1 bytes of out always
 * suffice), with the same results. */
LTC_API int64_t LTC_CALL ltc_cp949_to_utf8(const char *in, size_t in_size, char *out, size_t out_size,
                                           size_t *bad_offset);

#ifdef __cplusplus
}
#endif

#endif /* LTCGROUPER_BATCH_H */
