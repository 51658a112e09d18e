/*
 * Exercises the row mappers and look-ups of the SQLite store against a fresh, migrated data file
 * for each test. Most cases feed hand-written SELECTs to a from_row mapper through map_first,
 * which shows how columns are matched by name, which storage classes each field accepts and which
 * column an error names. The rest go through get, set and single_integer to check defaults,
 * not-found messages and that settings text comes back unchanged.
 */
#include <cstdio>
#include <functional>
#include <optional>
#include <tuple>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "db/connection.hpp"
#include "db/patients.hpp"
#include "db/protocols.hpp"
#include "db/sessions.hpp"
#include "db/settings.hpp"
#include "db/trials.hpp"
#include "support/test_support.hpp"

namespace tessellane::db {
namespace {

// Fixture giving each test its own data file in a temporary folder, opened and migrated by
// open_connection before the test body runs.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto c = open_connection(dir_.path() / "tessellane.db");
        ASSERT_TRUE(c) << c.error().display();
        conn_ = std::move(*c);
    }
    sqlite3* c() const { return conn_.get(); }
    void exec(const char* sql) { ASSERT_TRUE(db::exec(c(), sql)) << sql; }

    // Maps the first row of a query with a mapper.
    template <class Mapper>
    auto map_first(std::string_view sql, Mapper from_row) -> decltype(from_row(std::declval<const Row&>())) {
        TESSELLANE_TRY(auto stmt, Statement::prepare(c(), sql));
        TESSELLANE_TRY(auto row, stmt.step());
        // An empty result set becomes a database-condition error, so a mapper is only ever handed
        // a row that exists.
        if (!row) return fail(Error::database_condition("test query returned no row"));
        return from_row(Row(stmt.get()));
    }

    testing::TempDir dir_;
    Connection conn_;
};

// A patient row with one column's expression replaced.
std::string patient_select(const std::string& archived, const std::string& first_name = "'Ada'") {
    // Every column the patient mapper needs appears once with a constant; only archived and
    // first_name vary, so each failing case points at one column.
    return "SELECT 'p1' AS id, NULL AS external_id, " + first_name +
           " AS first_name, 'Lovelace' AS last_name, "
           "NULL AS dob, '' AS notes, " +
           archived + " AS archived, 'c' AS created_at, 'u' AS updated_at";
}

TEST_F(StoreTest, FlagsAreTrueForEveryNonZeroInteger) {
    // 1, 0 and -7 give true, false and true: any non-zero integer counts as set, not only 1.
    for (const auto& [stored, expected] :
         std::vector<std::pair<std::string, bool>>{{"1", true}, {"0", false}, {"-7", true}}) {
        auto p = map_first(patient_select(stored), patients::from_row);
        ASSERT_TRUE(p) << p.error().display();
        EXPECT_EQ(p->archived, expected) << stored;
    }
    // The stored 5 in is_builtin must also read back as true, and created_at is left to its column
    // default.
    exec(
        "INSERT INTO protocols (id, name, test_type, params_json, is_builtin, archived)"
        " VALUES ('b', 'Simple', 'central_rt', '{}', 5, 0)");
    auto pr = protocols::get(c(), "b");
    ASSERT_TRUE(pr) << pr.error().display();
    EXPECT_TRUE(pr->is_builtin);
    EXPECT_FALSE(pr->archived);
    // Only the length is checked because the default is the current time, 19 characters in the
    // datetime('now') format.
    EXPECT_EQ(pr->created_at.size(), std::string("2024-01-01 00:00:00").size());
}

TEST_F(StoreTest, WrongStorageClassOrMissingColumnFailsAsDatabase) {
    // Text, a real and NULL in the integer flag, NULL, a blob and a blob cast to text in a text
    // field, and a row with updated_at left out must each fail as Database and name the offending
    // column.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {patient_select("'yes'"), "archived"},
        {patient_select("1.0"), "archived"},
        {patient_select("NULL"), "archived"},
        {patient_select("1", "NULL"), "first_name"},
        {patient_select("1", "x'4164'"), "first_name"},
        {patient_select("1", "CAST(x'ff41' AS TEXT)"), "first_name"},
        {"SELECT 'p1' AS id, NULL AS external_id, 'A' AS first_name, 'L' AS last_name, NULL AS dob, '' AS notes,"
         " 0 AS archived, 'c' AS created_at",
         "updated_at"},
    };
    for (const auto& [sql, column] : cases) {
        SCOPED_TRACE(sql);
        auto p = map_first(sql, patients::from_row);
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error().kind(), Error::Kind::Database);
        EXPECT_NE(p.error().display().find(column), std::string::npos) << p.error().display();
    }

    // A real 1.5 in the integer rng_seed fails the session mapper as well, so integer fields do
    // not truncate reals.
    auto seed = map_first(
        "SELECT 's' AS id, 'p' AS patient_id, NULL AS protocol_id, '{}' AS protocol_snapshot_json,"
        " 't' AS test_type, 'pre' AS session_label, 1.5 AS rng_seed, 'x' AS started_at,"
        " NULL AS completed_at, 'in_progress' AS status, '{}' AS calibration_json,"
        " NULL AS environment_json, NULL AS summary_json, NULL AS readiness_json",
        sessions::from_row);
    ASSERT_FALSE(seed);
    EXPECT_NE(seed.error().display().find("rng_seed"), std::string::npos);
}

