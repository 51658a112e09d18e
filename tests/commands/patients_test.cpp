/*
 * Tests the patient commands (create, get, list, update and archive) against a CommandTest
 * database. Create trims Unicode white space from names but keeps zero-width characters, refuses
 * names that are blank after trimming, and stores the other fields unchanged with a random
 * version-4 style id and matching timestamps. Listing sorts by last and then first name in byte
 * order and can leave archived patients out. Update replaces every field and allows blank names,
 * archive always bumps updated_at, and unknown ids give NotFound with nothing written. The named()
 * and has_shape() helpers build inputs and check id and timestamp formats.
 */
#include "command_fixture.hpp"
#include "commands/patients.hpp"

namespace tessellane::testing {
namespace {

using commands::Patient;
using commands::PatientInput;

// A patient input with only the two names set, so every other field is absent.
PatientInput named(std::string first, std::string last) {
    PatientInput input;
    input.first_name = std::move(first);
    input.last_name = std::move(last);
    return input;
}

// Matches a pattern where 'h' stands for a lower-case hex digit, 'd' for a decimal digit.
bool has_shape(const std::string& text, const std::string& pattern) {
    // Matching goes one character per position, so the lengths must be equal.
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        // For example, the pattern "4hhh" accepts "4a1f" but rejects "5a1f" and "4A1F".
        const bool ok = pattern[i] == 'h'   ? digit || (c >= 'a' && c <= 'f')
                        : pattern[i] == 'd' ? digit
                                            : c == pattern[i];
        if (!ok) return false;
    }
    return true;
}

class PatientsTest : public CommandTest {};

TEST_F(PatientsTest, CreateTrimsExactlyTheWhiteSpaceCharacters) {
    struct Case {
        std::string first, last, want_first, want_last;
    };
    // Spaces, tabs, NEL, no-break, ideographic and line or paragraph separator characters are
    // trimmed. Zero-width space and BOM are kept as content, and inner spaces stay. The last case
    // shows trimming stops at the first character that is not white space.
    const Case cases[] = {
        {"  Ann ", "", "Ann", ""},
        {"\u00A0Ann\u3000", "\t\n\v\f\rLee\u0085", "Ann", "Lee"},
        {"\u1680\u2000\u2005\u200AAnn\u2028\u2029\u202F\u205F", "x", "Ann", "x"},
        {"Mary  Ann", " van\u00A0Dijk ", "Mary  Ann", "van\u00A0Dijk"},
        {"\u200BAnn\u200B", "\uFEFFLee\uFEFF", "\u200BAnn\u200B", "\uFEFFLee\uFEFF"},
        {"\u200B", "", "\u200B", ""},
        {"\u2000\u200B\u2000", "", "\u200B", ""},
    };
    for (const auto& c : cases) {
        auto created = commands::create_patient(db, named(c.first, c.last));
        ASSERT_TRUE(created) << created.error().display();
        EXPECT_EQ(created->first_name, c.want_first);
        EXPECT_EQ(created->last_name, c.want_last);
        // Reading the patient back returns the trimmed values, so they are what was stored.
        EXPECT_EQ(must(commands::get_patient(db, created->id)), *created);
    }
}

TEST_F(PatientsTest, CreateRefusesBlankNamesAndWritesNothing) {
    // Each pair is only white space, so both names are empty after trimming.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"  ", "\t"},
        {"\u00A0", "\u3000"},
        {"\u2000\u200A\u2028", "\u2029\u202F\u205F\u1680\u0085\r\n"},
    };
    for (const auto& [first, last] : cases) {
        auto created = commands::create_patient(db, named(first, last));
        ASSERT_FALSE(created);
        EXPECT_EQ(created.error().kind(), Error::Kind::Invalid);
        EXPECT_EQ(created.error().display(), "patient needs a name");
    }
    // None of the refusals inserted a row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM patients"), 0);
}

TEST_F(PatientsTest, CreateStoresOtherFieldsUnchangedAndReadsDefaultsBack) {
    PatientInput input = named("Ann", "Lee");
    input.external_id = "  X-1 ";
    input.dob = "sometime in May";
    input.notes = " note ";
    auto p = commands::create_patient(db, input);
    ASSERT_TRUE(p) << p.error().display();
    // The fixed 4 and the check on character 19 (the first of the fourth group, which must be one
    // of 8, 9, a or b) match the layout of a random version-4 UUID.
    EXPECT_TRUE(has_shape(p->id, "hhhhhhhh-hhhh-4hhh-hhhh-hhhhhhhhhhhh")) << p->id;
    EXPECT_NE(std::string_view("89ab").find(p->id[19]), std::string_view::npos) << p->id;
    // Fields other than the names are neither trimmed nor validated.
    EXPECT_EQ(p->external_id, "  X-1 ");
    EXPECT_EQ(p->dob, "sometime in May");
    EXPECT_EQ(p->notes, " note ");
    EXPECT_FALSE(p->archived);
    EXPECT_TRUE(has_shape(p->created_at, "dddd-dd-dd dd:dd:dd")) << p->created_at;
    EXPECT_EQ(p->created_at, p->updated_at);

    // Identical input creates a second patient with a new id, so no field is treated as unique.
    auto twin = commands::create_patient(db, input);
    ASSERT_TRUE(twin);
    EXPECT_NE(twin->id, p->id);
}

