// Line intake: line ends, version and length, field copies, digit checks
// and number conversion.
#include "cp949.h"
#include "fixture.h"

#include "assessment_record.h"
#include "parser.h"
#include "text.h"
#include "text_words.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace ltc;
using ltc_test::baseline;
using ltc_test::cp949;
using ltc_test::test_line;

namespace {

// Collects what one parse gives back: the return value (1 for an accepted line and -1 for a
// rejected one in these tests), the error text as a std::string, the finding that names the
// failing field, and the record as the parser left it.
struct parsed {
    int result;
    std::string message;
    finding failure;
    assessment_record record;
};

// Runs the parser alone on a line, as the entry point would.
parsed parse(const std::string &text) {
    // One object per thread is reused by every call. The record is zeroed next so that nothing
    // from an earlier line carries over, which the checks on unfilled fields rely on.
    static thread_local parsed out;
    std::memset(&out.record, 0, sizeof out.record);
    // The buffer starts as all zeros, so the copied text is followed by a NUL and strlen below
    // measures it.
    char line[work_line_size] = {};
    char error_text[error_text_size] = {};
    // At most 600 bytes are copied, so longer input is cut at 600.
    std::memcpy(line, text.data(), std::min<std::size_t>(text.size(), 600));
    // The length comes from strlen, so a NUL inside the text ends the line at that point.
    int length = static_cast<int>(std::strlen(line));
    // The finding is reset so that an accepted line leaves a default finding rather than one from
    // an earlier call.
    out.failure = finding{};
    out.result = parse_line_into(line, length, out.record, error_text, &out.failure);
    out.message = error_text;
    return out;
}

// Every rejection in LengthAndVersionMustAgree must give exactly this text, after conversion to
// CP949.
const std::string version_message = "오류-[서식버전] 버전과 데이터길이가 일치하지 않습니다. ";

} // namespace

// The 348-character "090" line is the shortest that version accepts. Each ending is added after
// it, and the parse must still give 1. k2_rehab_days reading 0 shows that no ending character
// reached a field.
TEST(Parsing, LineEndsAndTrailingBlanksDoNotCount) {
    const std::string line = baseline("090").truncate(348).str();
    for (const char *end : {"", "\r\n", "\n", "\r", "\n\r", "   ", "  \r\n", "\r\n  \r\n"}) {
        const parsed p = parse(line + end);
        EXPECT_EQ(p.result, 1) << "ending " << testing::PrintToString(std::string(end));
        EXPECT_EQ(p.record.k2_rehab_days, 0);
    }
}

TEST(Parsing, TrailingBlanksOfEveryLengthAreCut) {
    // Blanks after the last character, a space first: however many there are
    // and wherever the line's words start, the line ends at that character.
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed gives the same mix of blanks on every run.
    // The upper bits are taken by the shift.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int content = 1; content <= 40; ++content) {
        for (int blanks = 1; blanks <= 40; ++blanks) {
            std::string line(static_cast<std::size_t>(content), 'x');
            if (content > 2) line[static_cast<std::size_t>(content / 2)] = ' ';  // a blank inside counts
            // The tail always opens with a space, the case this test covers. A tail that opens
            // with CR LF is covered in LineEndCharactersInsideTheLineAreData.
            line += ' ';
            // The other blanks - 1 characters are drawn from space, CR and LF.
            for (int k = 1; k < blanks; ++k) line += " \r\n"[next() % 3];
            std::string work = line;
            // The line is padded with NULs to work_line_size, the size of the parser's own buffer.
            work.resize(work_line_size, '\0');
            // The length returned must be the content alone. For example, content 5 with 3 blanks
            // gives "xx xx" plus " ?" plus "?", and the call returns 5.
            EXPECT_EQ(normalise_line_end(work.data()), content) << testing::PrintToString(line);
            EXPECT_EQ(work.substr(0, static_cast<std::size_t>(content)), line.substr(0, static_cast<std::size_t>(content)));
            // Every byte from the content's end onward must have become NUL.
            EXPECT_EQ(work.find_first_not_of('\0', static_cast<std::size_t>(content)), std::string::npos);
        }
    }
}

