// The preview and the restore judge a chosen file alike: its whole schema against the one the
// migrations build at its version, then SQLite's own checks of its contents.

#include <optional>

#include <gtest/gtest.h>

#include "commands/data_files.hpp"
#include "data_fixture.hpp"
#include "db/migrations.hpp"

namespace tessellane::testing {
namespace {

namespace fs = std::filesystem;

// Three patients with one session each. This gives describe_backup counts of 3 and 3, and it gives
// a foreign key to break by deleting one patient.
constexpr const char* three_of_each = R"sql(
    INSERT INTO patients (id, first_name, last_name) VALUES ('a', 'A', 'A'), ('b', 'B', 'B'), ('c', 'C', 'C');
    INSERT INTO sessions (id, patient_id, protocol_snapshot_json, test_type, rng_seed, started_at, calibration_json)
        VALUES ('s1', 'a', '{}', 'central_rt', 1, '2026-12-15T08:00:00+00:00', '{}'),
               ('s2', 'b', '{}', 'central_rt', 2, '2026-12-15T08:00:00+00:00', '{}'),
               ('s3', 'c', '{}', 'central_rt', 3, '2026-12-15T08:00:00+00:00', '{}');)sql";

// A file built by the migrations up to `version`, the first one's text edited when asked, with
// `sql` run on it last; written through a plain connection, so in rollback-journal mode.
struct Built {
    std::uint64_t version = db::migrations::current_version;
    // When set, the first occurrence of the first string in the first migration's text is replaced
    // by the second before that migration runs.
    std::optional<std::pair<std::string, std::string>> first_migration_edit;
    std::string sql = three_of_each;
};

Built with_sql(std::string sql) { return {db::migrations::current_version, std::nullopt, std::move(sql)}; }
// The NOT NULL case passes an empty sql, because three_of_each's patient insert would fail on a
// clinic column that has no default.
Built edited(std::string from, std::string to, std::string sql = three_of_each) {
    return {db::migrations::current_version, std::pair(std::move(from), std::move(to)), std::move(sql)};
}

// A failed ASSERT here returns from build only; gtest still records the failure.
void build(const fs::path& file, const Built& how) {
    auto c = open_plain(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    std::string first = db::migrations::all()[0];
    if (how.first_migration_edit) {
        const auto& [from, to] = *how.first_migration_edit;
        const std::size_t at = first.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        first.replace(at, from.size(), to);
    }
    // The hand-run first migration is recorded as version 1 before migrate takes the file to
    // how.version.
    run_sql(c.get(), first + "; PRAGMA user_version = 1;");
    ASSERT_TRUE(db::migrations::migrate(c.get(), how.version));
    run_sql(c.get(), how.sql);
}

// A copy taken while another program was inside a write: the file and a hot -journal beside it.
void build_with_hot_journal(const fs::path& file) {
    const fs::path source = file.parent_path() / "writing.db";
    build(source, with_sql(three_of_each));
    auto writer = open_plain(source, SQLITE_OPEN_READWRITE);
    // A cache of one page pushes the changed pages into the database file before commit, so the
    // -journal beside it holds the original pages. Each patient's notes grow to 40000 hex
    // characters.
    run_sql(writer.get(), "PRAGMA cache_size = 1; BEGIN; UPDATE patients SET notes = hex(randomblob(20000));");
    fs::copy_file(source, file);
    fs::copy_file(source.string() + "-journal", file.string() + "-journal");
    // The rollback restores writing.db, while the two copies keep the interrupted state.
    run_sql(writer.get(), "ROLLBACK");
}

class Verdict : public DataFileTest {
protected:
    // create_directories does nothing when the shelf folder already exists, so each case can call
    // this.
    fs::path candidate(const std::string& name) {
        fs::create_directories(app.root() / "shelf");
        return app.root() / "shelf" / (name + ".db");
    }
};

// Each bad file must get the same message from describe_backup and restore_database. The live
// database must keep its ids and its file, and no tessellane-before-restore- copy may appear.
TEST_F(Verdict, BadFilesAreRefusedAlikeByThePreviewAndTheRestore) {
    const std::string not_ours = "that file is not a Tessellane backup (";
    struct Case {
        const char* what;
        Built how;
        std::string reason;
    };
    // A changed column type names the column and both declarations. A change that keeps every
    // column but widens a CHECK is reported for the whole table. At user_version 0 the first table
    // found is reported as not part of the schema. The orphaned session passes the schema
    // comparison and is caught by the content check.
    const std::vector<Case> cases = {
        {"a trigger that empties trials",
         with_sql(std::string(three_of_each) +
                  "CREATE TRIGGER keep_none AFTER INSERT ON trials BEGIN DELETE FROM trials; END;"),
         not_ours + "trigger keep_none is not part of Tessellane's schema version 4)"},
        {"a view", with_sql("CREATE VIEW everyone AS SELECT * FROM patients"),
         not_ours + "view everyone is not part of Tessellane's schema version 4)"},
        {"a NOT NULL column without a default",
         edited("updated_at TEXT NOT NULL DEFAULT (datetime('now'))\n);",
                "updated_at TEXT NOT NULL DEFAULT (datetime('now')),\n    clinic TEXT NOT NULL\n);", ""),
         not_ours + "column patients.clinic is not part of Tessellane's schema version 4)"},
        {"a column of another type", edited("rng_seed INTEGER NOT NULL", "rng_seed TEXT NOT NULL"),
         not_ours + "column sessions.rng_seed is TEXT NOT NULL, not INTEGER NOT NULL)"},
        {"a CHECK that lets other outcomes in", edited("'hit','miss',", "'hit','miss','skipped',"),
         not_ours + "table trials is not defined as in Tessellane's schema version 4)"},
        {"every table at version 0", with_sql(std::string(three_of_each) + "PRAGMA user_version = 0;"),
         not_ours + "table patients is not part of Tessellane's schema version 0)"},
        {"a session without its patient", with_sql(std::string(three_of_each) + "DELETE FROM patients WHERE id = 'b';"),
         "that backup is damaged: a row of sessions refers to a row of patients that it does not hold"},
    };
    int n = 0;
    // ASSERT_FALSE inside the lambda returns from the lambda only, so the remaining cases still
    // run.
    auto expect_refused = [&](const fs::path& src, const std::string& reason) {
        auto described = commands::describe_backup(src.string());
        ASSERT_FALSE(described);
        EXPECT_EQ(described.error().display(), reason);
        auto restored = commands::restore_database(app, *db, src.string());
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error().display(), reason);
        EXPECT_EQ(ids(), initial_ids);
        EXPECT_EQ(live_file_of(*db), data_file().string());
        EXPECT_TRUE(files_starting_with(data_folder(), "tessellane-before-restore-").empty());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives every case its own file name on the shelf.
        const fs::path src = candidate("bad-" + std::to_string(n++));
        build(src, c.how);
        expect_refused(src, c.reason);
    }
    {
        SCOPED_TRACE("a hot rollback journal");
        const fs::path src = candidate("hot");
        build_with_hot_journal(src);
        // The journal is read before and compared after. Opening the file normally would roll the
        // hot journal back and change it, so the refusal must leave it as it was.
        const std::string journal = read_file(src.string() + "-journal");
        expect_refused(src, "that file is not a readable database: its -journal file holds an unfinished change");
        EXPECT_EQ(read_file(src.string() + "-journal"), journal);
    }
}

// Each version from 1 up to the current one is built and restored over the same live database.
// After every restore the ids are a, b and c and user_version is the current version, so the
// restored data ends up migrated.
TEST_F(Verdict, FilesOfThisAndEveryOlderVersionAreRestored) {
    for (std::uint64_t version = 1; version <= db::migrations::current_version; ++version) {
        SCOPED_TRACE(version);
        const fs::path src = candidate("v" + std::to_string(version));
        build(src, {version, std::nullopt, three_of_each});
        auto described = commands::describe_backup(src.string());
        ASSERT_TRUE(described) << described.error().display();
        EXPECT_EQ(described->patients, 3);
        EXPECT_EQ(described->sessions, 3);
        auto restored = commands::restore_database(app, *db, src.string());
        ASSERT_TRUE(restored) << restored.error().display();
        EXPECT_EQ(ids(), (std::set<std::string>{"a", "b", "c"}));
        EXPECT_EQ(query_int(db->lock().connection(), "PRAGMA user_version"),
                  static_cast<long long>(db::migrations::current_version));
    }
}

}  // namespace
}  // namespace tessellane::testing
