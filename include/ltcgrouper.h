/*
 * ltcgrouper: patient grouping for long-term care hospitals.
 *
 * One call groups one assessment line (fixed-width CP949 text of one of the
 * form versions that ltc_form_version_get() lists, the unversioned
 * 258-character line among them) into a payment group "A11" .. "A73", or
 * rejects it with one Korean message (CP949) naming the form item that is
 * wrong.
 *
 * The library allocates nothing, does no I/O and keeps no state between
 * calls; calls from several threads at once are safe.
 */
#ifndef LTCGROUPER_H
#define LTCGROUPER_H

#include <stdint.h>

/* Calling convention and export of the library's functions.  On Windows
 * they are exported by their plain names from ltcgrouper.dll (32-bit, where
 * they are stdcall) and ltcgrouper64.dll (64-bit, where compilers ignore
 * __stdcall: x64 has one convention); elsewhere they use the platform's
 * default convention. */
#if defined(_WIN32)
#  define LTC_CALL __stdcall
#  if defined(LTCGROUPER_BUILDING_DLL)
#    define LTC_API __declspec(dllexport)
#  else
#    define LTC_API
#  endif
#else
#  define LTC_CALL
#  if defined(LTCGROUPER_BUILDING_DLL)
#    define LTC_API __attribute__((visibility("default")))
#  else
#    define LTC_API
#  endif
#endif

/* The version of this header: LTC_VERSION_NUMBER is major * 10000 +
 * minor * 100 + patch (10203 for 1.2.3).  ltc_version_number() gives the
 * same number for the library that is loaded, so that a program can refuse
 * one older than the header it was compiled with:
 *
 *     if (ltc_version_number() < LTC_VERSION_NUMBER) { ... refuse ... }
 */
#define LTC_VERSION_MAJOR 1
#define LTC_VERSION_MINOR 0
#define LTC_VERSION_PATCH 0
#define LTC_VERSION_NUMBER (LTC_VERSION_MAJOR * 10000 + LTC_VERSION_MINOR * 100 + LTC_VERSION_PATCH)

/* Buffer sizes the caller provides. */
#define LTC_CODE_SIZE 3          /* out_code: exactly 3 bytes are written, no NUL */
#define LTC_MESSAGE_SIZE 135     /* out_error: the longest message is 134 bytes + NUL */
#define LTC_MAX_LINE 600         /* bytes of input_line looked at, at most */

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Groups one assessment.
 *
 *   input_line  NUL-terminated CP949 text; at most its first 600 bytes are
 *               read.  A trailing CR LF and trailing blanks are allowed.
 *               NULL is treated as an empty text.
 *   out_code    at least 3 bytes.  On success receives the 3 characters of
 *               the group code (three NUL bytes if no group applies); bytes
 *               after the third are never written.
 *   out_error   at least 135 bytes.  On failure receives the message and
 *               its terminating NUL.
 *
 * Returns 1 when the assessment is accepted (out_error untouched) and -1
 * when it is rejected (out_code untouched).  A NULL out_code or out_error
 * makes the call return -1 without writing anything.
 */
LTC_API int32_t LTC_CALL kx_cf_getcode12(const char *input_line, char *out_code,
                                         char *out_error);

/*
 * The library's version and the form rules it carries, as a static
 * NUL-terminated ASCII text that starts "ltcgrouper X.Y.Z", for example
 * "ltcgrouper 1.0.0 (forms 089 010 ... and the unversioned line; rule sets
 * ...)".  Never NULL; the text must not be freed or written.
 */
LTC_API const char *LTC_CALL ltc_version(void);

/*
 * The library's version as one number, major * 10000 + minor * 100 + patch
 * (LTC_VERSION_NUMBER of the header the library was built with).
 */
LTC_API int32_t LTC_CALL ltc_version_number(void);

/* ---- The form versions ---------------------------------------------------
 *
 * The versions of the assessment form the library reads, one entry each, in
 * the order the forms came out (the order of ltc_version()'s text and of
 * ltc_rule's versions), the unversioned line (a line without a version code)
 * last.  Tools take their lists of versions, lengths and names from here.
 */

#define LTC_FORM_VERSION_TEXT_SIZE 128  /* the wording of a rule set + NUL, with room to grow */