TEST_F(PatientsTest, ListOrdersByLastThenFirstNameInByteOrder) {
    // Byte order puts upper case before lower case, "de Vries" after "Zahn", and the multi-byte
    // "Öz" last.
    for (auto [first, last] : {std::pair{"Jan", "de Vries"},
                               {"Otto", "Zahn"},
                               {"Eva", "Öz"},
                               {"Bob", "Adams"},
                               {"anna", "Zahn"},
                               {"Anna", "Zahn"}}) {
        ASSERT_TRUE(commands::create_patient(db, named(first, last)));
    }
    auto archived = commands::create_patient(db, named("Al", "Archived"));
    ASSERT_TRUE(archived);
    ASSERT_TRUE(commands::archive_patient(db, archived->id, true));

    auto names = [](const std::vector<Patient>& list) {
        std::vector<std::string> out;
        for (const auto& p : list) out.push_back(p.last_name + ", " + p.first_name);
        return out;
    };
    // false leaves archived patients out.
    auto active = commands::list_patients(db, false);
    ASSERT_TRUE(active);
    EXPECT_EQ(names(*active), (std::vector<std::string>{"Adams, Bob", "Zahn, Anna", "Zahn, Otto", "Zahn, anna",
                                                        "de Vries, Jan", "Öz, Eva"}));
    auto all = commands::list_patients(db, true);
    ASSERT_TRUE(all);
    EXPECT_EQ(names(*all), (std::vector<std::string>{"Adams, Bob", "Archived, Al", "Zahn, Anna", "Zahn, Otto",
                                                     "Zahn, anna", "de Vries, Jan", "Öz, Eva"}));
}

TEST_F(PatientsTest, UpdateReplacesEveryFieldAndClearsAbsentOnes) {
    PatientInput full = named("Ann", "Lee");
    full.external_id = "X-1";
    full.dob = "1970-01-01";
    full.notes = "allergic";
    auto p = commands::create_patient(db, full);
    ASSERT_TRUE(p);
    // Timestamps are backdated so the update's change to updated_at is visible.
    sql("UPDATE patients SET created_at = '2000-01-01 00:00:00', updated_at = '2000-01-01 00:00:00'");

    // Absent optional fields become null, except notes, which reads back as an empty string.
    auto updated = commands::update_patient(db, p->id, named(" Anne ", "\u3000"));
    ASSERT_TRUE(updated) << updated.error().display();
    EXPECT_EQ(updated->first_name, "Anne");
    EXPECT_EQ(updated->last_name, "");
    EXPECT_EQ(updated->external_id, std::nullopt);
    EXPECT_EQ(updated->dob, std::nullopt);
    EXPECT_EQ(updated->notes, "");
    EXPECT_EQ(updated->created_at, "2000-01-01 00:00:00");
    EXPECT_NE(updated->updated_at, "2000-01-01 00:00:00");

    // Blank names are accepted on update, unlike on create.
    auto blank = commands::update_patient(db, p->id, named(" ", "\u00A0"));
    ASSERT_TRUE(blank) << blank.error().display();
    EXPECT_EQ(blank->first_name, "");
    EXPECT_EQ(blank->last_name, "");
}

TEST_F(PatientsTest, ArchiveTogglesAndAlwaysSetsUpdatedAt) {
    auto p = commands::create_patient(db, named("Ann", "Lee"));
    ASSERT_TRUE(p);
    // Setting the same value twice still bumps updated_at.
    for (bool archived : {false, true, true, false}) {
        // Backdated before each call so every toggle's bump can be seen.
        sql("UPDATE patients SET updated_at = '2000-01-01 00:00:00'");
        ASSERT_TRUE(commands::archive_patient(db, p->id, archived));
        auto read = commands::get_patient(db, p->id);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->archived, archived);
        EXPECT_NE(read->updated_at, "2000-01-01 00:00:00");
        EXPECT_EQ(read->created_at, p->created_at);
    }
}

TEST_F(PatientsTest, UnknownIdsAreNotFoundAndCreateNothing) {
    auto p = commands::create_patient(db, named("Ann", "Lee"));
    ASSERT_TRUE(p);
    // The padded real id is not found, so ids are not trimmed.
    for (const std::string& id : {std::string("nobody"), std::string(""), " " + p->id + " "}) {
        auto got = commands::get_patient(db, id);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind(), Error::Kind::NotFound);
        EXPECT_EQ(got.error().display(), "patient " + id);

        auto updated = commands::update_patient(db, id, named("Bob", "Roe"));
        ASSERT_FALSE(updated);
        EXPECT_EQ(updated.error().kind(), Error::Kind::NotFound);
        EXPECT_EQ(updated.error().display(), "patient " + id);

        auto archived = commands::archive_patient(db, id, true);
        ASSERT_FALSE(archived);
        EXPECT_EQ(archived.error().kind(), Error::Kind::NotFound);
        EXPECT_EQ(archived.error().display(), "patient " + id);
    }
    // No failed call created a patient.
    EXPECT_EQ(count("SELECT COUNT(*) FROM patients"), 1);
    EXPECT_EQ(must(commands::get_patient(db, p->id)), *p);
}

}  // namespace
}  // namespace tessellane::testing
