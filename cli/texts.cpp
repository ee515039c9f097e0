/*
 * Holds every user-facing text of the program in English and Korean and picks one language for the
 * whole process. The texts table has one row per text_id, in id order. Two compile-time checks
 * enforce that, so text() can index the table directly instead of searching. The language comes
 * from the user's environment or from a --lang argument and is stored with use_language. It then
 * steers text(), help_labels() and error_reason(). Anything fetched before use_language is called
 * comes out in English, because in_use starts as english.
 */
#include "texts.h"

#include "input_text.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#ifdef _WIN32
#include <windows.h>
#endif

namespace ltcgroup {

namespace {

// One message in both languages. id must equal the row's position in texts. Both strings may carry
// placeholders such as {0} or {1:.0f}, and some end in a newline of their own.
struct text_row {
    text_id id;
    const char *english;
    const char *korean;
};

// ORDER TEXTS.  The Korean uses the words of the Korean guide: 통과/반려,
// 분류군, 오류 메시지, 평가 파일, 줄.  A name (a file, an option) comes
// after a colon or in parentheses, never before a particle that depends on
// its last sound.
constexpr text_row texts[] = {
    {text_id::help_description,
     "Groups long-term care assessments (one fixed-width CP949 line each) into payment groups.",
     "요양병원 평가 파일(평가 한 건이 CP949 고정 길이 한 줄)을 검사하고 줄마다 분류군을 정합니다."},
    {text_id::help_footer,
     "Exit status: 0 done; 1 with --fail-on-reject when a line was rejected; 2 usage or I/O error;\n"
     "141 the reader of standard output went away (as with '| head'), quietly; -o files stay as they were.",
     "종료 코드: 0 끝까지 처리함; 1 --fail-on-reject를 주었고 반려된 줄이 있음; 2 사용법 오류나 입출력 오류;\n"
     "141 출력을 받던 쪽이 먼저 끝남('| more' 등). 메시지 없이 멈추고 -o 파일은 그대로 둡니다."},
    {text_id::help_options, "Options", "옵션"},
    {text_id::help_commands, "Subcommands", "명령"},
    {text_id::help_help_flag, "Print this help message and exit", "이 도움말을 보여 주고 끝냅니다"},
    {text_id::help_version_flag, "Display program version information and exit", "버전을 보여 주고 끝냅니다"},
    {text_id::help_files, "Input files; standard input when none or '-'",
     "평가 파일. 주지 않거나 '-'이면 표준 입력에서 읽습니다"},
    {text_id::help_format,
     "Output rows: csv (RFC 4180, UTF-8), jsonl, or ko-table: a table for spreadsheets with Korean\n"
     "column names, the item's Korean label, 1-based byte columns and a hint (UTF-8 with a byte order mark)",
     "결과 행의 형식: csv(RFC 4180, UTF-8), jsonl, 또는 ko-table: 엑셀용 한글 표(한글 열 이름,\n"
     "항목 이름, 1부터 센 위치, 도움말; BOM이 붙은 UTF-8)"},
    {text_id::help_input_encoding,
     "Encoding of the input lines: auto (each file's own: UTF-8 when it starts with a UTF-8 byte order mark "
     "or its first 64 KiB are UTF-8 text with Hangul, UTF-16 when it starts with a UTF-16 byte order mark, "
     "CP949 otherwise), cp949, utf-8, utf-16le or utf-16be. UTF-8 and UTF-16 lines are converted to CP949; "
     "a leading byte order mark is dropped",
     "평가 파일의 글자 인코딩: auto(파일마다 스스로 정함: UTF-8 표시(BOM)로 시작하거나 처음 64 KiB가 한글이 든 "
     "UTF-8 글자이면 UTF-8, UTF-16 표시(BOM)로 시작하면 UTF-16, 아니면 CP949), cp949, utf-8, utf-16le 또는 "
     "utf-16be. UTF-8과 UTF-16 줄은 CP949로 바꾸어 검사하고, 맨 앞의 BOM은 버립니다"},
    {text_id::help_threads, "Worker threads (default: the machine's cores; at most 64 are used)",
     "작업 스레드 수 (기본: CPU 코어 수, 64개까지 씀)"},
    {text_id::help_output,
     "Write the rows to this file instead of standard output (replaced only when the run succeeds)",
     "결과 행을 화면(표준 출력) 대신 이 파일에 씁니다 (끝까지 처리했을 때만 파일을 바꿈)"},
    {text_id::help_no_fsync,
     "With -o: put the file in place without waiting for the disk (a power loss soon after may then "
     "leave it empty or cut short)",
     "-o와 함께: 디스크에 다 쓰일 때까지 기다리지 않고 파일을 바꿉니다 (곧이어 전원이 꺼지면 파일이 비거나 "
     "잘릴 수 있음)"},
    {text_id::help_summary, "Print totals, patients per group and the most frequent rejections",
     "요약을 보여 줍니다: 통과·반려 건수, 분류군별 환자 수, 가장 많이 나온 오류 메시지"},
    {text_id::help_no_rows, "Write no rows (with --summary: the summary alone)",
     "결과 행을 쓰지 않습니다 (--summary와 함께: 요약만)"},
    {text_id::help_all_findings, "Report every failing rule of a line, not only the first (one CSV row each)",
     "한 줄의 첫 오류만이 아니라 모든 오류를 씁니다 (오류마다 CSV 한 행)"},
    {text_id::help_bom, "Start the CSV with a UTF-8 byte order mark (spreadsheet programs then read it as UTF-8)",
     "CSV 맨 앞에 UTF-8 표시(BOM)를 붙입니다 (그래야 Excel이 한글을 바르게 읽음)"},
    {text_id::help_fail_on_reject, "Exit with status 1 when any line was rejected",
     "반려된 줄이 있으면 종료 코드 1로 끝냅니다"},
    {text_id::help_lang, "Language of the help, the messages and the summary (default: the user's language)",
     "도움말, 메시지, 요약의 언어: ko 한국어, en 영어 (기본: 사용자의 언어 설정)"},
    {text_id::help_explain, "Decode one line and show why it was grouped or rejected",
     "한 줄을 항목마다 풀어 보여 주고, 왜 통과 또는 반려되었는지 알려 줍니다"},
    {text_id::help_explain_file, "Input file; standard input when none or '-'",
     "평가 파일. 주지 않거나 '-'이면 표준 입력에서 읽습니다"},
    {text_id::help_explain_line, "Line number in the file (default 1)", "파일 안의 줄 번호 (기본: 1번째 줄)"},
    {text_id::help_explain_input_encoding, "Encoding of the input: auto, cp949, utf-8, utf-16le or utf-16be",
     "평가 파일의 글자 인코딩: auto(스스로 정함), cp949, utf-8, utf-16le 또는 utf-16be"},
    {text_id::help_explain_all_findings, "List every failing rule", "한 줄의 모든 오류를 보여 줍니다"},
    {text_id::help_explain_footer,
     "Exit status: 0 done; 2 usage or I/O error, or the file has no such line;\n"
     "141 the reader of standard output went away (as with '| head'), quietly.",
     "종료 코드: 0 보여 줌; 2 사용법 오류나 입출력 오류, 또는 파일에 그 줄이 없음;\n"
     "141 출력을 받던 쪽이 먼저 끝남('| more' 등). 메시지 없이 멈춥니다."},
    {text_id::help_verify,
     "Compare a results file that a program wrote over a test file with the expected results",
     "프로그램이 시험용 평가 파일을 처리해 적은 결과 파일을 기대 결과와 한 줄씩 맞춰 봅니다"},
    {text_id::help_verify_expected,
     "The expected results (CSV: line,result,group,message; '-' for standard input)",
     "기대 결과 (CSV: line,result,group,message; '-'이면 표준 입력)"},
    {text_id::help_verify_results,
     "The results to check, in the same form, UTF-8 or CP949 ('-' for standard input)",
     "맞춰 볼 결과 파일, 같은 형식으로 UTF-8 또는 CP949 ('-'이면 표준 입력)"},
    {text_id::help_verify_footer,
     "Prints each line that differs and a verdict.  Exit status: 0 every line matches; 1 they differ;\n"
     "2 usage or I/O error, or a file that is not a results file.  The files are read as a stream; about\n"
     "40 bytes are kept per row (each different text once): 10 million rows take about 0.5 GB.",
     "다른 줄마다 무엇이 다른지와 마지막에 판정을 씁니다.  종료 코드: 0 모든 줄이 같음; 1 다른 줄이 있음;\n"
     "2 사용법 오류나 입출력 오류, 또는 결과 파일의 형식이 아닌 파일.  파일은 차례로 읽고 행마다 40바이트쯤만\n"
     "간직합니다(같은 글자는 한 번만): 1000만 행이면 메모리를 0.5 GB쯤 씁니다."},
    {text_id::help_rules, "List every check with its rule id (the rule column of the rows)",
     "모든 검사 규칙을 규칙 번호와 함께 보여 줍니다 (결과 행의 rule 열)"},
    {text_id::help_rules_format, "csv (UTF-8, no byte order mark), jsonl, or md (a Korean Markdown table)",
     "csv(UTF-8, BOM 없음), jsonl, md(한글 Markdown 표) 가운데 하나"},
    {text_id::help_rules_version,
     "Only the rules of this form version ({0} ... {1}, {2} for the unversioned line), with each item's\n"
     "1-based byte columns on its lines (\"64~66\")",
     "이 서식 버전({0} ... {1}, 구 서식은 {2})에 쓰는 규칙만, 항목마다 그 서식 줄에서의 위치\n"
     "(맨 앞 글자를 1번째로 센 바이트 자리, \"64~66\")와 함께 보여 줍니다"},
    {text_id::help_rules_footer, "A rule id keeps its meaning for good; the id of a retired rule is never used again.",
     "규칙 번호는 한 번 정하면 뜻이 바뀌지 않고, 없앤 규칙의 번호는 다시 쓰지 않습니다."},

    {text_id::usage_hint, "Run 'ltcgroup --help' for usage.", "사용법은 'ltcgroup --help'로 볼 수 있습니다."},
    {text_id::usage_unexpected_arguments, "{0}", "알 수 없는 옵션이나 인자입니다: {1}"},
    {text_id::usage_bad_value, "{0}", "옵션의 값이 맞지 않습니다: {0}"},
    {text_id::usage_other, "{0}", "명령을 알아들을 수 없습니다: {0}"},
    {text_id::usage_bom_for_csv_only, "--bom is for CSV output only", "--bom은 CSV 출력에만 쓸 수 있습니다"},

    {text_id::cannot_open, "cannot open {0}: {1}", "{0}: 열 수 없습니다 ({1})"},
    {text_id::cannot_read, "cannot read {0}: {1}", "{0}: 읽을 수 없습니다 ({1})"},
    {text_id::cannot_write, "cannot write {0}: {1}", "{0}: 쓸 수 없습니다 ({1})"},
    {text_id::cannot_write_rows_kept, "cannot write {0}: {1}; the rows are in {2}",
     "{0}: 쓸 수 없습니다 ({1}). 결과 행은 다음 파일에 있습니다: {2}"},
    {text_id::reader_went_away, "cannot write {0}: its reader went away", "{0}: 쓸 수 없습니다 (받던 쪽이 끝남)"},
    {text_id::input_replaced, "cannot read {0}: it was replaced after ltcgroup checked it",
     "{0}: 읽을 수 없습니다 (ltcgroup이 확인한 뒤 다른 파일로 바뀌었습니다)"},
    {text_id::output_is_input, "the output {0} is the input {1}; nothing was written",
     "출력 파일이 입력 파일과 같습니다 ({1}). 아무것도 쓰지 않았습니다"},
    {text_id::standard_output, "standard output", "표준 출력"},
    {text_id::out_of_memory, "out of memory", "메모리가 모자랍니다"},
    {text_id::cannot_start_grouping, "cannot start grouping: {0}", "분류를 시작할 수 없습니다: {0}"},
    {text_id::cannot_group_input, "cannot group {0}: {1}", "{0}: 분류하지 못했습니다 ({1})"},
    {text_id::cannot_group, "cannot group: {0}", "분류하지 못했습니다: {0}"},
    {text_id::no_such_line, "{0} has no line {1}", "{0}: {1}번째 줄이 없습니다"},
    {text_id::both_standard_input, "standard input can be one of the two files, not both",
     "두 파일 가운데 하나만 표준 입력('-')일 수 있습니다"},
    {text_id::verify_cr_line_ends,
     "{0}: its lines end in CR alone, without LF; save it with LF or CR LF line ends",
     "{0}: 줄이 LF 없이 CR로만 끝납니다. 줄 끝을 LF나 CR LF로 바꾸어 저장하십시오"},

    {text_id::note_read_as_utf8,
     "ltcgroup: reading {0} as UTF-8 (its start is UTF-8 text); --input-encoding cp949 reads it as CP949",
     "ltcgroup: {0}: 앞부분이 UTF-8 글자여서 UTF-8로 읽습니다. CP949로 읽으려면 --input-encoding cp949"},
    {text_id::note_read_as_utf16, "ltcgroup: reading {0} as UTF-16 (it starts with a UTF-16 byte order mark)",
     "ltcgroup: {0}: UTF-16 표시(BOM)로 시작하여 UTF-16으로 읽습니다"},
    {text_id::utf16_without_bom, utf16_without_bom_message_en, utf16_without_bom_message},
    {text_id::warning_not_utf8, "ltcgroup: warning: {0} is read as UTF-8, but its line {1} is not UTF-8 text",
     "ltcgroup: 경고: {0}: UTF-8로 읽고 있지만 {1}번째 줄은 UTF-8 글자가 아닙니다"},
    {text_id::warning_utf8_in_cp949,
     "ltcgroup: warning: {0} is read as CP949, but its line {1} is UTF-8 text with Hangul",
     "ltcgroup: 경고: {0}: CP949로 읽고 있지만 {1}번째 줄은 한글이 든 UTF-8 글자입니다"},

    {text_id::progress_lines, "{0} lines, {1:.0f} lines/s", "{0}줄, 초당 {1:.0f}줄"},
    {text_id::progress_left, ", {0:.0f}%, {1:.0f} s left", ", {0:.0f}%, 남은 시간 {1:.0f}초"},

    // The summary's columns line up in a terminal: a Hangul syllable takes
    // two columns, so the Korean headings carry their own spaces.
    {text_id::summary_title, "Summary\n", "요약\n"},
    {text_id::summary_lines, "  lines     {0:>12}\n", "  줄 수     {0:>12}\n"},
    {text_id::summary_accepted, "  accepted  {0:>12}  {1:5.1f}%\n", "  통과      {0:>12}  {1:5.1f}%\n"},
    {text_id::summary_rejected, "  rejected  {0:>12}  {1:5.1f}%\n", "  반려      {0:>12}  {1:5.1f}%\n"},
    {text_id::summary_encoding, "  encoding  {0}\n", "  인코딩    {0}\n"},
    {text_id::summary_groups_title, "\nPatients per group\n  group         patients\n",
     "\n분류군별 환자 수\n  분류군         환자 수\n"},
    {text_id::summary_no_group, "(none)", "(없음)"},
    {text_id::summary_none_accepted, "  (no line was accepted)\n", "  (통과한 줄이 없습니다)\n"},
    {text_id::summary_rejections_title, "\nMost frequent rejections, by rule\n         lines  rule                     message\n",
     "\n가장 많이 반려한 규칙\n         줄 수  규칙                     오류 메시지\n"},
    {text_id::summary_other_messages, "  ({0} other rules)\n", "  (그 밖의 규칙 {0}개)\n"},
    {text_id::summary_none_rejected, "  (no line was rejected)\n", "  (반려된 줄이 없습니다)\n"},
};
// text_id::count serves as the number of ids. Adding an id without a row, or a row without an id,
// fails compilation here.
static_assert(std::size(texts) == static_cast<std::size_t>(text_id::count), "a text without its row");

// Compares each row's id with its index. For example, if the help_options and help_commands rows
// were swapped, row 2 would hold help_commands and this returns false. Together with the size
// check above, this is what makes the direct indexing in text() valid.
constexpr bool in_order() {
    for (std::size_t i = 0; i < std::size(texts); ++i)
        if (texts[i].id != static_cast<text_id>(i)) return false;
    return true;
}
static_assert(in_order(), "ORDER TEXTS: the rows must follow text_id");

// The help formatter's words, and its kinds of values as the options show
// them (the kind, then what the option's check allows).
constexpr help_label korean_help_labels[] = {
    {"Usage", "사용법"},
    {"OPTIONS", "옵션"},
    {"SUBCOMMAND", "명령"},
    {"SUBCOMMANDS", "명령"},
    {"Positionals", "인자"},
    {"Options", "옵션"},
    {"Subcommands", "명령"},
    {"REQUIRED", "(꼭 필요)"},
    {"Needs", "함께 필요"},
    {"Excludes", "함께 쓸 수 없음"},
    {"TEXT", "파일"},
    {"TEXT:{csv,jsonl}", "형식:{csv,jsonl}"},
    {"TEXT:{auto,cp949,utf-8}", "인코딩:{auto,cp949,utf-8}"},
    {"TEXT:{ko,en}", "언어:{ko,en}"},
    {"UINT:UINT in [1 - 1024]", "개수:1~1024"},
    {"UINT:POSITIVE", "줄 번호:1부터"},
};

// Reasons for the system errors a run may meet; others keep the system's
// own (English) words.
struct reason_row {
    // The errno value the row translates; compared for equality in error_reason.
    int error;
    const char *korean;
};
// Searched from the top, so the first row with a matching errno wins. Several errno values may
// share one reason, as EACCES and EPERM do. The table is consulted only while Korean is in use.
constexpr reason_row korean_reasons[] = {
    {ENOENT, "파일이나 폴더가 없습니다"},
    {EACCES, "권한이 없습니다"},
    {EPERM, "권한이 없습니다"},
    {EISDIR, "파일이 아니라 폴더입니다"},
    {ENOTDIR, "경로 가운데 폴더가 아닌 것이 있습니다"},
    {ENOSPC, "디스크에 빈 자리가 없습니다"},
    {EROFS, "읽기 전용 디스크입니다"},
    {ENAMETOOLONG, "이름이 너무 깁니다"},
    {EMFILE, "열린 파일이 너무 많습니다"},
    {ENFILE, "열린 파일이 너무 많습니다"},
    {EIO, "디스크 입출력 오류입니다"},
    {EFBIG, "파일이 너무 큽니다"},
    {EBUSY, "다른 프로그램이 쓰고 있습니다"},
    {EINVAL, "잘못된 요청입니다"},
    {ENXIO, "장치나 주소가 없습니다"},
    {EILSEQ, "이름에 쓸 수 없는 글자가 있습니다"},
    {ENOMEM, "메모리가 모자랍니다"},
    {EPIPE, "받던 쪽이 끝났습니다"},
};

// Process-wide and unguarded. It is a plain variable, so writing it while another thread calls
// text() or error_reason() is a data race. It should be set before any such reader runs.
language in_use = language::english;

// A locale name that names Korean: "ko", or "ko" then its country, code
// set or modifier ("ko_KR.UTF-8", "ko.eucKR", "ko@...").
bool names_korean(const char *locale) {
    // The strncmp succeeds only when the first two characters are "ko", so locale[2] exists (at
    // worst it is the terminator). "ko" and "ko_KR.UTF-8" match, while "kok" and "KO_KR" do not;
    // the comparison is case-sensitive.
    return std::strncmp(locale, "ko", 2) == 0 &&
           (locale[2] == '\0' || locale[2] == '_' || locale[2] == '.' || locale[2] == '@' || locale[2] == '-');
}

} // namespace

// Windows: only the primary language of the user's UI language counts, so every Korean sublanguage
// gives korean. Elsewhere the environment is read in POSIX precedence.
language language_of_user() {
#ifdef _WIN32
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_KOREAN ? language::korean : language::english;
#else
    // The first variable with a non-empty value decides, even when it is not Korean. With LC_ALL=C
    // and LANG=ko_KR.UTF-8 the result is english. An unset or empty variable falls through to the
    // next one.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return names_korean(value) ? language::korean : language::english;
    }
    // No language variable set at all, so English is used.
    return language::english;
#endif
}