typedef struct ltc_form_version_info {
    uint32_t size;              /* set by the caller: sizeof(ltc_form_version_info) */
    char code[4];               /* the version code at the start of a line: "089"; "" for the unversioned line */
    char label[4];              /* its name in the tools and in ltc_rule's versions: "089"; "U" */
    char layout[4];             /* its layout family, as ltc_explanation's layout: "089" for 089 and 010; "U" */
    int32_t rule_set;           /* the classification rules that apply: 1, 2 or 3 */
    uint32_t bit;               /* 1 << its index: its bit in a set of versions */
    int32_t fields_start;       /* where its first field lies: 3 after the version code, 0 */
    int32_t required_length;    /* the shortest line accepted, in bytes (without line end and trailing blanks) */
    int32_t maximum_length;     /* the layout length: bytes read at most */
    int32_t exact_length;       /* 1 when only required_length is accepted */
    int32_t signature_length;   /* the optional signature block that ends the layout, 0 when none */
    char label_utf8[32];        /* its name in Korean: "089"; "구 서식" */
    char label_en[32];          /* its name in English: "089"; "unversioned" */
    char rule_set_utf8[LTC_FORM_VERSION_TEXT_SIZE];  /* the versions of its rule set in Korean:
                                                        "서식 090·011의 기준" */
    char rule_set_en[LTC_FORM_VERSION_TEXT_SIZE];    /* and in English: "forms 090 and 011" */
} ltc_form_version_info;

/* The number of form versions, the unversioned line included. */
LTC_API int32_t LTC_CALL ltc_form_version_count(void);

/* Fills *out with form version number `index` (from 0).  Returns 1; 0 past
 * the end (or before the start); -1 when out is NULL or out->size is less
 * than sizeof(ltc_form_version_info). */
LTC_API int32_t LTC_CALL ltc_form_version_get(int32_t index, ltc_form_version_info *out);

/* ---- Explaining a result ------------------------------------------------
 *
 * ltc_explain groups a line exactly as kx_cf_getcode12 does (the same code
 * runs) and reports how the result came about: the message in CP949 and in
 * UTF-8, the form item that failed and where it lies on the line, or the
 * indicators, categories and rule labels that decided the group.
 *
 * The result structs start with their own size, which the caller sets:
 * members are only ever appended, and the library writes no byte past the
 * size the caller gives.
 */

#define LTC_MESSAGE_UTF8_SIZE 208  /* the longest message in UTF-8 + NUL */
#define LTC_FIELD_NAME_SIZE 48     /* the longest record field name + NUL */
#define LTC_FIELD_RAW_SIZE 256     /* the widest field's bytes + NUL */
#define LTC_MAX_FINDINGS 64        /* findings that fit in one explanation */
#define LTC_FIELD_LABEL_SIZE 128   /* the longest Korean field label in UTF-8 + NUL */
#define LTC_RULE_ID_SIZE 24        /* the longest rule id + NUL */

/* Options of ltc_explain. */
#define LTC_EXPLAIN_ALL_FINDINGS 1u  /* record every failing rule, not only the first */

/* Where a call ended. */
#define LTC_STAGE_PARSING 0      /* the line was rejected while it was read */
#define LTC_STAGE_VALIDATION 1   /* a rule of the form rejected it */
#define LTC_STAGE_CLASSIFIED 2   /* accepted and classified */

/* One failing rule: its message and the form item it names. */
typedef struct ltc_finding {
    char message_cp949[LTC_MESSAGE_SIZE];     /* as kx_cf_getcode12 writes it */
    char message_utf8[LTC_MESSAGE_UTF8_SIZE];
    char field_name[LTC_FIELD_NAME_SIZE];     /* record field, "" when the rule names none */
    int32_t field_position;                   /* 0-based byte position on the line, -1 if none */
    int32_t field_width;                      /* bytes on the line, 0 if none */
} ltc_finding;

