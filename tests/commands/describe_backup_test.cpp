#include <functional>
#include <map>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "commands/data_files.hpp"
#include "data_fixture.hpp"

namespace tessellane::testing {
namespace {

namespace fs = std::filesystem;

// Every entry of a folder with its size and a digest of its bytes: what a reader must leave
// exactly as it found it.
std::map<std::string, std::string> folder_snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file()) {
            entries[entry.path().filename().string()] = "not a file";
            continue;
        }
        const std::string bytes = read_file(entry.path());
        entries[entry.path().filename().string()] =
            std::to_string(bytes.size()) + " bytes, digest " + std::to_string(std::hash<std::string>{}(bytes));
    }
    return entries;
}

class Describe : public DataFileTest {
protected:
    Describe() { fs::create_directories(shelf); }

    // Describes src and expects its folder to be as it was, side files included.
    commands::BackupContents describe(const fs::path& src) {
        const auto before = folder_snapshot(src.parent_path());
        auto described = commands::describe_backup(src.string());
        EXPECT_EQ(folder_snapshot(src.parent_path()), before) << src;
        if (!described) {
            ADD_FAILURE() << src << ": " << described.error().display();
            return {};
        }
        return *described;
    }

    const fs::path shelf = app.root() / "shelf";
};

TEST_F(Describe, CountsPatientsAndSessionsAndGivesTheNewestRecordedTime) {
    const fs::path source = app.root() / "source" / "clinic.db";
    {
        auto other = open_db(source);
        auto guard = other->lock();
        run_sql(guard.connection(), R"sql(
            INSERT INTO patients (id, first_name, last_name, archived, created_at, updated_at) VALUES
                ('a', 'A', 'A', 0, '2026-12-01 10:00:00', '2026-12-01 10:00:00'),
                ('b', 'B', 'B', 1, '2026-12-02 10:00:00', '2026-12-15 09:00:00'),
                ('c', 'C', 'C', 0, '2026-12-03 10:00:00', '2026-12-03 10:00:00');
            INSERT INTO sessions (id, patient_id, protocol_snapshot_json, test_type, rng_seed, started_at,
                                  completed_at, status, calibration_json) VALUES
                ('s1', 'a', '{}', 'central_rt', 1, '2026-12-15T08:00:00.123456+00:00',
                 '2026-12-15T08:30:00.5+00:00', 'completed', '{}'),
                ('s2', 'c', '{}', 'central_rt', 2, '2026-12-14T07:00:00+00:00', NULL, 'in_progress', '{}');)sql");
    }
    const fs::path backup = shelf / "clinic.db";
    {
        auto other = open_db(source);
        ASSERT_TRUE(commands::backup_database(*other, backup.string()));
    }
    // The archived patient counts, and her change at 09:00 is newer than the session completed
    // at 08:30, although its text sorts first.
    auto contents = describe(backup);
    EXPECT_EQ(contents.patients, 3);
    EXPECT_EQ(contents.sessions, 2);
    EXPECT_EQ(contents.latest_record_at, std::optional<std::string>("2026-12-15T09:00:00+00:00"));

    // Nothing recorded, nothing to date.
    const fs::path empty = shelf / "empty.db";
    { open_db(empty); }
    contents = describe(empty);
    EXPECT_EQ(contents.patients, 0);
    EXPECT_EQ(contents.sessions, 0);
    EXPECT_EQ(contents.latest_record_at, std::nullopt);

    // A backup of an older schema, which a restore migrates, is read as it is.
    const fs::path old = shelf / "v3.db";
    {
        auto c = open_db(old);
        auto guard = c->lock();
        insert_patient(guard.connection(), "old1");
        run_sql(guard.connection(), "DROP INDEX idx_protocols_builtin_name; PRAGMA user_version = 3;");
    }
    EXPECT_EQ(describe(old).patients, 1);
}