// The record declares summary_json first, but the reader takes readiness_json first.
TEST_F(StoreTest, SessionReaderNamesReadinessBeforeSummary) {
    auto both = map_first(
        "SELECT 's' AS id, 'p' AS patient_id, NULL AS protocol_id, '{}' AS protocol_snapshot_json,"
        " 't' AS test_type, 'pre' AS session_label, 1 AS rng_seed, 'x' AS started_at,"
        " NULL AS completed_at, 'in_progress' AS status, '{}' AS calibration_json,"
        " NULL AS environment_json, X'00' AS summary_json, X'00' AS readiness_json",
        sessions::from_row);
    // Only the first bad column is reported, which makes the reader's order visible.
    ASSERT_FALSE(both);
    EXPECT_NE(both.error().display().find("readiness_json"), std::string::npos) << both.error().display();
}

TEST_F(StoreTest, ColumnsAreFoundByNameInAnyCaseAndOrder) {
    // Columns come in reverse order and mixed case, and id appears twice; the earlier 'p9' AS ID
    // is the one taken, so lookup ignores case and stops at the first match.
    auto p = map_first(
        "SELECT 'U' AS UPDATED_AT, 'C' AS Created_At, 0 AS archived, 'n' AS notes, 'd' AS dob,"
        " 'L' AS last_name, 'A' AS first_name, 'e' AS external_id, 'p9' AS ID, 'later' AS id",
        patients::from_row);
    ASSERT_TRUE(p) << p.error().display();
    EXPECT_EQ(*p, (patients::Patient{"p9", "e", "A", "L", "d", "n", false, "C", "U"}));
}

TEST_F(StoreTest, RealsAcceptIntegersAndNull) {
    const char* trial =
        "SELECT 7 AS id, 's' AS session_id, 2 AS trial_index, 1 AS is_catch, '{}' AS stim_json,"
        " %s AS onset_ts_ms, NULL AS response_key, %s AS rt_ms, 'hit' AS outcome,"
        " 0 AS frame_drops, NULL AS extra_json";
    struct Case {
        const char* onset;
        const char* rt;
        std::optional<double> onset_value;
        std::optional<double> rt_value;
    };
    // Integer 250 reads as 250.0, a real -0.5 keeps its sign and NULL becomes nullopt, while id 7
    // and is_catch 1 map as usual.
    for (const Case& k : {Case{"250", "250.0", 250.0, 250.0}, Case{"NULL", "-0.5", std::nullopt, -0.5}}) {
        char sql[512];
        std::snprintf(sql, sizeof sql, trial, k.onset, k.rt);
        auto t = map_first(sql, trials::from_row);
        ASSERT_TRUE(t) << t.error().display();
        EXPECT_EQ(t->onset_ts_ms, k.onset_value) << sql;
        EXPECT_EQ(t->rt_ms, k.rt_value) << sql;
        EXPECT_EQ(t->id, 7);
        EXPECT_TRUE(t->is_catch);
    }
    char sql[512];
    // Text '250' in a REAL column is refused rather than parsed.
    std::snprintf(sql, sizeof sql, trial, "'250'", "NULL");
    auto text = map_first(sql, trials::from_row);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error().kind(), Error::Kind::Database);
}

TEST_F(StoreTest, ASingleIntegerIsTheFirstColumnOfTheFirstRow) {
    // Two rows of two columns yield 7: only the first column of the first row counts, and extra
    // rows are not an error.
    EXPECT_EQ(single_integer(c(), "SELECT 7, 8 UNION ALL SELECT 9, 10").value(), 7);
    EXPECT_EQ(single_integer(c(), "PRAGMA user_version").value(), 4);
    auto none = single_integer(c(), "SELECT 1 WHERE 0");
    ASSERT_FALSE(none);
    // The message quotes the SQL text itself after the database error prefix.
    EXPECT_EQ(none.error().display(), "database error: SELECT 1 WHERE 0 returned no row");
    auto broken = single_integer(c(), "SELECT FROM");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind(), Error::Kind::Database);
}

