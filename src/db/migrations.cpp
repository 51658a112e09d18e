#include "db/migrations.hpp"

#include "db/schema_check.hpp"

#include <cstdint>
#include <string>

namespace tessellane::db::migrations {

namespace {

// The base schema: deleting a session cascades to its trials, and CHECK constraints limit
// test_type, status and outcome to the listed words. Editing this text changes nothing in a
// database already past version 1, since migrate only runs numbers above the stored version, so
// schema changes belong in a new migration.
constexpr const char* migration_1 = R"sql(CREATE TABLE patients (
    id TEXT PRIMARY KEY,
    external_id TEXT,
    first_name TEXT NOT NULL,
    last_name TEXT NOT NULL,
    dob TEXT,
    notes TEXT NOT NULL DEFAULT '',
    archived INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE protocols (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    test_type TEXT NOT NULL CHECK (test_type IN ('peripheral_rt','central_rt','visual_field','choice_rt')),
    params_json TEXT NOT NULL,
    is_builtin INTEGER NOT NULL DEFAULT 0,
    archived INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE TABLE sessions (
    id TEXT PRIMARY KEY,
    patient_id TEXT NOT NULL REFERENCES patients(id),
    protocol_id TEXT REFERENCES protocols(id),
    protocol_snapshot_json TEXT NOT NULL,
    test_type TEXT NOT NULL,
    session_label TEXT NOT NULL DEFAULT 'pre',
    rng_seed INTEGER NOT NULL,
    started_at TEXT NOT NULL,
    completed_at TEXT,
    status TEXT NOT NULL DEFAULT 'in_progress' CHECK (status IN ('in_progress','completed','aborted')),
    calibration_json TEXT NOT NULL,
    environment_json TEXT,
    summary_json TEXT
);
CREATE TABLE trials (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    trial_index INTEGER NOT NULL,
    is_catch INTEGER NOT NULL DEFAULT 0,
    stim_json TEXT NOT NULL,
    onset_ts_ms REAL,
    response_key TEXT,
    rt_ms REAL,
    outcome TEXT NOT NULL CHECK (outcome IN ('hit','miss','anticipation','false_alarm','wrong_key','correct','aborted')),
    frame_drops INTEGER NOT NULL DEFAULT 0,
    extra_json TEXT
);
CREATE TABLE settings (key TEXT PRIMARY KEY, value_json TEXT NOT NULL);
CREATE INDEX idx_sessions_patient ON sessions(patient_id, started_at);
CREATE INDEX idx_trials_session ON trials(session_id, trial_index);)sql";

// Existing sessions read NULL in the new column.
constexpr const char* migration_2 = "ALTER TABLE sessions ADD COLUMN readiness_json TEXT;";

// Keeps the trial with the lowest id for each (session_id, trial_index) and deletes the rest, so
// that the unique index can be built; with duplicates left in place, CREATE UNIQUE INDEX would
// fail. Example: trials 5 and 9 both at (s1, 0) leave only 5.
constexpr const char* migration_3 = R"sql(DELETE FROM trials WHERE id NOT IN (
    SELECT MIN(id) FROM trials GROUP BY session_id, trial_index
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_trials_session_unique
    ON trials(session_id, trial_index);)sql";

// The same for built-in protocols sharing a name, keeping the lowest rowid; the partial index
// binds only rows with is_builtin = 1, so user protocols may still share names.
constexpr const char* migration_4 = R"sql(DELETE FROM protocols WHERE is_builtin = 1 AND rowid NOT IN (
    SELECT MIN(rowid) FROM protocols WHERE is_builtin = 1 GROUP BY name
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_protocols_builtin_name
    ON protocols(name) WHERE is_builtin = 1;)sql";

// Its length is current_version, so a new migration means raising current_version in the header
// and appending its text here, in order.
constexpr std::array<const char*, current_version> list{migration_1, migration_2, migration_3, migration_4};

}  // namespace

const std::array<const char*, current_version>& all() { return list; }

Status migrate(sqlite3* c) { return migrate(c, current_version); }

Status migrate(sqlite3* c, std::uint64_t up_to) {
    TESSELLANE_TRY(auto version, stored_version(c));
    // Compared unsigned so that a negative stored version counts as newer than ours.
    auto from = static_cast<std::uint64_t>(version);
    // Clamped to the migrations that exist, so an up_to beyond current_version runs only these
    // four.
    const std::uint64_t last = up_to < current_version ? up_to : current_version;
    // Example: stored 2 and up_to 4 runs n = 3 and then 4. A stored -1 becomes 2^64 - 1, so from <
    // last is false and nothing runs; that same test also keeps from + 1 from wrapping into a run.
    for (std::uint64_t n = from + 1; from < last && n <= last; ++n) {
        std::string batch = "BEGIN;\n";
        batch += list[n - 1];
        batch += "\nPRAGMA user_version = " + std::to_string(n) + ";\nCOMMIT;";
        if (auto s = exec(c, batch.c_str()); !s) {
            return s;
        }
    }
    return {};
}

}  // namespace tessellane::db::migrations