// A copy of a data file in write-ahead mode: closed (no -wal, which SQLite would otherwise create
// beside it), or taken while in use with what is not yet in the file in its -wal, with or without
// the -shm. Each is read whole and its folder keeps exactly its files and bytes.
TEST_F(Describe, ReadsACopyInWriteAheadModeWithoutTouchingItsSideFiles) {
    const fs::path source = app.root() / "source" / "in-use.db";
    auto other = open_db(source);
    {
        auto guard = other->lock();
        for (const char* id : {"w1", "w2", "w3", "w4", "w5"}) insert_patient(guard.connection(), id);
    }
    ASSERT_GT(fs::file_size(source.string() + "-wal"), 0u);
    struct Case {
        const char* folder;
        std::vector<const char*> side_files;
    };
    const std::vector<Case> in_use = {{"with-wal", {"-wal"}}, {"with-wal-and-shm", {"-wal", "-shm"}}};
    auto copy = [&](const Case& c) {
        const fs::path dest = shelf / c.folder / "copy.db";
        fs::create_directories(dest.parent_path());
        fs::copy_file(source, dest);
        for (const char* side : c.side_files) fs::copy_file(source.string() + side, dest.string() + side);
        return dest;
    };
    std::vector<fs::path> copies;
    for (const Case& c : in_use) copies.push_back(copy(c));
    other.reset();
    ASSERT_FALSE(fs::exists(source.string() + "-wal"));
    copies.push_back(copy({"closed", {}}));

    for (const fs::path& candidate : copies) {
        SCOPED_TRACE(candidate);
        EXPECT_EQ(describe(candidate).patients, 5);
    }
}

// Whatever a restore refuses before it replaces anything is refused here with its text, and so is
// a file of this version that a restore would refuse once copied.
TEST_F(Describe, RefusesWhatARestoreRefusesWithTheSameText) {
    write_file(shelf / "empty.db", "");
    write_file(shelf / "text.db", "patients, sessions and trials\n");
    auto plain = [&](const char* name, const char* sql) {
        auto c = open_plain(shelf / name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        run_sql(c.get(), sql);
    };
    plain("other.db", "CREATE TABLE people (id TEXT)");
    plain("newer.db", "CREATE TABLE patients(x); PRAGMA user_version = 99;");
    plain("negative.db", "CREATE TABLE patients(x); PRAGMA user_version = -1;");
    plain("alone.db", "CREATE TABLE patients(x); PRAGMA user_version = 4;");
    { auto backup = open_db(shelf / "wal-folder.db"); }
    fs::create_directories(shelf / "wal-folder.db-wal" / "inside");
    const char* newer = "that backup was written by a newer version of Tessellane; update Tessellane to restore it";
    struct Case {
        fs::path src;
        std::string message;
    };
    const Case cases[] = {
        {shelf / "missing.db", "that file is not a readable database"},
        {shelf, "that file is not a readable database"},
        {shelf / "empty.db", "that file is not a Tessellane backup"},
        {shelf / "text.db", "that file is not a Tessellane backup"},
        {shelf / "other.db", "that file is not a Tessellane backup"},
        {shelf / "newer.db", newer},
        {shelf / "negative.db", newer},
        {shelf / "wal-folder.db", "that file is not a readable database: its -wal file cannot be read"},
        {shelf / "alone.db", "that file is not a Tessellane backup (table patients has no column archived)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        const auto before = folder_snapshot(shelf);
        auto described = commands::describe_backup(c.src.string());
        EXPECT_EQ(folder_snapshot(shelf), before);
        ASSERT_FALSE(described);
        EXPECT_EQ(described.error().kind(), Error::Kind::Invalid);
        EXPECT_EQ(described.error().display(), c.message);
        auto restored = commands::restore_database(app, *db, c.src.string());
        ASSERT_FALSE(restored);
        EXPECT_EQ(restored.error().display(), c.message);
    }
    EXPECT_EQ(ids(), initial_ids);
}

}  // namespace
}  // namespace tessellane::testing