// Each version needs at least a set length: 348 for 090, 356 for 091 and 510 for 092. For 089 and
// 010 the length must be exactly 262, and a "U" line must be exactly its baseline's length.
TEST(Parsing, LengthAndVersionMustAgree) {
    struct {
        std::string line;
        int result;
    } cases[] = {
        {"", -1},
        {"   \r\n", -1},
        {baseline("090").truncate(347).str(), -1},
        {baseline("090").truncate(347).str() + " ", -1},  // a blank last field does not count
        {baseline("090").truncate(348).str(), 1},
        {baseline("091").truncate(355).str(), -1},
        {baseline("091").truncate(356).str(), 1},
        {baseline("092").truncate(509).str(), -1},
        {baseline("092").truncate(510).str(), 1},
        {baseline("089").str() + "9", -1},  // exactly 262 for 089/010
        {baseline("010").truncate(261).str(), -1},
        {baseline("089").str(), 1},
        {baseline("U").str(), 1},
        {baseline("U").str() + "1", -1},
        {"089" + baseline("U").str().substr(3), -1},  // 258 characters but "089" wants 262
        {baseline("092").str() + std::string(66, '7'), 1},  // 600: the tail is ignored
    };
    // For example, "089" written over a 258-character "U" line is rejected, because that version
    // wants 262.
    for (const auto &c : cases) {
        const parsed p = parse(c.line);
        EXPECT_EQ(p.result, c.result) << "length " << c.line.size() << ": " << c.line.substr(0, 3);
        // On a rejection, the message must be the version message. form_version must stay NUL,
        // which shows the record was not written: parse() zeroed it beforehand.
        if (c.result < 0) {
            EXPECT_EQ(p.message, cp949(version_message));
            EXPECT_EQ(p.record.form_version[0], '\0') << "record stays zero";
        }
    }
}

TEST(Parsing, LineEndCharactersInsideTheLineAreData) {
    // CR LF followed by blanks after the last character: the blanks count.
    std::string line = baseline("090").truncate(348).str() + "\r\n  ";
    // A tail that starts with CR LF is kept whole. The parse still gives 1 because 352 characters
    // satisfy 090's length.
    EXPECT_EQ(parse(line).result, 1);
    std::string work = line;
    work.resize(1024, '\0');
    // 352 = 348 + CR + LF + two blanks. Nothing is cut, unlike a tail that opens with a space.
    EXPECT_EQ(normalise_line_end(work.data()), 352);

    // CR LF at 346 and 347 and two more characters: a 350-character line whose
    // k2_rehab_days holds the LF.
    line = baseline("090").truncate(346).str() + "\r\nAB";
    const parsed p = parse(line);
    // The CR and LF stay as data, so the LF lands in k2_rehab_days and fails that field's digit
    // check instead of ending the line.
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(p.message, cp949("오류-[K.특수처치 및 전문재활치료][2.전문재활치료 실시일수] 0~7 사이 숫자를 입력하시오"));
    EXPECT_EQ(p.failure.field, field_id::k2_rehab_days);
}

TEST(Parsing, UnversionedLineTakesItsFirstThreeCharactersAsVersion) {
    test_line line = baseline("U");
    // On a "U" line the institution code starts at the first column, so setting it to "ABC45678"
    // also gives the version "ABC".
    line.set("a0_institution_code", "ABC45678");
    const parsed p = parse(line.str());
    ASSERT_EQ(p.result, 1);
    EXPECT_STREQ(p.record.form_version, "ABC");
    EXPECT_STREQ(p.record.a0_institution_code, "ABC45678");
}

