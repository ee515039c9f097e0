// Varied assessment lines for the benchmarks and make_varied_input: see
// varied_lines.h.
#include "varied_lines.h"

#include "fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ltc_bench {

namespace {


using ltc_test::test_line;

// ---- Dates ------------------------------------------------------------------

// Days from 1970-01-01 of a civil date, and back.
long days_from_civil(int y, int m, int d) {
    // January and February are counted as months 11 and 12 of the year before, so a year runs
    // March to February and the leap day falls on its last day.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // Day of the March-based year, 0 to 365. The term (153·k+2)/5 gives the days before month k
    // counted from March.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 shifts day 0 to 1970-01-01. Worked
    // example for (1970, 1, 2): y becomes 1969, era 4, yoe 369, doy 307, doe 135081. So 584388 +
    // 135081 − 719468 = 1.
    return era * 146097 + doe - 719468;
}

// Inverse of days_from_civil. Writes exactly eight digits YYYYMMDD into out and no terminator, so
// out may point straight into a line; the caller must have eight writable bytes there.
void civil_from_days(long z, char out[8]) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Year within the 400-year era, 0 to 399. The subtracted and added quotients remove the leap
    // days so that a plain division by 365 lands on the right year.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
    char text[16];
    // The text buffer is larger than eight bytes because snprintf always writes a terminating NUL.
    // Only the eight digits are copied out.
    std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
    std::memcpy(out, text, 8);
}

// Days valid under every time zone setting of the benchmarks (UTC, nine
// hours east, five west): 1970-01-02 to 2038-01-18.
const long first_day = days_from_civil(1970, 1, 2);
// With these bounds, first_day is 1 and last_day is 24854.
const long last_day = days_from_civil(2038, 1, 18);
// Keeps written dates inside the range: an admission is at most last_day − 4000, and the largest
// stay dates_of can make is 3967.
constexpr long longest_stay = 4000;  // written date at most this many days after admission
constexpr long round_step = 64;      // see line_dates

struct line_dates {
    // care_start and tests always lie between admission and written, inclusive.
    long admission, care_start, written, tests;
};

// Line i's dates.  The admission day runs through the range in a scattered
// order; after each full round the written date moves 64 days further from
// it, so (admission, written) never repeats.
line_dates dates_of(long i, random_numbers &rnd) {
    // Admission days the range allows: 24854 − 4000 − 1 + 1 = 20854.
    const long span = last_day - longest_stay - first_day + 1;
    const long round = i / span;
    // Since 7919 and span share no factor, multiplying by 7919 mod span visits every residue once
    // per round. For example, i = 1, 2 and 3 give offsets 7919, 15838 and 2903.
    const long step = 7919;  // a prime that does not divide span
    const long admission = first_day + (i % span) * step % span;
    // Round r uses the stay window (r·64 mod 3936) + 1 … + 63. Round 0 gives 1–63 and round 1
    // gives 65–127. The windows stay disjoint through round 60 (3841–3903). Round 62 wraps to
    // offset 32 and overlaps earlier windows.
    const long stay = (round * round_step) % (longest_stay - round_step) + 1 + rnd.below(static_cast<int>(round_step - 1));
    line_dates d{};
    d.admission = admission;
    d.written = admission + stay;
    // One draw in three keeps care start on the admission day. Otherwise care start lands anywhere
    // from admission to the written day.
    d.care_start = admission + (rnd.below(3) == 0 ? 0 : rnd.below(static_cast<int>(stay) + 1));
    d.tests = d.written - rnd.below(static_cast<int>(stay) + 1);
    return d;
}

// ---- Patients ---------------------------------------------------------------

// One edit of the random walk: fields and the texts to write.
struct edit_move {
    // Field names and the texts to write, applied in this order. A move may name fields that a
    // given layout lacks.
    std::vector<std::pair<std::string, std::string>> fields;
};