TEST_F(StoreTest, SessionReadBackFromItsTable) {
    // Only required columns are given, so session_label, status and the nullable columns come from
    // defaults or NULL; the seed is the smallest 64-bit value, showing it round-trips without
    // loss.
    exec(
        "INSERT INTO patients (id, first_name, last_name) VALUES ('p1', 'Ada', 'Lovelace');"
        "INSERT INTO sessions (id, patient_id, protocol_snapshot_json, test_type, rng_seed, started_at,"
        " calibration_json, summary_json, readiness_json)"
        " VALUES ('s1', 'p1', '{}', 'central_rt', -9223372036854775808, '2024', '{\"c\":1}', 'sum', 'ready')");
    auto s = sessions::get(c(), "s1");
    ASSERT_TRUE(s) << s.error().display();
    EXPECT_EQ(*s, (sessions::Session{"s1", "p1", std::nullopt, "{}", "central_rt", "pre", INT64_MIN, "2024",
                                     std::nullopt, "in_progress", "{\"c\":1}", std::nullopt, "sum", "ready"}));
    auto p = patients::get(c(), "p1");
    ASSERT_TRUE(p) << p.error().display();
    // The patient insert also omits notes and archived, which read back as their defaults, empty
    // text and false.
    EXPECT_EQ(p->notes, "");
    EXPECT_FALSE(p->archived);
}

TEST_F(StoreTest, LookUpsReportTheKindAndTheIdAsGiven) {
    using Lookup = std::function<Result<int>(sqlite3*, std::string_view)>;
    // Adapts each typed get into one callable signature that keeps only success or failure, so
    // look-ups for different record kinds fit one table.
    auto wrap = [](auto get) -> Lookup {
        return [get](sqlite3* c, std::string_view id) -> Result<int> {
            TESSELLANE_CHECK(get(c, id));
            return 0;
        };
    };
    // The message is the record kind, a space and the id verbatim, even when the id is empty or
    // full of quotes and SQL text.
    const std::vector<std::tuple<Lookup, std::string, std::string>> cases = {
        {wrap(patients::get), "nobody", "patient nobody"},
        {wrap(patients::get), "", "patient "},
        {wrap(patients::get), "a\"b'; DROP TABLE patients; --", "patient a\"b'; DROP TABLE patients; --"},
        {wrap(protocols::get), "x-1", "protocol x-1"},
        {wrap(sessions::get), "s-404", "session s-404"},
        {wrap(sessions::get), "", "session "},
    };
    for (const auto& [get, id, message] : cases) {
        auto r = get(c(), id);
        ASSERT_FALSE(r) << id;
        EXPECT_EQ(r.error().kind(), Error::Kind::NotFound);
        EXPECT_EQ(r.error().display(), message);
    }
}

TEST_F(StoreTest, UnmappableRowFailsTheLookUpAsDatabase) {
    // INTEGER affinity cannot convert 'yes', so the stored value stays text and the mapper rejects
    // it.
    exec("INSERT INTO patients (id, first_name, last_name, archived) VALUES ('p1', 'Ada', 'Lovelace', 'yes')");
    auto p = patients::get(c(), "p1");
    ASSERT_FALSE(p);
    // A row that exists but cannot be mapped is Database, not NotFound.
    EXPECT_EQ(p.error().kind(), Error::Kind::Database);
    EXPECT_TRUE(p.error().display().starts_with("database error: ")) << p.error().display();
}

TEST_F(StoreTest, SettingsAreKeptExactlyAsSent) {
    // An absent key is success holding no value, not an error.
    auto missing = settings::get(c(), "theme");
    ASSERT_TRUE(missing) << missing.error().display();
    EXPECT_FALSE(missing->has_value());

    // JSON text, non-JSON text, a trailing newline and the empty string each come back byte for
    // byte, every set overwriting the last under the same key.
    const std::vector<std::string> values = {R"("dark")", "abc", "{\"a\": [1, 2]}\n", ""};
    for (const auto& value : values) {
        ASSERT_TRUE(settings::set(c(), "theme", value));
        auto back = settings::get(c(), "theme");
        ASSERT_TRUE(back) << back.error().display();
        EXPECT_EQ(back->value_or("<none>"), value);
    }
    // An empty view with no storage is still the empty text, not NULL.
    ASSERT_TRUE(settings::set(c(), "empty", std::string_view{}));
    EXPECT_EQ(settings::get(c(), "empty")->value_or("<none>"), "");

    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(c(), "SELECT count(*) FROM settings", -1, &raw, nullptr);
    sqlite3_step(raw);
    // Two rows, theme and empty, show that repeated sets of one key replace its row rather than
    // adding rows.
    EXPECT_EQ(sqlite3_column_int(raw, 0), 2);
    sqlite3_finalize(raw);

    // A blob value is refused as Database even though the column is declared TEXT.
    exec("INSERT INTO settings (key, value_json) VALUES ('blob', x'00')");
    auto blob = settings::get(c(), "blob");
    ASSERT_FALSE(blob);
    EXPECT_EQ(blob.error().kind(), Error::Kind::Database);
}

}  // namespace
}  // namespace tessellane::db