TEST(Parsing, SignatureBlockMayBeCutShort) {
    const std::string full = baseline("091").str();
    ASSERT_EQ(full.size(), 380u);
    // The 091 baseline is 380 characters. Cut to 370, the physician name still gets its 12 bytes
    // at 356..367, and the nurse name gets only the 2 bytes at 368..369.
    parsed p = parse(full.substr(0, 370));
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(std::string(p.record.sign_physician_name), full.substr(356, 12));
    EXPECT_EQ(std::string(p.record.sign_nurse_name), full.substr(368, 2));

    p = parse(baseline("090").str());
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(std::string(p.record.sign_nurse_name), cp949("이수진"));  // the line's trailing blanks are cut
    // A line that stops at 348 reaches no signature field, so the physician name stays empty.
    p = parse(baseline("090").truncate(348).str());
    EXPECT_STREQ(p.record.sign_physician_name, "");
}

TEST(Parsing, FamiliesFillOnlyTheirOwnFields) {
    // An 089 line leaves the fields of other families at zero: the CDR flag, body temperature and
    // smoking. f1w_none is read from the line.
    parsed p = parse(baseline("089").str());
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(p.record.c7a_cdr_done, '\0');
    EXPECT_EQ(p.record.g1a1_body_temperature, 0.0f);
    EXPECT_EQ(p.record.a10a_smoking, '\0');
    EXPECT_EQ(p.record.f1w_none, '0');

    // A 092 line fills the array of catheter entries, not the single catheter date. An 011 line
    // does the reverse.
    p = parse(baseline("092").str());
    ASSERT_EQ(p.result, 1);
    EXPECT_STREQ(p.record.e3g_catheter_date, "");
    EXPECT_STREQ(p.record.e3g_catheter_entries[19], "00000000");

    p = parse(baseline("011").str());
    ASSERT_EQ(p.result, 1);
    EXPECT_STREQ(p.record.e3g_catheter_date, "00000000");
    EXPECT_STREQ(p.record.e3g_catheter_entries[0], "");
}

TEST(Parsing, NumbersAndTenths) {
    test_line line = baseline("091");
    // Numbers are read from their digits, and some fields read as tenths: "365" gives 36.5, "0725"
    // gives 72.5 and "05" gives 0.5. The blank, padded and signed values here are converted
    // without a digit check: "  " gives 0, "7 " and " 7" give 7, and "-1" gives -1.
    line.set("a9_systolic_bp", "080")
        .set("g1a1_body_temperature", "365")
        .set("h2_weight", "0725")
        .set("c7b1_cdr_score", "05")
        .set("g1a3_fever_days", "  ")
        .set("k1a_iv_medication_days", "7 ")
        .set("h3b2_tube_feeding_days", "-1")
        .set("e4_voiding_diary_days", " 7")
        .set("h23b1_height", "0000");
    const parsed p = parse(line.str());
    ASSERT_EQ(p.result, 1) << p.message;
    EXPECT_EQ(p.record.a9_systolic_bp, 80);
    EXPECT_EQ(p.record.g1a1_body_temperature, 36.5f);
    EXPECT_EQ(p.record.h2_weight, 72.5f);
    EXPECT_EQ(p.record.c7b1_cdr_score, 0.5f);
    EXPECT_EQ(p.record.g1a3_fever_days, 0);
    EXPECT_EQ(p.record.k1a_iv_medication_days, 7);
    EXPECT_EQ(p.record.h3b2_tube_feeding_days, -1);
    EXPECT_EQ(p.record.e4_voiding_diary_days, 7);
    EXPECT_EQ(p.record.h23b1_height, 0.0f);
}