std::string digits(int value, int width) {
    char text[32];
    // "%0*d" pads with zeros to width but never truncates, so an over-wide value comes back longer
    // than width. apply then skips it.
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

const char *const disease_items[] = {"f1b_hypertension", "f1c_urinary_tract_infection", "f1d_peripheral_vascular",
                                     "f1e_paraplegia", "f1f_quadriplegia", "f1g_hemiplegia", "f1h_cerebral_palsy",
                                     "f1i_cerebrovascular", "f1j_parkinsons", "f1k_spinal_cord_injury",
                                     "f1n_multiple_sclerosis", "f1w_dementia", "f1x_hyperlipidaemia",
                                     "f1y_heart_failure", "f1z_copd", "f1aa_asthma"};
// Whenever a disease is marked, both of these are set to 0, so a line never claims a disease and
// "none" together.
const char *const disease_none[] = {"f1w_none", "f1ab_none"};
const char *const treatment_items[] = {"k1a_iv_medication", "k1b_urinary_ostomy_care", "k1c_bowel_ostomy_care",
                                       "k1f_nebulizer", "k1g_suctioning", "k1h_tracheostomy_care", "k1i_transfusion"};
const char *const treatment_none[] = {"k1k_none", "k1l_none"};
const char *const adl_items[] = {"d1_dressing", "d2_washing_face", "d3_brushing_teeth", "d4_bathing",
                                 "d5_eating", "d6_repositioning", "d7_getting_up", "d8_transferring",
                                 "d9_leaving_room", "d10_toilet_use"};
const char *const behaviour_items[] = {"c5a_delusions", "c5b_hallucinations", "c5c_agitation", "c5d_depression",
                                       "c5e_anxiety", "c5g_apathy", "c5i_irritability", "c5k_night_behaviour",
                                       "c5n_wandering"};

edit_move random_move(random_numbers &rnd) {
    edit_move m;
    auto put = [&m](std::string field, std::string value) { m.fields.emplace_back(std::move(field), std::move(value)); };
    // Twelve outcomes, with the default taking the last one. ADL edits take three of the twelve.
    switch (rnd.below(12)) {
    case 0:
    case 1:
    case 2: {  // ADL answers weigh most in the classification
        // The answer is drawn before the item: two draws among the arguments
        // of one call would come in the order each compiler chooses.
        const char answer = static_cast<char>('0' + rnd.below(5));
        put(adl_items[rnd.below(10)], std::string(1, answer));
        break;
    }
    case 3:
        put(disease_items[rnd.below(16)], "1");
        for (const char *none : disease_none) put(none, "0");
        break;
    case 4:
        put(treatment_items[rnd.below(7)], "1");
        if (rnd.below(2) == 0) put("k1a_iv_medication_days", digits(1 + rnd.below(14), 2));
        for (const char *none : treatment_none) put(none, "0");
        break;
    case 5:
        put("k1e_oxygen_therapy", "1");
        put("k1e1_oxygen_saturation", digits(850 + rnd.below(150), 4));
        put("k1e2_oxygen_days", digits(1 + rnd.below(14), 2));
        for (const char *none : treatment_none) put(none, "0");
        break;
    case 6: {
        const char answer = static_cast<char>('0' + rnd.below(4));
        put(behaviour_items[rnd.below(9)], std::string(1, answer));
        break;
    }
    case 7:
        put("c1_short_term_memory", std::string(1, static_cast<char>('0' + rnd.below(2))));
        put("c2_cognitive_skills", std::string(1, static_cast<char>('0' + rnd.below(4))));
        break;
    case 8:
        put("c6_kmmse_score", digits(rnd.below(31), 2));
        put("c7d1_gds_score", digits(rnd.below(16), 1));
        break;
    case 9:
        put("a9_systolic_bp", digits(90 + rnd.below(90), 3));
        put("a9_diastolic_bp", digits(50 + rnd.below(50), 3));
        put("a8_education_level", std::string(1, static_cast<char>('1' + rnd.below(6))));
        break;
    case 10:
        put("h2_weight", digits(350 + rnd.below(500), 4));
        put("h23b1_height", digits(1400 + rnd.below(400), 4));
        break;
    default:
        put("j4_daily_medications", std::string(1, static_cast<char>('0' + rnd.below(10))));
        put("g2c_severe_pain", std::string(1, static_cast<char>('0' + rnd.below(3))));
        break;
    }
    return m;
}

// Applies a move to the fields this line's layout carries; false when it
// carries none of them.
bool apply(test_line &line, const edit_move &m) {
    bool any = false;
    for (const auto &[field, value] : m.fields) {
        // A field this version lacks, or a text wider than the field, is skipped rather than
        // written, so set never runs past a field.
        if (!line.carries(field) || static_cast<int>(value.size()) > line.width(field)) continue;
        line.set(field, value);
        any = true;
    }
    // True when at least one field was written. A move the layout cannot take is then told apart
    // from a real edit.
    return any;
}

std::vector<std::string> patients_of(const char *version, int count, random_numbers &rnd) {
    std::vector<std::string> patients;
    for (int p = 0; p < count; ++p) {
        test_line line = ltc_test::baseline(version);
        for (int step = 0; step < 24; ++step) {
            // The edit goes to a copy, so a rejected edit leaves line exactly as it was.
            test_line tried = line;
            if (!apply(tried, random_move(rnd))) continue;
            // Only a line whose grouping result is 1 replaces the current one. Every step, kept or
            // not, counts toward the 24, so a patient has at most 24 edits.
            if (ltc_test::group(tried.str()).result == 1) line = tried;
        }
        patients.push_back(line.str());
    }
    return patients;
}

// Names in CP949 for a field of `width` bytes, padded with spaces.
std::vector<std::string> names_for(const char *version, const char *field) {
    static const char *const family[] = {"김", "이", "박", "최", "정", "강", "조", "윤", "장", "임",
                                         "한", "오", "서", "신", "권", "황", "안", "송", "류", "홍"};
    static const char *const given[] = {"영희", "철수", "민수", "수진", "지현", "현우", "서연", "도윤",
                                        "하은", "준호", "미경", "정숙", "순자", "영수", "광호", "말순",
                                        "복남", "옥자", "재석", "은주", "상철", "경자", "동훈", "춘자"};
    std::vector<std::string> names;
    test_line scratch(version);
    // 20 family names × 24 given names give 480 entries, family-major. Each entry is read back
    // through get, so it is the field's stored text rather than the UTF-8 source.
    for (const char *f : family)
        for (const char *g : given) {
            scratch.set_name(field, std::string(f) + g);
            names.push_back(scratch.get(field));
        }
    return names;
}

// Where a field lies on a version's line, or -1.
struct place {
    // A start of −1 marks a field the layout lacks. put_date and put_text then do nothing.
    int start = -1, width = 0;
};
place place_of(const test_line &line, const char *field) {
    if (!line.carries(field)) return {};
    return {line.position(field), line.width(field)};
}

// plan.test_dates keeps one place per entry here, in this order, including absent ones.
const char *const date_fields[] = {"c6_kmmse_date", "c7b2_cdr_date", "c7d2_gds_date", "h2_weight_date",
                                   "h23b2_height_date", "e3g_catheter_date", "f1_hba1c_date",
                                   "i2_new_ulcer_date"};

} // namespace

