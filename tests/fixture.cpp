/*
 * Builds fixed-width test lines for each form version and runs them through kx_cf_getcode12. A
 * version code is looked up in form_oracle.h's facts, and its layout label is matched against the
 * library's form_families; field names are then resolved to layout rows that give each field's
 * start and width. baseline writes common_values first, then the 091/092 overrides, then the
 * catheter entries and the CP949 names, so later writes replace earlier ones. group calls the
 * library with sentinel-filled buffers, and check_mutations compares each mutated baseline's
 * result with its table row.
 */
#include "fixture.h"

#include "cp949.h"
#include "ltcgrouper.h"

#include "assessment_record.h"
#include "line_layouts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ltc_test {

namespace {

// The layout of a version's lines, as the tests' account of the form names
// it (form_oracle.h), found among the library's layouts by that name.
const ltc::line_layout &layout_for(const std::string &version) {
    // An unknown version throws, and so does a layout label that no entry in form_families
    // carries.
    const form_fact *fact = form_fact_of(version);
    if (fact == nullptr) throw std::invalid_argument("no form version " + version);
    for (const ltc::form_family_row &f : ltc::form_families)
        if (std::string_view(fact->layout) == f.label) return ltc::layout_of(f.fam);
    throw std::invalid_argument("no layout " + std::string(fact->layout));
}

// The field name is copied into a std::string so that find_field gets a NUL-terminated text.
// find_field returns field_id::count for an unknown name, which throws here, as does a name the
// version's layout lacks.
const ltc::layout_row &row_for(const std::string &version, std::string_view field) {
    const std::string name(field);
    const ltc::field_id id = ltc::find_field(name.c_str());
    if (id == ltc::field_id::count) throw std::invalid_argument("no record field " + name);
    const ltc::layout_row *row = ltc::find_row(layout_for(version), id);
    if (row == nullptr) throw std::invalid_argument("version " + version + " has no field " + name);
    return *row;
}

// The span on the line is the row's width times the field's count; for example, width 8 with count
// 3 gives 24 characters.
int row_width(const ltc::layout_row &row) {
    const ltc::field_info &info = ltc::field_of(row.field);
    return row.width * info.count;
}

} // namespace

// The line is the layout's full length in spaces, with the version code written over the first
// three characters; the "U" line stays all spaces.
test_line::test_line(std::string_view version) : version_(version) {
    const ltc::line_layout &layout = layout_for(version_);
    text_.assign(layout.length, ' ');
    if (version_ != "U") text_.replace(0, 3, version_);
}

// A value wider than the span throws, and a shorter one is padded with spaces on the right; for
// example, "125" in a width of 8 becomes "125" followed by five spaces.
test_line &test_line::set(std::string_view field, std::string_view value) {
    const ltc::layout_row &row = row_for(version_, field);
    const int width = row_width(row);
    if (static_cast<int>(value.size()) > width)
        throw std::invalid_argument(std::string(field) + ": value wider than the field");
    std::string padded(value);
    padded.resize(static_cast<std::size_t>(width), ' ');
    // The line is first grown with spaces if the field reaches past its end, for example after
    // truncate. Without this, replace would throw for a start beyond the end, or the field would
    // not be written in full.
    if (text_.size() < row.start + padded.size()) text_.resize(row.start + padded.size(), ' ');
    text_.replace(row.start, padded.size(), padded);
    return *this;
}

// Writes the single character as a one-byte value through the text overload.
test_line &test_line::set(std::string_view field, char code) { return set(field, std::string_view(&code, 1)); }

// "%0*d" zero-pads to the field's width, so 552 in a width of 4 gives "0552". A number with more
// digits than the width, such as 12345 in a width of 4, gives a longer text and throws.
test_line &test_line::set_number(std::string_view field, int value) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*d", width(field), value);
    if (static_cast<int>(std::strlen(digits)) != width(field))
        throw std::invalid_argument(std::string(field) + ": number wider than the field");
    return set(field, digits);
}

// The width check in set applies to the CP949 bytes after conversion, not to the UTF-8 characters.
test_line &test_line::set_name(std::string_view field, std::string_view utf8) { return set(field, cp949(utf8)); }