// Each case puts a non-digit into one field of one version: a blank, a sign, a point or a letter.
// The parse must give -1 with that field's own message, and the finding must name that field.
TEST(Parsing, DigitFieldsRejectAnythingButDigits) {
    struct {
        const char *version;
        const char *field;
        const char *value;
        const char *message;
    } cases[] = {
        {"091", "a9_systolic_bp", " 80", "오류-[A.일반적사항][9.수축기혈압] 001~999 사이 숫자를 입력하시오"},
        {"U", "a9_diastolic_bp", "+80", "오류-[A.일반적사항][9.이완기혈압] 001~999 사이 숫자를 입력하시오"},
        {"089", "c6_kmmse_score", "2A", "오류-[C.인지기능][6.K-MMSE 점수] 00~99 사이 숫자를 입력하시오"},
        {"090", "c7b1_cdr_score", "0.", "오류-[C.인지기능][7.치매 척도 검사][b-1.CDR 점수] 00~99 사이 숫자를 입력하시오"},
        {"092", "c7d1_gds_score", " ", "오류-[C.인지기능][7.치매 척도 검사][d-1.GDS 점수] 0~9 사이 숫자를 입력하시오"},
        {"010", "f1a_fasting_glucose", "-12", "오류-[F.질병진단][1.a.공복시혈당] 000~999 사이 숫자를 입력하시오"},
        {"011", "f1a_postprandial_glucose", "1 2", "오류-[F.질병진단][1.a.식후 2시간 혈당] 000~999 사이 숫자를 입력하시오"},
        {"U", "f1_hba1c", "6.5", "오류-[F.질병진단][1.HbAlc] 000~999 사이 숫자를 입력하시오"},
        {"012", "g1a1_body_temperature", "36 ", "오류-[G.건강상태][1.a.1 체온] 000~999 사이 숫자를 입력하시오"},
        {"013", "g2b1_visual_pain_scale", "x1", "오류-[G.건강상태][2.b.1.시각 통증 등급] 00~10 사이 숫자를 입력하시오"},
        {"090", "g2b2_numeric_pain_scale", "1-", "오류-[G.건강상태][2.b.2.숫자 통증 등급] 00~10 사이 숫자를 입력하시오"},
        {"091", "g2b3_face_pain_scale", "*", "오류-[G.건강상태][2.b.3.얼굴 통증 등급] 0~5 사이 숫자를 입력하시오"},
        {"089", "h2_weight", "55.2", "오류-[H.구강 및 영양상태][2.체중] 0000~9999 사이 숫자를 입력하세요"},
        {"092", "h23b1_height", "    ", "오류-[H.구강 및 영양상태][2-3.b.1 키] 0000~9999 사이 숫자를 입력하세요"},
        {"U", "i1a_pressure_ulcer_stage1", " 1", "오류-[I.피부상태][1.a.1단계(욕창(압박성 궤양))] 00~99 사이 숫자를 입력하시오"},
        {"089", "i1b_pressure_ulcer_stage2", "1 ", "오류-[I.피부상태][1.b.2단계(욕창(압박성 궤양))] 00~99 사이 숫자를 입력하시오"},
        {"090", "i1c_pressure_ulcer_stage3", "a0", "오류-[I.피부상태][1.c.3단계(욕창(압박성 궤양))] 00~99 사이 숫자를 입력하시오"},
        {"091", "i1d_pressure_ulcer_stage4", "+1", "오류-[I.피부상태][1.d.4단계(욕창(압박성 궤양))] 00~99 사이 숫자를 입력하시오"},
        {"092", "i1a_stasis_ulcer_stage1", "  ", "오류-[I.피부상태][1.a.1단계(울혈성 또는 어혈성 궤양)] 00~99 사이 숫자를 입력하시오"},
        {"010", "i1b_stasis_ulcer_stage2", "-0", "오류-[I.피부상태][1.b.2단계(울혈성 또는 어혈성 궤양)] 00~99 사이 숫자를 입력하시오"},
        {"011", "i1c_stasis_ulcer_stage3", "0 ", "오류-[I.피부상태][1.c.3단계(울혈성 또는 어혈성 궤양)] 00~99 사이 숫자를 입력하시오"},
        {"012", "i1d_stasis_ulcer_stage4", "O0", "오류-[I.피부상태][1.d.4단계(울혈성 또는 어혈성 궤양)] 00~99 사이 숫자를 입력하시오"},
        {"013", "k1e1_oxygen_saturation", "95.0", "오류-[K. 특수처치 및 전문재활치료][1.e.1 산소포화도] 0000~9999 사이 숫자를 입력하세요"},
        {"090", "k1e2_oxygen_days", " 7", "오류-[K. 특수처치 및 전문재활치료][1.e.2 산소투여일수] 00~99 사이 숫자를 입력하세요"},
        {"U", "k2_rehab_days", "x", "오류-[K.특수처치 및 전문재활치료][2.전문재활치료 실시일수] 0~7 사이 숫자를 입력하시오"},
    };
    for (const auto &c : cases) {
        test_line line = baseline(c.version);
        line.set(c.field, c.value);
        const parsed p = parse(line.str());
        EXPECT_EQ(p.result, -1) << c.field;
        EXPECT_EQ(p.message, cp949(c.message)) << c.field;
        // field_of maps the finding's field id back to the name used in test_line::set, so the
        // failing field is checked by name.
        EXPECT_STREQ(field_of(p.failure.field).name, c.field);
    }
}