// Declared at namespace scope, outside the unnamed namespace, to match the header's forward
// declaration. The class's vector of plans needs this complete type where the destructor is
// defined.
struct version_plan {
    std::string version;
    std::vector<std::string> patients;
    std::vector<std::string> patient_names, staff_names;
    place admission, care_start, written, resident, patient_name, physician, nurse, education, weight;
    std::vector<place> test_dates;
};

namespace {

version_plan plan_for(const char *version, random_numbers &rnd) {
    version_plan plan;
    plan.version = version;
    plan.patients = patients_of(version, 64, rnd);
    const test_line line = ltc_test::baseline(version);
    plan.admission = place_of(line, "a3_admission_date");
    plan.care_start = place_of(line, "a4_care_start_date");
    plan.written = place_of(line, "a6_written_date");
    plan.resident = place_of(line, "a2_resident_number");
    plan.patient_name = place_of(line, "a1_patient_name");
    plan.physician = place_of(line, "sign_physician_name");
    plan.nurse = place_of(line, "sign_nurse_name");
    plan.education = place_of(line, "a8_education_level");
    plan.weight = place_of(line, "h2_weight");
    for (const char *f : date_fields) plan.test_dates.push_back(place_of(line, f));
    plan.patient_names = names_for(version, "a1_patient_name");
    // Staff names are only made for layouts with a physician field. They are reused for the nurse.
    if (plan.physician.start >= 0) plan.staff_names = names_for(version, "sign_physician_name");
    return plan;
}

void put_date(std::string &line, place p, long day) {
    // Overwrites eight bytes at start, so the field must be at least eight wide. The line length
    // does not change.
    if (p.start >= 0) civil_from_days(day, &line[static_cast<std::size_t>(p.start)]);
}

void put_text(std::string &line, place p, const std::string &text) {
    // Replaces width bytes with text. The line keeps its length only when text is exactly width
    // long; names come from get at the field's width.
    if (p.start >= 0) line.replace(static_cast<std::size_t>(p.start), static_cast<std::size_t>(p.width), text);
}

} // namespace