// A field starting at or past the line's end gives an empty text, and substr clips a field that a
// truncated line only partly holds.
std::string test_line::get(std::string_view field) const {
    const ltc::layout_row &row = row_for(version_, field);
    if (row.start >= text_.size()) return {};
    return text_.substr(row.start, static_cast<std::size_t>(row_width(row)));
}

// Unlike the file-local carries below, an unknown field name throws here instead of giving false.
bool test_line::carries(std::string_view field) const {
    const std::string name(field);
    const ltc::field_id id = ltc::find_field(name.c_str());
    if (id == ltc::field_id::count) throw std::invalid_argument("no record field " + name);
    return ltc::find_row(layout_for(version_), id) != nullptr;
}

// The start comes from the layout row, and the width includes the field's count.
int test_line::position(std::string_view field) const { return row_for(version_, field).start; }
int test_line::width(std::string_view field) const { return row_width(row_for(version_, field)); }

// A length beyond the current one extends the line with NUL characters, not spaces.
test_line &test_line::truncate(std::size_t n) {
    text_.resize(n);
    return *this;
}

namespace {

using field_values = std::vector<std::pair<const char *, const char *>>;

// A patient admitted in January 2024, first assessment, not in coma, mildly
// dependent, hypertensive, with no special treatment.  Every field of every
// layout is written; fields a layout does not carry are skipped.
const field_values common_values = {
    {"a0_institution_code", "12345678"},
    {"a2_resident_number", "4503152123456"},
    {"a3_admission_date", "20240105"},
    {"a4_care_start_date", "20240105"},
    {"a5_assessment_type", "1"},
    {"a6_written_date", "20240110"},
    {"a7_prior_residence", "1"},
    {"a8_education_level", "3"},
    {"a9_systolic_bp", "125"},
    {"a9_diastolic_bp", "080"},
    {"a10a_smoking", "0"},
    {"a10b_drinking", "0"},
    {"a10c_exercise", "1"},
    {"a10d_regular_meals", "1"},
    {"a11_ltc_grade_application", "5"},
    {"a12a_ltc_grade", "3"},
    {"a12b1_day_night_care", "1"},
    {"a12b2_home_care", "0"},
    {"a12b3_home_nursing", "0"},
    {"a12b4_home_bathing", "0"},
    {"a12b5_short_term_care", "0"},
    {"a12b6_welfare_equipment", "1"},
    {"a12b7_facility_admission", "0"},
    {"a12b8_other_service", "0"},
    {"a13_ltc_service_wish", " "},
    {"a14a_refused", "0"},
    {"a14b_no_support_person", "0"},
    {"a14c_utility_arrears", "0"},
    {"a14d_no_stable_housing", "0"},
    {"a14e_cost_hardship", "0"},
    {"a14f_transport_difficulty", "0"},
    {"a14g_urgent_need", "0"},
    {"b1_coma", "0"},
    {"b2_delirium", "0"},
    {"c1_short_term_memory", "1"},
    {"c2_cognitive_skills", "1"},
    {"c3_making_understood", "0"},
    {"c4_expression", "0"},
    {"c5a_delusions", "0"},
    {"c5b_hallucinations", "0"},
    {"c5c_agitation", "0"},
    {"c5d_depression", "1"},
    {"c5e_anxiety", "0"},
    {"c5f_euphoria", "0"},
    {"c5g_apathy", "0"},
    {"c5h_disinhibition", "0"},
    {"c5i_irritability", "0"},
    {"c5j_aberrant_motor", "0"},
    {"c5k_night_behaviour", "0"},
    {"c5l_appetite_change", "0"},
    {"c5m_care_resistance", "0"},
    {"c5n_wandering", "0"},
    {"c6_kmmse_done", "1"},
    {"c6_kmmse_score", "24"},
    {"c6_kmmse_date", "20240108"},
    {"c7a_cdr_done", "1"},
    {"c7b1_cdr_score", "10"},
    {"c7b2_cdr_date", "20240108"},
    {"c7c_gds_done", "1"},
    {"c7d1_gds_score", "4"},
    {"c7d2_gds_date", "20240108"},
    {"d1_dressing", "2"},
    {"d2_washing_face", "1"},
    {"d3_brushing_teeth", "1"},
    {"d4_bathing", "2"},
    {"d5_eating", "1"},
    {"d6_repositioning", "1"},
    {"d7_getting_up", "1"},
    {"d8_transferring", "2"},
    {"d9_leaving_room", "2"},
    {"d10_toilet_use", "2"},
    {"d11_bedridden", "0"},
    {"d12a_rehab_improvable", "0"},
    {"d12b_rehab_performable", "0"},
    {"d12c_rehab_changed", "0"},
    {"e1_bowel_continence", "0"},
    {"e2_bladder_continence", "1"},
    {"e3a_scheduled_toileting", "0"},
    {"e3b_bladder_retraining", "0"},
    {"e3c_intermittent_catheter", "0"},
    {"e3d_external_catheter", "0"},
    {"e3e_pads_briefs", "0"},
    {"e3f_ostomy", "0"},
    {"e3g_indwelling_catheter", "0"},
    {"e3g_catheter_date", "00000000"},
    {"e3g_catheter_entry_number", "00"},
    {"e3h_none", "1"},
    {"e4_voiding_diary", "0"},
    {"e4_voiding_diary_days", "00"},
    {"f1a_diabetes", "0"},
    {"f1a_glucose_test_done", " "},  // no diabetes: the test flags stay blank
    {"f1a_fasting_glucose", "000"},
    {"f1a_postprandial_glucose", "000"},
    {"f1_hba1c_done", " "},
    {"f1_hba1c", "000"},
    {"f1_hba1c_date", "00000000"},
    {"f1b_hypertension", "1"},
    {"f1c_urinary_tract_infection", "0"},
    {"f1d_peripheral_vascular", "0"},
    {"f1e_paraplegia", "0"},
    {"f1f_quadriplegia", "0"},
    {"f1g_hemiplegia", "0"},
    {"f1h_cerebral_palsy", "0"},
    {"f1i_cerebrovascular", "0"},
    {"f1j_parkinsons", "0"},
    {"f1k_spinal_cord_injury", "0"},
    {"f1l_myasthenia", "0"},
    {"f1m_primary_muscle_disorder", "0"},
    {"f1n_multiple_sclerosis", "0"},
    {"f1o_huntingtons", "0"},
    {"f1p_hereditary_ataxia", "0"},
    {"f1q_spinal_muscular_atrophy", "0"},
    {"f1r_systemic_atrophy", "0"},
    {"f1s_progressive_supranuclear_palsy", "0"},
    {"f1t_atypical_viral_cns", "0"},
    {"f1u_subacute_necrotising_encephalopathy", "0"},
    {"f1v_aids", "0"},
    {"f1w_none", "0"},
    {"f1w_dementia", "0"},
    {"f1x_hyperlipidaemia", "0"},
    {"f1y_heart_failure", "0"},
    {"f1z_copd", "0"},
    {"f1aa_asthma", "0"},
    {"f1ab_none", "0"},
    {"f2a_kwashiorkor", "0"},
    {"f2b_marasmus", "0"},
    {"f2c_marasmic_kwashiorkor", "0"},
    {"f2d_severe_pem", "0"},
    {"f2e_moderate_mild_pem", "0"},
    {"f2f_pem_growth_retardation", "0"},
    {"f2g_pem_unspecified", "0"},
    {"f2h_none", "1"},
    {"g1a_fever", "0"},
    {"g1a1_body_temperature", "000"},
    {"g1a2_fever_workup", " "},  // no fever: no work-up
    {"g1a3_fever_days", "00"},
    {"g1b_dehydration", "0"},
    {"g1c_vomiting", "0"},
    {"g1d_internal_bleeding", "0"},
    {"g1d_recent_ostomy_care", "0"},
    {"g1e_none", "1"},
    {"g1e_recent_ostomy_care", "0"},
    {"g1e_problem_ostomy_care", "0"},
    {"g1f_problem_ostomy_care", "0"},
    {"g1f_none", "1"},
    {"g1g_none", "1"},
    {"g2a_mild_pain", "0"},
    {"g2a_pain_frequency_090", "0"},
    {"g2a_pain_frequency", "0"},
    {"g2b_moderate_pain", "0"},
    {"g2b1_visual_pain_scale", "00"},
    {"g2b2_numeric_pain_scale", "00"},
    {"g2b3_face_pain_scale", "0"},
    {"g2c_severe_pain", "0"},
    {"g2c1_pain_treatment", "0"},
    {"g2c_cancer_pain_treatment", "0"},
    {"g2c2_cancer_pain_treatment", "0"},
    {"g3a_falls_30_days", "0"},
    {"g3b_falls_31_180_days", "0"},
    {"g4_terminal_illness", "0"},
    {"h1_swallowing", "0"},
    {"h2_weight_measured", "1"},
    {"h2_weight", "0552"},
    {"h2_weight_date", "20240108"},
    {"h22_weight_loss", "0"},
    {"h23a_height_measured", "1"},
    {"h23b1_height", "1585"},
    {"h23b2_height_date", "20240108"},
    {"h3a_parenteral_nutrition", "0"},
    {"h3b_tube_feeding", "0"},
    {"h3b2_tube_feeding_days", "00"},
    {"h4a_calorie_intake", " "},  // not fed artificially: no calories
    {"h4b_fluid_intake", " "},    // nor fluids
    {"i1a_pressure_ulcer_stage1", "00"},
    {"i1b_pressure_ulcer_stage2", "00"},
    {"i1c_pressure_ulcer_stage3", "00"},
    {"i1d_pressure_ulcer_stage4", "00"},
    {"i1a_stasis_ulcer_stage1", "00"},
    {"i1b_stasis_ulcer_stage2", "00"},
    {"i1c_stasis_ulcer_stage3", "00"},
    {"i1d_stasis_ulcer_stage4", "00"},
    {"i2_new_pressure_ulcer", "0"},
    {"i2_new_ulcer_date", "00000000"},
    {"i3_ulcer_history", "0"},
    {"i4a_burns", "0"},
    {"i4b_open_lesion", "0"},
    {"i4b1_open_lesion_foot", "0"},
    {"i4b2_open_lesion_other", "0"},
    {"i4c_surgical_wound", "0"},
    {"i4d_foot_infection", "0"},
    {"i4e_none", "1"},
    {"i5a_pressure_relief", "0"},
    {"i5b_repositioning", "0"},
    {"i5c_skin_nutrition", "0"},
    {"i5d_ulcer_dressing", "0"},
    {"i5d1_ulcer_dressing_foot", "0"},
    {"i5d2_ulcer_dressing_other", "0"},
    {"i5e_other_dressing", "0"},
    {"i5e1_other_dressing_foot", "0"},
    {"i5e2_other_dressing_other", "0"},
    {"i5f_surgical_wound_care", "0"},
    {"i5g_skin_treatment", "1"},  // none of I.5 on the older layouts
    {"i5h_none", "1"},
    {"j1_injections", "0"},
    {"j2_behaviour_medication", "0"},
    {"j3_dementia_medication", "0"},
    {"j4_daily_medications", "3"},
    {"k1a_iv_medication", "0"},
    {"k1a_iv_medication_days", "00"},
    {"k1b_urinary_ostomy_care", "0"},
    {"k1c_bowel_ostomy_care", "0"},
    {"k1d_feeding_ostomy_care", "0"},
    {"k1e_oxygen_therapy", "0"},
    {"k1e1_oxygen_saturation", "0000"},
    {"k1e2_oxygen_days", "00"},
    {"k1f_nebulizer", "0"},
    {"k1g_suctioning", "0"},
    {"k1h_tracheostomy_care", "0"},
    {"k1i_transfusion", "0"},
    {"k1i_ventilator", "0"},
    {"k1i1_ventilator_personal", "0"},
    {"k1i2_ventilator_hospital", "0"},
    {"k1j_central_parenteral_nutrition", "0"},
    {"k1j_ventilator", "0"},
    {"k1j1_ventilator_personal", "0"},
    {"k1j2_ventilator_hospital", "0"},
    {"k1k_central_parenteral_nutrition", "0"},
    {"k1k_none", "1"},
    {"k1l_none", "1"},
    {"k2_rehab_days", "0"},
};

// Where a family reads an item differently from the others.
const field_values values_091_092 = {
    {"i5g_skin_treatment", "0"},  // an added treatment item; I.5.h is the none item
};

// Gives false for an unknown field name as well as for one the layout lacks, so common_values may
// list fields of every layout without throwing.
bool carries(const std::string &version, const char *field) {
    const ltc::field_id id = ltc::find_field(field);
    return id != ltc::field_id::count && ltc::find_row(layout_for(version), id) != nullptr;
}

} // namespace