TEST(Parsing, DigitCheckStopsTheParseAndRangesAreLeftToValidation) {
    test_line line = baseline("090");
    line.set("c6_kmmse_score", "x9");
    // The parse stops at the first field that fails its digit check. Fields before it are filled
    // (a9_systolic_bp is 125 from the baseline), and fields after it stay zero.
    const parsed p = parse(line.str());
    ASSERT_EQ(p.result, -1);
    EXPECT_EQ(p.record.a9_systolic_bp, 125);      // before the failing field
    EXPECT_EQ(p.record.c6_kmmse_date[0], '\0');   // after it: not filled
    EXPECT_EQ(p.record.k1l_none, '\0');

    line = baseline("089");
    // Digits outside a field's range, such as 000 for the pressure or 9 for rehab days, still pass
    // the parse.
    line.set("a9_systolic_bp", "000").set("k2_rehab_days", "9");
    EXPECT_EQ(parse(line.str()).result, 1);
}

TEST(Parsing, TwelveByteNameStaysTerminated) {
    test_line line = baseline("U");
    // Six two-byte syllables fill the name with 12 bytes. strlen 12 shows that a NUL still follows
    // them in the record.
    line.set_name("a1_patient_name", "가나다라마바");  // six syllables, 12 bytes
    const parsed p = parse(line.str());
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(std::strlen(p.record.a1_patient_name), 12u);
    EXPECT_EQ(std::string(p.record.a1_patient_name), cp949("가나다라마바"));
}

TEST(TextPrimitives, CheckNumeric) {
    EXPECT_EQ(check_numeric("0725"), 1);
    // Only all-digit text gives 1. Empty text, a point, blanks, signs and a pair of high bytes
    // give -1.
    for (const char *bad : {"", "12.5", "1 2", " 12", "+1", "-1", "\xb0\xa1"}) EXPECT_EQ(check_numeric(bad), -1) << bad;
}

TEST(TextPrimitives, DigitWords) {
    // Every byte value at every place of an otherwise all-digit word.
    for (int place = 0; place < 8; ++place) {
        for (int byte = 0; byte < 256; ++byte) {
            char text[8];
            std::memcpy(text, "31415926", 8);
            text[place] = static_cast<char>(byte);
            // An 8-byte word counts as all digits exactly when the replaced byte is '0'..'9', for
            // all 256 byte values at each of the 8 places.
            EXPECT_EQ(all_digits(load_word(text)), byte >= '0' && byte <= '9') << place << " " << byte;
        }
    }
    if constexpr (words_hold_text_in_order) {
        for (const char *digits : {"00000000", "99999999", "20240105", "19691231", "00000001", "10000000", "73050612"}) {
            // Only where words hold text in order: lane k of the result (16 bits) holds in its low
            // byte the two-digit value of characters 2k and 2k+1. For example, "20240105" gives
            // 20, 24, 1 and 5.
            const std::uint64_t pairs = digit_pairs(load_word(digits));
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ((pairs >> (16 * k)) & 0xFF, std::stoul(std::string(digits + 2 * k, 2))) << digits << " " << k;
        }
    }
}