typedef struct ltc_explanation {
    uint32_t size;              /* set by the caller: sizeof(ltc_explanation) */

    int32_t result;             /* 1 accepted, -1 rejected: kx_cf_getcode12's result */
    int32_t stage;              /* LTC_STAGE_* */
    char group_code[LTC_CODE_SIZE + 1];  /* the 3 code bytes and a NUL; "" when rejected
                                            or when no group applies */
    char layout[4];             /* the line's layout: "089", "090", "091", "092" or "U" */
    int32_t line_length;        /* bytes of the line after its line end was cut */

    /* The first failure (what kx_cf_getcode12 reports); empty when accepted. */
    ltc_finding failure;

    /* Classification; all zero unless stage is LTC_STAGE_CLASSIFIED. */
    int32_t rule_set;           /* the rule set of the line's form version (ltc_form_version_info) */
    int32_t adl_score;
    int32_t ulcer_total;
    int32_t skin_care_count;
    int32_t tube_feeding_indicator;
    int32_t parenteral_nutrition_indicator;
    int32_t category_met[6];    /* categories 1 to 6: 1 met, 0 not */
    char subgroup_code[6][3];   /* the rule label that met each category ("2I"), "" if not met */
    char major_category[2];     /* "A" .. "G" */
    int32_t category1_tier_count;

    /* With LTC_EXPLAIN_ALL_FINDINGS: every failing rule in the order of the
     * form, the first being `failure`.  A rule that depends on an item that
     * has already failed is not run.  Without the option: finding_count is 0. */
    int32_t finding_count;
    int32_t more_findings;      /* 1 when there were more than LTC_MAX_FINDINGS */
    ltc_finding findings[LTC_MAX_FINDINGS];

    /* Appended: the Korean label (UTF-8) of each finding's form item as the
     * form names it ("A.9 " and the item's name for a9_systolic_bp); "" when
     * the rule names no item.  Written only when size covers them.  (ltc_finding itself does not grow:
     * it is embedded above, and growing it would move every member after
     * `failure` for callers built with the older header.) */
    char failure_label_utf8[LTC_FIELD_LABEL_SIZE];
    char finding_labels_utf8[LTC_MAX_FINDINGS][LTC_FIELD_LABEL_SIZE];

    /* Appended: the id of each rule (ASCII, see ltc_rule_get): of the first
     * failure and of each finding; for an accepted line, of the rule that
     * met each category 1 to 6 ("" when the category was not met).  "" where
     * there is nothing to name.  Written only when size covers them.  An id
     * names one check of the library for good: it keeps its meaning when a
     * message is reworded, and the id of a retired check is never reused. */
    char failure_rule[LTC_RULE_ID_SIZE];
    char finding_rules[LTC_MAX_FINDINGS][LTC_RULE_ID_SIZE];
    char category_rules[6][LTC_RULE_ID_SIZE];
} ltc_explanation;

/*
 * Groups input_line (as kx_cf_getcode12) and fills *out.  options: 0 or
 * LTC_EXPLAIN_ALL_FINDINGS.  Returns the grouping result, 1 or -1, or 0 when
 * out is NULL or out->size is not the size of a version of the struct: the
 * first (up to `findings`), the second (up to `finding_labels_utf8`), or this
 * one or larger (nothing is written then).  With an older version's size the
 * members appended after it are not written.
 */
LTC_API int32_t LTC_CALL ltc_explain(const char *input_line, uint32_t options, ltc_explanation *out);

/* One field of a line's layout. */
typedef struct ltc_field {
    uint32_t size;              /* set by the caller: sizeof(ltc_field) */
    char name[LTC_FIELD_NAME_SIZE];  /* record field name, e.g. "a8_education_level" */
    int32_t position;           /* 0-based byte position on the line */
    int32_t width;              /* bytes on the line */
    int32_t present;            /* bytes the line actually holds there (0 .. width) */
    char raw[LTC_FIELD_RAW_SIZE];    /* those bytes as they stand (CP949) and a NUL */

    /* Appended, written only when size covers them: the field's Korean label
     * as the form names its item ("A.9 " and the item's name for
     * a9_systolic_bp), in UTF-8 and in CP949. */
    char label_utf8[LTC_FIELD_LABEL_SIZE];
    char label_cp949[LTC_FIELD_LABEL_SIZE];
} ltc_field;

/*
 * Walks the fields of input_line's layout in line order, the version code
 * first.  The layout is chosen by the line's version code as grouping
 * chooses it, whether or not the line is accepted.  Fills *out with field
 * number `index` (from 0) and returns 1; returns 0 past the last field and
 * -1 when out is NULL or out->size is not the size of a version of the
 * struct (the first, up to `raw`, or this one or larger).
 */
LTC_API int32_t LTC_CALL ltc_layout_field(const char *input_line, int32_t index, ltc_field *out);

/* ---- The rule catalogue ------------------------------------------------
 *
 * Every check the library makes, with the id that the results above carry:
 * the checks of reading a line (intake), the rules of the form (validation)
 * and the rules that lead from the form to the group (classification).  The
 * catalogue is made from the code that runs the checks, on the first call
 * of these functions (thread-safe), and never changes after.  Ids are ASCII,
 * at most 23 bytes, "<item>:<check>" such as "A.7:range" or "A.3:date"; an
 * id keeps its meaning for good, and the id of a retired check is never
 * reused.
 *
 * Order: intake's checks, then the rules of the form in the order they run,
 * then the classification's rules.
 */

#define LTC_RULE_INTAKE 1          /* reading the line */
#define LTC_RULE_VALIDATION 2      /* a rule of the form */
#define LTC_RULE_CLASSIFICATION 3  /* indicators, categories, major category, group */
#define LTC_RULE_TEXT_SIZE 1024  /* the longest text of the catalogue + NUL, with room to grow */