// Only the fields the version's layout carries are written from common_values; the family
// overrides then replace those values on the 091 and 092 layouts. The patient name is written on
// every version, so a layout without a1_patient_name would throw. The nurse name is written
// whenever the physician name exists.
test_line baseline(std::string_view version) {
    test_line line(version);
    const std::string v(version);
    for (const auto &[field, value] : common_values)
        if (carries(v, field)) line.set(field, value);
    // The override table is chosen by the layout's family, so 012 and 013 get it through the 091
    // and 092 layouts.
    const ltc::family fam = layout_for(v).fam;
    if (fam == ltc::family::f091 || fam == ltc::family::f092)
        for (const auto &[field, value] : values_091_092) line.set(field, value);
    // 160 zeros; set throws if the field is narrower and pads with spaces if it is wider.
    if (carries(v, "e3g_catheter_entries")) line.set("e3g_catheter_entries", std::string(160, '0'));
    line.set_name("a1_patient_name", "김영희");
    if (carries(v, "sign_physician_name")) {
        line.set_name("sign_physician_name", "박민수");
        line.set_name("sign_nurse_name", "이수진");
    }
    return line;
}

// Both output buffers are pre-filled with 0xAB, so any byte the call writes can be told from one
// it left alone.
call_result group(const std::string &line) {
    char code[8];
    char message[1024];
    std::memset(code, 0xAB, sizeof code);
    std::memset(message, 0xAB, sizeof message);
    call_result r{};
    // Only a result of 1 is read as success; any other value takes the failure branch.
    r.result = kx_cf_getcode12(line.c_str(), code, message);
    // On success, the first three code bytes are kept, NULs included. A changed byte after the
    // third appends a marker text, and a changed first message byte replaces the message with a
    // marker.
    if (r.result == 1) {
        r.code.assign(code, 3);
        for (std::size_t i = 3; i < sizeof code; ++i)
            if (static_cast<unsigned char>(code[i]) != 0xAB) r.code += "<written past the third byte>";
        if (static_cast<unsigned char>(message[0]) != 0xAB) r.message = "<out_error written on success>";
    } else {
        // On failure, the message is read up to its NUL, or becomes a marker when no NUL falls
        // within the 1024 bytes. Any changed code byte turns the code into a marker.
        const void *nul = std::memchr(message, '\0', sizeof message);
        r.message = nul ? std::string(message) : std::string("<no NUL in out_error>");
        for (char c : std::string_view(code, sizeof code))
            if (static_cast<unsigned char>(c) != 0xAB) r.code = "<out_code written on failure>";
    }
    return r;
}