TEST(TextPrimitives, RemoveSpacesOfAFieldAsRemoveCharacterDoes) {
    // Every text of spaces, letters and NULs in a 13-byte field (a name's),
    // its last byte NUL: the same bytes as remove_character leaves, and the
    // length of what is left.
    constexpr int places = 12;
    const char alphabet[] = {' ', 'A', '\0'};
    int texts = 1;
    // 3^12 = 531441 fields, one for each mix of space, 'A' and NUL over 12 places.
    for (int k = 0; k < places; ++k) texts *= 3;
    for (int n = 0; n < texts; ++n) {
        char field[places + 1] = {};
        // n is written in base 3, and digit k chooses the byte at place k. Byte 12 stays NUL, so
        // every field is terminated.
        for (int k = 0, rest = n; k < places; ++k, rest /= 3) field[k] = alphabet[rest % 3];
        char expected[places + 1];
        std::memcpy(expected, field, sizeof field);
        remove_character(' ', expected);
        const int length = remove_spaces(field);
        // remove_spaces must leave the same 13 bytes as remove_character, including those after
        // the first NUL, and return the length that is left.
        ASSERT_EQ(std::memcmp(field, expected, sizeof field), 0) << n;
        ASSERT_EQ(length, static_cast<int>(std::strlen(expected))) << n;
    }
    // Fields of 9 and 16 bytes, where the two words meet differently.
    for (const char *text : {"AB   ", "        ", "A B     ", "ABCDEFGH", "ABCDEFG ", " ", "ABCDEFGHIJK    ",
                             "ABCDEFGHIJKLMNO", "ABCDEFGHIJ K   ", "AB\xb1\xe8  "}) {
        for (std::size_t size : {std::size_t{9}, std::size_t{16}}) {
            // Texts as long as the field or longer are skipped, so each field keeps at least one
            // NUL.
            if (std::strlen(text) >= size) continue;
            char field[16] = {}, expected[16] = {};
            std::memcpy(field, text, std::strlen(text));
            std::memcpy(expected, text, std::strlen(text));
            remove_character(' ', expected);
            EXPECT_EQ(remove_spaces(field, size), static_cast<int>(std::strlen(expected))) << text << " " << size;
            EXPECT_EQ(std::memcmp(field, expected, size), 0) << text << " " << size;
        }
    }
    // A field without its NUL is left to the caller.
    char full[13];
    std::memcpy(full, "ABCDEFGHIJK  ", 13);
    // With no NUL within the 13 bytes, the call gives -1 and changes no byte.
    EXPECT_EQ(cut_trailing_spaces(full, sizeof full), -1);
    EXPECT_EQ(std::memcmp(full, "ABCDEFGHIJK  ", 13), 0);
}

TEST(TextPrimitives, RemoveCharacter) {
    std::string name = cp949("김 영 희");
    name.push_back('\0');
    // The blanks between the syllables are removed, and the call gives 1 for this text.
    EXPECT_EQ(remove_character(' ', name.data()), 1);
    EXPECT_STREQ(name.c_str(), cp949("김영희").c_str());
    char plain[] = "NOSPACES";
    remove_character(' ', plain);
    EXPECT_STREQ(plain, "NOSPACES");
    // A field of blanks only becomes the empty string.
    char blanks[] = "            ";
    remove_character(' ', blanks);
    EXPECT_STREQ(blanks, "");
}