typedef struct ltc_rule {
    uint32_t size;                            /* set by the caller: sizeof(ltc_rule) */
    char id[LTC_RULE_ID_SIZE];
    int32_t kind;                             /* LTC_RULE_* */
    char section_utf8[64];                    /* the form's section as its messages name it ("A.일반적사항"),
                                                 "" when none */
    char versions[64];                        /* form versions it applies to, space separated, in
                                                 ltc_version()'s order: "089 010 090 ... U" */
    char items[LTC_RULE_TEXT_SIZE];           /* record field names it reads, space separated, the reported
                                                 item first */
    char condition_utf8[LTC_RULE_TEXT_SIZE];  /* when it is checked, plain Korean: "A.5 평가구분이 1일 때";
                                                 "" when always */
    char accepts_utf8[LTC_RULE_TEXT_SIZE];    /* what passes, plain Korean: "1~7", "YYYYMMDD 형식의 있는 날짜",
                                                 "공란(space)"; classification: the condition that must hold */
    char message_utf8[LTC_MESSAGE_UTF8_SIZE]; /* exactly as the library gives it ("N" for the number of an
                                                 input-stage message); "" for classification rules */
    char message_cp949[LTC_MESSAGE_SIZE];
    char leads_to_utf8[128];                  /* classification: what it leads to ("범주 2 충족 (2G)");
                                                 "" otherwise */
    char note_utf8[LTC_RULE_TEXT_SIZE];       /* "" or why no line can make the check fail */
} ltc_rule;

/* One item a rule reads.  A struct tag without a typedef, like `struct
 * stat` beside stat(): the function below has the same name. */
struct ltc_rule_item {
    uint32_t size;                            /* set by the caller: sizeof(struct ltc_rule_item) */
    char name[LTC_FIELD_NAME_SIZE];
    char label_utf8[LTC_FIELD_LABEL_SIZE];
    int32_t position;                         /* 0-based byte position on a line of the given form version,
                                                 -1 when that layout has no such item */
    int32_t width;                            /* bytes on the line, 0 when the layout has no such item */
};

/* The number of rules in the catalogue. */
LTC_API int32_t LTC_CALL ltc_rule_count(void);

/* Fills *out with rule number `index` (from 0).  Returns 1; 0 past the end
 * (or before the start); -1 when out is NULL or out->size is less than
 * sizeof(ltc_rule). */
LTC_API int32_t LTC_CALL ltc_rule_get(int32_t index, ltc_rule *out);

/* Fills *out with the rule of the given id.  Returns 1 when found, 0 when
 * no rule has that id (or id is NULL), -1 when out is NULL or its size is
 * too small. */
LTC_API int32_t LTC_CALL ltc_rule_find(const char *id, ltc_rule *out);

/* Item number `item` (from 0, in the order of ltc_rule's items) of rule
 * number `index`, with where it lies on a line of form_version (a version's
 * label as ltc_form_version_get() gives it: "089", or "U" for the
 * unversioned line; any other text is read as a line's version code would
 * be).  Returns 1; 0 past the rule's last item; -1 when
 * out is NULL or too small, form_version is NULL, or index or item is no
 * rule's or item's. */
LTC_API int32_t LTC_CALL ltc_rule_item(int32_t index, int32_t item, const char *form_version,
                                       struct ltc_rule_item *out);

/*
 * A hint beside a rule's message: what the rule with id `rule_id` wants,
 * said plainly, with what input_line (read as ltc_explain reads it) holds at
 * its items: "존재하지 않는 날짜입니다 (5월 32일, 이 줄: '19740532')", "서식
 * 091은(는) 356바이트 이상이어야 하는데 이 줄은 301바이트입니다", "1~6 중
 * 하나여야 합니다 (이 줄: '9')".  A byte of the line that is a control
 * character (0x00..0x1F, TAB among them, and 0x7F) or no CP949 text is shown
 * as \xNN, uppercase ("\x1B"), so the hint holds no control character.
 * Written to out_utf8 as UTF-8 and a NUL, at
 * most out_size bytes (cut at a whole character; 1024 is always enough).
 * Returns the bytes written without the NUL; 0 (and "") when the rule has
 * no hint or no such rule exists (classification rules have none); -1 when
 * out_utf8 is NULL or out_size is below 1.
 */
LTC_API int32_t LTC_CALL ltc_rule_hint(const char *rule_id, const char *input_line, char *out_utf8,
                                       int32_t out_size);

#ifdef __cplusplus
}
#endif

#endif /* LTCGROUPER_H */