// Line i: a patient of its version with its own dates and names, and now and
// then a typical mistake.
static void make_line(long i, const version_plan &plan, random_numbers &rnd, std::string &line) {
    // The patients, and so every answer on the line, are shared. The dates, names and resident
    // number below differ per line.
    line = plan.patients[static_cast<std::size_t>(rnd.below(static_cast<int>(plan.patients.size())))];
    const line_dates d = dates_of(i, rnd);
    put_date(line, plan.admission, d.admission);
    put_date(line, plan.care_start, d.care_start);
    put_date(line, plan.written, d.written);
    // An all-zero date means the test was not done. A done test gets a date 0–29 days before
    // d.tests, never before first_day.
    for (const place &p : plan.test_dates)  // a test that was done gets a date of its own
        if (p.start >= 0 && line.compare(static_cast<std::size_t>(p.start), 8, "00000000") != 0)
            put_date(line, p, std::max(first_day, d.tests - rnd.below(30)));
    if (plan.resident.start >= 0) {
        // Birth falls between 1925-01-01 and 21900 days later.
        const long birth = days_from_civil(1925, 1, 1) + rnd.below(60 * 365);
        char born[8];
        civil_from_days(birth, born);
        // Drops the century. For example, 19530412 becomes 530412. The resident number is then 6 +
        // 1 + 6 = 13 characters.
        std::string number(born + 2, 6);
        number += static_cast<char>(rnd.below(2) == 0 ? '1' : '2');
        number += digits(rnd.below(1000000), 6);
        put_text(line, plan.resident, number);
    }
    put_text(line, plan.patient_name,
             plan.patient_names[static_cast<std::size_t>(rnd.below(static_cast<int>(plan.patient_names.size())))]);
    if (plan.physician.start >= 0) {
        const auto n = static_cast<int>(plan.staff_names.size());
        put_text(line, plan.physician, plan.staff_names[static_cast<std::size_t>(rnd.below(n))]);
        // The nurse is drawn from the same 480 names, so nurse and physician can be the same name.
        put_text(line, plan.nurse, plan.staff_names[static_cast<std::size_t>(rnd.below(n))]);
    }

    // One line in twelve goes on to get a mistake. The draw order here is fixed, which keeps the
    // sequence reproducible.
    if (rnd.below(12) != 0) return;
    switch (rnd.below(7)) {
    case 0:  // cut short: the length check
        // Leaves 200 to 249 bytes.
        line.resize(200 + static_cast<std::size_t>(rnd.below(50)));
        break;
    case 1:  // a letter in a number
        // Puts the letter on the second byte of the weight field.
        if (plan.weight.start >= 0) line[static_cast<std::size_t>(plan.weight.start + 1)] = 'O';
        break;
    case 2:  // no such month
        // Bytes 4 and 5 of YYYYMMDD are the month.
        if (plan.written.start >= 0) line.replace(static_cast<std::size_t>(plan.written.start + 4), 2, "13");
        break;
    case 3:  // admitted after the form was written
        // Moves admission to 1–30 days after the written date. Care start and the test dates keep
        // their values.
        put_date(line, plan.admission, d.written + 1 + rnd.below(30));
        break;
    case 4:  // an answer out of range
        if (plan.education.start >= 0) line[static_cast<std::size_t>(plan.education.start)] = '9';
        break;
    case 5:  // the nurse did not sign (or, on older forms, no patient name)
        if (plan.nurse.start >= 0)
            put_text(line, plan.nurse, std::string(static_cast<std::size_t>(plan.nurse.width), ' '));
        else
            put_text(line, plan.patient_name, std::string(static_cast<std::size_t>(plan.patient_name.width), ' '));
        break;
    default:  // a day that no month has
        // Bytes 6 and 7 of YYYYMMDD are the day.
        if (plan.admission.start >= 0) line.replace(static_cast<std::size_t>(plan.admission.start + 6), 2, "32");
        break;
    }
}

// All plans are built in all_versions order, drawing from rnd_ before any line is made. The lines
// therefore depend only on the seed.
varied_lines::varied_lines(std::uint64_t seed) : rnd_{seed} {
    for (const char *v : ltc_test::all_versions) plans_.push_back(plan_for(v, rnd_));
}

// Defined here, where version_plan is complete, because destroying plans_ needs the full type.
varied_lines::~varied_lines() = default;

void varied_lines::next(std::string &line) {
    // count_ feeds dates_of consecutive numbers. Each line picks its version uniformly from the
    // plans.
    make_line(count_++, plans_[static_cast<std::size_t>(rnd_.below(static_cast<int>(plans_.size())))], rnd_, line);
}

// span × (3936 / 64) = 20854 × 61 = 1272094. Those are the rounds, 0 through 60, whose stay
// windows never overlap.
long varied_lines::distinct_dates_limit() { return (last_day - longest_stay - first_day + 1) * ((longest_stay - round_step) / round_step); }

} // namespace ltc_bench