// Takes a by value and appends b's edits after its own, so a + b keeps a's edits first.
edits operator+(edits a, const edits &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The edits are applied in order on a fresh baseline, so a later edit of the same field wins.
// field_for may rename a field per version, and an empty name skips that edit. Without field_for,
// each edit writes the field it names.
test_line mutated(const std::string &version, const edits &changes, const field_lookup &field_for) {
    test_line line = baseline(version);
    for (const edit &e : changes) {
        const std::string field = field_for ? field_for(e.field, version) : e.field;
        if (!field.empty()) line.set(field, e.value);
    }
    return line;
}

// Each row runs on every version in its list, and SCOPED_TRACE labels any failure with the row's
// text and the version.
void check_mutations(const std::vector<mutation> &rows, const field_lookup &field_for) {
    for (const mutation &row : rows) {
        for (const std::string &v : row.on) {
            SCOPED_TRACE(row.what + ", version " + v);
            const call_result r = group(mutated(v, row.changes, field_for).str());
            // A row with a message expects -1 and exactly that message in CP949. A row without one
            // expects 1, an empty message and a code of 3 bytes, and any marker text added by
            // group also fails these checks.
            if (row.message) {
                EXPECT_EQ(r.result, -1);
                EXPECT_EQ(r.message, cp949(*row.message)) << "got: " << utf8_from_cp949(r.message);
            } else {
                EXPECT_EQ(r.result, 1) << utf8_from_cp949(r.message);
                EXPECT_EQ(r.message, "");
                EXPECT_EQ(r.code.size(), 3u);
            }
        }
    }
}

} // namespace ltc_test
