/*
 * Checks how open_connection creates, upgrades and guards the data file, inspecting the result
 * through a separate RawDb handle. build_fixture writes a file at schema version 1, 2 or 3 from
 * SQL kept here, apart from the store's own migration texts, together with any seed rows and the
 * matching user_version. Each test then opens the file through the store, usually resets that
 * connection, and compares versions, table lists and column layouts. The failure cases show that a
 * failing migration leaves the file at its previous version with none of its changes, and that
 * foreign files and newer versions are left as they are.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/connection.hpp"
#include "db/raw_db.hpp"
#include "support/test_support.hpp"

namespace tessellane::db {
namespace {

using testing::RawDb;
using testing::TempDir;
using Strings = std::vector<std::string>;

// The schema as the first release wrote it, independent of the store's own migration texts.
constexpr const char* schema_v1 = R"sql(
CREATE TABLE patients (id TEXT PRIMARY KEY, external_id TEXT, first_name TEXT NOT NULL, last_name TEXT NOT NULL,
  dob TEXT, notes TEXT NOT NULL DEFAULT '', archived INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (datetime('now')), updated_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE protocols (id TEXT PRIMARY KEY, name TEXT NOT NULL,
  test_type TEXT NOT NULL CHECK (test_type IN ('peripheral_rt','central_rt','visual_field','choice_rt')),
  params_json TEXT NOT NULL, is_builtin INTEGER NOT NULL DEFAULT 0, archived INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (datetime('now')));
CREATE TABLE sessions (id TEXT PRIMARY KEY, patient_id TEXT NOT NULL REFERENCES patients(id),
  protocol_id TEXT REFERENCES protocols(id), protocol_snapshot_json TEXT NOT NULL, test_type TEXT NOT NULL,
  session_label TEXT NOT NULL DEFAULT 'pre', rng_seed INTEGER NOT NULL, started_at TEXT NOT NULL,
  completed_at TEXT, status TEXT NOT NULL DEFAULT 'in_progress' CHECK (status IN ('in_progress','completed','aborted')),
  calibration_json TEXT NOT NULL, environment_json TEXT, summary_json TEXT);
CREATE TABLE trials (id INTEGER PRIMARY KEY AUTOINCREMENT,
  session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE, trial_index INTEGER NOT NULL,
  is_catch INTEGER NOT NULL DEFAULT 0, stim_json TEXT NOT NULL, onset_ts_ms REAL, response_key TEXT, rt_ms REAL,
  outcome TEXT NOT NULL CHECK (outcome IN ('hit','miss','anticipation','false_alarm','wrong_key','correct','aborted')),
  frame_drops INTEGER NOT NULL DEFAULT 0, extra_json TEXT);
CREATE TABLE settings (key TEXT PRIMARY KEY, value_json TEXT NOT NULL);
CREATE INDEX idx_sessions_patient ON sessions(patient_id, started_at);
CREATE INDEX idx_trials_session ON trials(session_id, trial_index);
)sql";

// The version 2 and version 3 steps as single statements, appended to schema_v1 by build_fixture.
constexpr const char* step_v2 = "ALTER TABLE sessions ADD COLUMN readiness_json TEXT;";
constexpr const char* step_v3 = "CREATE UNIQUE INDEX idx_trials_session_unique ON trials(session_id, trial_index);";

// Builds a data file at schema version 1, 2 or 3 with the given rows.
void build_fixture(const std::filesystem::path& path, int version, const std::string& rows = "") {
    // Seed rows go after the schema steps and before user_version is set, all in one exec.
    RawDb raw(path);
    std::string sql = schema_v1;
    if (version >= 2) sql += step_v2;
    if (version >= 3) sql += step_v3;
    sql += rows;
    sql += "PRAGMA user_version = " + std::to_string(version) + ";";
    raw.exec(sql);
}

// One patient and one in-progress session, the least data that the foreign keys on sessions and
// trials allow.
constexpr const char* one_session = R"sql(
INSERT INTO patients (id, first_name, last_name) VALUES ('p1', 'Ada', 'Lovelace');
INSERT INTO sessions (id, patient_id, protocol_snapshot_json, test_type, rng_seed, started_at, calibration_json)
  VALUES ('s1', 'p1', '{}', 'central_rt', 7, '2024-01-01T00:00:00+00:00', '{}');
)sql";

// Names starting with sqlite_, such as sqlite_sequence, are filtered out so only the schema's own
// objects are compared.
Strings names_of(RawDb& raw, const char* type) {
    return raw.texts(std::string("SELECT name FROM sqlite_master WHERE type = '") + type +
                     "' AND name NOT LIKE 'sqlite_%' ORDER BY name");
}

// name|type|notnull|default|pk for every column, in table order.
Strings columns_of(RawDb& raw, const std::string& table) {
    // Each column collapses to one string such as notes|TEXT|1|''|0, and a missing default shows
    // as -.
    return raw.texts(
        "SELECT name || '|' || type || '|' || \"notnull\" || '|' || ifnull(dflt_value, '-') || '|' || pk"
        " FROM pragma_table_info('" +
        table + "')");
}

TEST(OpenConnection, FreshPathCreatesFoldersAndFullSchema) {
    TempDir dir;
    // Two levels of missing folders, so creating the parents is part of the check.
    auto path = dir.path() / "a" / "b" / "tessellane.db";
    auto conn = open_connection(path);
    ASSERT_TRUE(conn) << conn.error().display();
    conn->reset();

    RawDb raw(path);
    EXPECT_EQ(raw.integer("PRAGMA user_version"), 4);
    // WAL mode is recorded in the file, so a separate handle still reports it.
    EXPECT_EQ(raw.texts("PRAGMA journal_mode"), Strings{"wal"});
    EXPECT_EQ(names_of(raw, "table"), (Strings{"patients", "protocols", "sessions", "settings", "trials"}));
    EXPECT_EQ(names_of(raw, "index"), (Strings{"idx_protocols_builtin_name", "idx_sessions_patient",
                                               "idx_trials_session", "idx_trials_session_unique"}));
    // sqlite_sequence exists because trials uses AUTOINCREMENT.
    EXPECT_EQ(raw.texts("SELECT name FROM sqlite_master WHERE name = 'sqlite_sequence'").size(), 1u);

    // TEXT PRIMARY KEY columns report notnull 0, since SQLite does not make such keys NOT NULL by
    // itself; readiness_json comes last in sessions, the same order an upgraded version 1 file
    // gets.
    EXPECT_EQ(columns_of(raw, "patients"),
              (Strings{"id|TEXT|0|-|1", "external_id|TEXT|0|-|0", "first_name|TEXT|1|-|0", "last_name|TEXT|1|-|0",
                       "dob|TEXT|0|-|0", "notes|TEXT|1|''|0", "archived|INTEGER|1|0|0",
                       "created_at|TEXT|1|datetime('now')|0", "updated_at|TEXT|1|datetime('now')|0"}));
    EXPECT_EQ(columns_of(raw, "protocols"),
              (Strings{"id|TEXT|0|-|1", "name|TEXT|1|-|0", "test_type|TEXT|1|-|0", "params_json|TEXT|1|-|0",
                       "is_builtin|INTEGER|1|0|0", "archived|INTEGER|1|0|0", "created_at|TEXT|1|datetime('now')|0"}));
    EXPECT_EQ(columns_of(raw, "sessions"),
              (Strings{"id|TEXT|0|-|1", "patient_id|TEXT|1|-|0", "protocol_id|TEXT|0|-|0",
                       "protocol_snapshot_json|TEXT|1|-|0", "test_type|TEXT|1|-|0", "session_label|TEXT|1|'pre'|0",
                       "rng_seed|INTEGER|1|-|0", "started_at|TEXT|1|-|0", "completed_at|TEXT|0|-|0",
                       "status|TEXT|1|'in_progress'|0", "calibration_json|TEXT|1|-|0", "environment_json|TEXT|0|-|0",
                       "summary_json|TEXT|0|-|0", "readiness_json|TEXT|0|-|0"}));
    EXPECT_EQ(
        columns_of(raw, "trials"),
        (Strings{"id|INTEGER|0|-|1", "session_id|TEXT|1|-|0", "trial_index|INTEGER|1|-|0", "is_catch|INTEGER|1|0|0",
                 "stim_json|TEXT|1|-|0", "onset_ts_ms|REAL|0|-|0", "response_key|TEXT|0|-|0", "rt_ms|REAL|0|-|0",
                 "outcome|TEXT|1|-|0", "frame_drops|INTEGER|1|0|0", "extra_json|TEXT|0|-|0"}));
    EXPECT_EQ(columns_of(raw, "settings"), (Strings{"key|TEXT|0|-|1", "value_json|TEXT|1|-|0"}));
}

TEST(OpenConnection, ConnectionEnforcesRelationsAndChecks) {
    TempDir dir;
    auto conn = open_connection(dir.path() / "tessellane.db");
    ASSERT_TRUE(conn) << conn.error().display();
    sqlite3* c = conn->get();
    // Raw result codes, so each rule shows up as SQLITE_CONSTRAINT rather than through the store's
    // error type.
    auto run = [&](const char* sql) { return sqlite3_exec(c, sql, nullptr, nullptr, nullptr); };

    ASSERT_EQ(run(one_session), SQLITE_OK);
    ASSERT_EQ(run("INSERT INTO trials (session_id, trial_index, stim_json, outcome) VALUES ('s1', 1, '{}', 'hit')"),
              SQLITE_OK);
    // Rejected in turn: an outcome outside its list, a second trial 1 for s1 under the unique
    // index, an unknown test_type, an unknown status and a session for a patient that does not
    // exist; the last needs foreign keys switched on for this connection.
    EXPECT_EQ(run("INSERT INTO trials (session_id, trial_index, stim_json, outcome) VALUES ('s1', 2, '{}', 'late')"),
              SQLITE_CONSTRAINT);
    EXPECT_EQ(run("INSERT INTO trials (session_id, trial_index, stim_json, outcome) VALUES ('s1', 1, '{}', 'miss')"),
              SQLITE_CONSTRAINT);
    EXPECT_EQ(run("INSERT INTO protocols (id, name, test_type, params_json) VALUES ('x', 'n', 'other', '{}')"),
              SQLITE_CONSTRAINT);
    EXPECT_EQ(run("UPDATE sessions SET status = 'done'"), SQLITE_CONSTRAINT);
    EXPECT_EQ(run("INSERT INTO sessions (id, patient_id, protocol_snapshot_json, test_type, rng_seed, started_at,"
                  " calibration_json) VALUES ('s2', 'nobody', '{}', 't', 1, 'x', '{}')"),
              SQLITE_CONSTRAINT);

    // Built-ins are unique by name; user protocols are not.
    EXPECT_EQ(run("INSERT INTO protocols (id, name, test_type, params_json, is_builtin) VALUES"
                  " ('b1', 'Simple', 'central_rt', '{}', 1), ('u1', 'Simple', 'central_rt', '{}', 0),"
                  " ('u2', 'Simple', 'central_rt', '{}', 0)"),
              SQLITE_OK);
    // A second built-in named Simple collides with b1, while u1 and u2 shared the name freely, so
    // the name rule applies only to rows with is_builtin set.
    EXPECT_EQ(run("INSERT INTO protocols (id, name, test_type, params_json, is_builtin) VALUES"
                  " ('b2', 'Simple', 'central_rt', '{}', 1)"),
              SQLITE_CONSTRAINT);

    // A patient with a session cannot be deleted, while deleting the session removes its trial
    // through ON DELETE CASCADE.
    EXPECT_EQ(run("DELETE FROM patients WHERE id = 'p1'"), SQLITE_CONSTRAINT);
    ASSERT_EQ(run("DELETE FROM sessions WHERE id = 's1'"), SQLITE_OK);
    RawDb raw(dir.path() / "tessellane.db");
    EXPECT_EQ(raw.integer("SELECT count(*) FROM trials"), 0);
}

TEST(OpenConnection, VersionOneGainsReadinessAsLastColumn) {
    TempDir dir;
    auto path = dir.path() / "tessellane.db";
    // A version 1 file holding a session written before readiness_json existed.
    build_fixture(path, 1, one_session);
    auto conn = open_connection(path);
    ASSERT_TRUE(conn) << conn.error().display();
    conn->reset();

    RawDb raw(path);
    EXPECT_EQ(raw.integer("PRAGMA user_version"), 4);
    auto columns = raw.texts("SELECT name FROM pragma_table_info('sessions')");
    // 14 columns: the 13 of version 1 plus readiness_json appended at the end, NULL for the
    // existing row.
    ASSERT_EQ(columns.size(), 14u);
    EXPECT_EQ(columns.back(), "readiness_json");
    EXPECT_EQ(raw.texts("SELECT ifnull(readiness_json, 'none') FROM sessions WHERE id = 's1'"), Strings{"none"});
}

TEST(OpenConnection, VersionTwoKeepsTheEarliestOfDuplicateTrials) {
    TempDir dir;
    auto path = dir.path() / "tessellane.db";
    // Trial index 7 of s1 appears twice, at ids 10 and 12, which the version 3 unique index would
    // reject.
    build_fixture(path, 2, std::string(one_session) + R"sql(
INSERT INTO trials (id, session_id, trial_index, stim_json, outcome) VALUES
  (10, 's1', 7, '"first"', 'hit'), (11, 's1', 8, '{}', 'miss'), (12, 's1', 7, '"second"', 'miss');
)sql");
    auto conn = open_connection(path);
    ASSERT_TRUE(conn) << conn.error().display();

    RawDb raw(path);
    EXPECT_EQ(raw.integer("PRAGMA user_version"), 4);
    // Migration 3 keeps the lowest id of each duplicate, 10, drops 12, leaves 11 alone, and then
    // builds the unique index that blocks a new 7.
    EXPECT_EQ(raw.texts("SELECT id || ':' || stim_json FROM trials ORDER BY id"), (Strings{"10:\"first\"", "11:{}"}));
    EXPECT_EQ(
        sqlite3_exec(conn->get(),
                     "INSERT INTO trials (session_id, trial_index, stim_json, outcome) VALUES ('s1', 7, '{}', 'hit')",
                     nullptr, nullptr, nullptr),
        SQLITE_CONSTRAINT);
}

// Built-ins b3 and b5 share the name Simple, u4 shares it as a user protocol and b6 has its own
// name, so only b5 is a duplicate built-in.
constexpr const char* duplicate_builtins = R"sql(
INSERT INTO protocols (rowid, id, name, test_type, params_json, is_builtin) VALUES
  (3, 'b3', 'Simple', 'central_rt', '{"v":3}', 1),
  (4, 'u4', 'Simple', 'central_rt', '{}', 0),
  (5, 'b5', 'Simple', 'central_rt', '{"v":5}', 1),
  (6, 'b6', 'Choice', 'choice_rt', '{}', 1);
)sql";

TEST(OpenConnection, VersionThreeKeepsTheFirstBuiltInAndUserProtocols) {
    TempDir dir;
    auto path = dir.path() / "tessellane.db";
    build_fixture(path, 3, duplicate_builtins);
    auto conn = open_connection(path);
    ASSERT_TRUE(conn) << conn.error().display();
    conn->reset();

    RawDb raw(path);
    EXPECT_EQ(raw.integer("PRAGMA user_version"), 4);
    // Rowid 5 is gone: the lowest rowid wins among built-ins of one name, and the user protocol u4
    // is kept.
    EXPECT_EQ(raw.texts("SELECT rowid || ':' || id FROM protocols ORDER BY rowid"), (Strings{"3:b3", "4:u4", "6:b6"}));
}

TEST(OpenConnection, ForeignKeyFailureInMigrationFourLeavesVersionThree) {
    TempDir dir;
    auto path = dir.path() / "tessellane.db";
    // Session s1 points at b5, the row migration 4 would delete, so that delete breaks a foreign
    // key.
    build_fixture(path, 3, std::string(duplicate_builtins) + R"sql(
INSERT INTO patients (id, first_name, last_name) VALUES ('p1', 'Ada', 'Lovelace');
INSERT INTO sessions (id, patient_id, protocol_id, protocol_snapshot_json, test_type, rng_seed, started_at,
  calibration_json) VALUES ('s1', 'p1', 'b5', '{}', 'central_rt', 1, 'x', '{}');
)sql");

    auto conn = open_connection(path);
    ASSERT_FALSE(conn);
    EXPECT_EQ(conn.error().kind(), Error::Kind::Database);
    EXPECT_EQ(conn.error().display(), "database error: FOREIGN KEY constraint failed");
    {
        RawDb raw(path);
        // The whole of migration 4 is undone: the version stays 3, b5 is still there and the
        // unique index was not created.
        EXPECT_EQ(raw.integer("PRAGMA user_version"), 3);
        EXPECT_EQ(raw.texts("SELECT id FROM protocols WHERE is_builtin = 1 ORDER BY rowid"),
                  (Strings{"b3", "b5", "b6"}));
        EXPECT_TRUE(raw.texts("SELECT name FROM sqlite_master WHERE name = 'idx_protocols_builtin_name'").empty());
        // Once the session no longer pins the duplicate, the next opening resumes at migration 4.
        raw.exec("DELETE FROM sessions;");
    }
    auto again = open_connection(path);
    ASSERT_TRUE(again) << again.error().display();
    RawDb raw(path);
    EXPECT_EQ(raw.integer("PRAGMA user_version"), 4);
}

TEST(OpenConnection, FileThatIsNotADatabaseIsLeftAlone) {
    TempDir dir;
    auto path = dir.path() / "tessellane.db";
    std::string junk;
    // Several kilobytes of text, so the file is not an empty file that SQLite would treat as a new
    // database.
    for (int i = 0; i < 300; ++i) junk += "not a database, line " + std::to_string(i) + "\n";
    testing::write_file(path, junk);

    auto conn = open_connection(path);
    ASSERT_FALSE(conn);
    EXPECT_EQ(conn.error().kind(), Error::Kind::Database);
    EXPECT_EQ(conn.error().display(), "database error: file is not a database");
    // The failed open must not rewrite or truncate the file, so its bytes are unchanged.
    EXPECT_EQ(testing::read_file(path), junk);
}

TEST(OpenConnection, NewerOrNegativeVersionsAreOpenedUnchanged) {
    // A version above 4 and a negative one both skip every migration, so the file keeps its
    // version and gains no tables.
    for (int version : {9, -1}) {
        SCOPED_TRACE(version);
        TempDir dir;
        auto path = dir.path() / "tessellane.db";
        {
            RawDb raw(path);
            raw.exec("CREATE TABLE future (x); PRAGMA user_version = " + std::to_string(version) + ";");
        }
        auto conn = open_connection(path);
        ASSERT_TRUE(conn) << conn.error().display();
        conn->reset();
        RawDb raw(path);
        EXPECT_EQ(raw.integer("PRAGMA user_version"), version);
        EXPECT_EQ(names_of(raw, "table"), Strings{"future"});
    }
}

TEST(OpenConnection, VersionZeroWithAPatientsTableRollsMigrationOneBack) {
    TempDir dir;
    auto path = dir.path() / "tessellane.db";
    {
        RawDb raw(path);
        // A patients table already present at version 0 makes migration 1 fail on its CREATE TABLE
        // patients.
        raw.exec("CREATE TABLE patients (name TEXT);");
    }
    auto conn = open_connection(path);
    ASSERT_FALSE(conn);
    EXPECT_EQ(conn.error().kind(), Error::Kind::Database);
    EXPECT_EQ(conn.error().display(), "database error: table patients already exists");

    RawDb raw(path);
    // Version 0, the lone patients table and no indexes show that none of migration 1's statements
    // were kept.
    EXPECT_EQ(raw.integer("PRAGMA user_version"), 0);
    EXPECT_EQ(names_of(raw, "table"), Strings{"patients"});
    EXPECT_TRUE(names_of(raw, "index").empty());
}

TEST(OpenConnection, FolderStepAndOpenStepFailures) {
    TempDir dir;
    // A plain file where a parent folder must go fails the folder step, reported as Io.
    testing::write_file(dir.path() / "blocker", "a file where a folder should be");
    auto blocked = open_connection(dir.path() / "blocker" / "sub" / "tessellane.db");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind(), Error::Kind::Io);
    EXPECT_TRUE(blocked.error().display().starts_with("io error: "));

    auto folder = dir.path() / "folder.db";
    // A folder at the data file's path passes the folder step and fails at open, as Database with
    // the path at the end of the message.
    std::filesystem::create_directory(folder);
    auto at_folder = open_connection(folder);
    ASSERT_FALSE(at_folder);
    EXPECT_EQ(at_folder.error().kind(), Error::Kind::Database);
    EXPECT_TRUE(at_folder.error().display().ends_with(": " + folder.string())) << at_folder.error().display();
}

}  // namespace
}  // namespace tessellane::db