// Starts from the user's language and applies each --lang found, ignoring every other argument.
// The last recognized value wins: "--lang=en --lang ko" gives korean. Values other than exactly
// "ko" or "en" (such as "fr" or "KO") leave the choice unchanged.
language language_of_arguments(int argc, char **argv) {
    language chosen = language_of_user();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Words after "--" are not options, so a later "--lang" there is not read as one.
        if (arg == "--") break;
        std::string_view value;
        // A trailing "--lang" with no following word is skipped. Otherwise ++i consumes the value
        // so that it is not examined as an argument itself.
        if (arg == "--lang" && i + 1 < argc)
            value = argv[++i];
        else if (arg.starts_with("--lang="))
            value = arg.substr(7);
        else
            continue;
        // Both tests run, but at most one can match a given value.
        if (value == "ko") chosen = language::korean;
        if (value == "en") chosen = language::english;
    }
    return chosen;
}

// Affects every later call of text(), help_labels() and error_reason(). Strings already returned
// by text() keep the language they were fetched in.
void use_language(language l) { in_use = l; }
language language_in_use() { return in_use; }

// Returns a pointer into the constant table; the caller does not own it. id must be a real message
// id below text_id::count. Passing count itself would index one past the end of the table.
const char *text(text_id id) {
    const text_row &row = texts[static_cast<std::size_t>(id)];
    return in_use == language::korean ? row.korean : row.english;
}

// An empty span means no replacements, so the help formatter keeps its own English words. Under
// Korean, each pair maps a formatter word, or a value kind such as "UINT:POSITIVE", to the text
// shown instead.
std::span<const help_label> help_labels() {
    if (in_use == language::korean) return korean_help_labels;
    return {};
}

// Under Korean, errno values listed in korean_reasons get their Korean reason. Any other errno,
// and every errno under English, gets strerror's text. Either way the result is copied into a
// std::string, so it stays valid after later strerror calls.
std::string error_reason(int error) {
    if (in_use == language::korean) {
        for (const reason_row &r : korean_reasons)
            if (r.error == error) return r.korean;
    }
    return std::strerror(error);
}

} // namespace ltcgroup
