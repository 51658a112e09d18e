/*
 * Tests backup and restore of the SQLite data file. A backup is written to a sibling staging file
 * and then renamed over the target. It refuses targets that are not regular files and any name
 * that reaches the live data file. A restore checks the candidate file, migrates an older schema,
 * and keeps a timestamped safety copy of the data it replaces; if any step fails, the old data
 * stays live. The DataFileTest fixture supplies the app, the open handle db, initial_ids and the
 * file helpers. Two tests run in a child process so they can cap file size or drop root.
 */
#include <chrono>
#include <cstring>
#include <functional>
#include <future>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "special_files.hpp"

#include "commands/data_file_paths.hpp"
#include "commands/data_files.hpp"
#include "data_fixture.hpp"
#include "data_test_time.hpp"
#include "db/migrations.hpp"

namespace tessellane::testing {
namespace {

namespace fs = std::filesystem;

// Two names share an inode only when they are hard links to one file; the rename test uses this to
// tell a replacement from an in-place write.
ino_t inode_of(const fs::path& p) {
    struct stat info {};
    ::stat(p.c_str(), &info);
    return info.st_ino;
}

// Only the last extension is swapped: "lab.tar.gz" becomes "lab.tar" plus the new one. A name with
// no extension, or with only a leading dot like ".hidden", gets the new extension appended.
TEST(DataFileNames, SiblingsReplaceTheLastExtension) {
    struct Case {
        const char* path;
        const char* backup;
        const char* saved;
    };
    const Case cases[] = {
        {"/b/backup.db", "/b/backup.db.partial", "/b/backup.partial"},
        {"/b/lab.tar.gz", "/b/lab.tar.db.partial", "/b/lab.tar.partial"},
        {"/b/notes", "/b/notes.db.partial", "/b/notes.partial"},
        {"/b/.hidden", "/b/.hidden.db.partial", "/b/.hidden.partial"},
        {"/b/report.pdf", "/b/report.db.partial", "/b/report.partial"},
        {"rel.x", "rel.db.partial", "rel.partial"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commands::with_extension(c.path, "db.partial"), fs::path(c.backup));
        EXPECT_EQ(commands::with_extension(c.path, "partial"), fs::path(c.saved));
    }
}

TEST(DataFileNames, SafetyCopyNameCarriesTheUtcSecond) {
    std::string name = commands::safety_copy_name("tessellane-before-erase-");
    // The sample name fixes only the length: the 24-character prefix, then "YYYY-MM-DD_HH-MM-SS",
    // then ".db". So index 28 is the dash after the year and index 34 is the underscore between
    // date and time.
    ASSERT_EQ(name.size(), std::string("tessellane-before-erase-2026-12-14_19-05-09.db").size()) << name;
    EXPECT_TRUE(name.starts_with("tessellane-before-erase-20"));
    EXPECT_EQ(name.substr(name.size() - 3), ".db");
    EXPECT_EQ(name[28], '-');
    EXPECT_EQ(name[34], '_');
}

using Backup = DataFileTest;

TEST_F(Backup, WritesACompleteCopyByRenamingOverTheTarget) {
    const fs::path target = app.root() / "out" / "copy.db";
    fs::create_directories(target.parent_path());
    write_file(target, "old contents");
    // The hard link keeps the old inode reachable, so an in-place write would show up through
    // "old-link".
    fs::create_hard_link(target, app.root() / "old-link");
    // Leftover of an earlier failed backup.
    write_file(app.root() / "out" / "copy.db.partial", "torn");

    // The leftover "torn" file sits at the staging name, and the backup must still succeed and
    // leave nothing there.
    ASSERT_TRUE(commands::backup_database(*db, target.string()));
    EXPECT_EQ(integrity_of(target), "ok");
    EXPECT_EQ(patient_ids_in(target), initial_ids);
    EXPECT_FALSE(fs::exists(app.root() / "out" / "copy.db.partial"));
    // Replaced by a rename, never written in place: the old inode keeps the old bytes.
    EXPECT_EQ(read_file(app.root() / "old-link"), "old contents");
    EXPECT_NE(inode_of(target), inode_of(app.root() / "old-link"));
}

TEST_F(Backup, FailuresLeaveTheTargetAlone) {
    // A folder that does not exist: the system's error, and no folder made.
    auto missing = commands::backup_database(*db, (app.root() / "nope" / "b.db").string());
    ASSERT_FALSE(missing);
    // The message joins the "io error: " prefix, strerror's text and the errno value (ENOENT is
    // 2).
    EXPECT_EQ(missing.error().display(), std::string("io error: ") + std::strerror(ENOENT) + " (os error 2)");
    EXPECT_FALSE(fs::exists(app.root() / "nope"));

    // Something at the old sibling's name that is not a file of ours is left alone.
    fs::create_directories(app.root() / "s.db.partial" / "inside");
    // The folder sits at the name with_extension gives for "s.db", yet the backup succeeds, so
    // staging does not need that name to be free.
    ASSERT_TRUE(commands::backup_database(*db, (app.root() / "s.db").string()));
    EXPECT_EQ(patient_ids_in(app.root() / "s.db"), initial_ids);
    EXPECT_TRUE(fs::exists(app.root() / "s.db.partial" / "inside"));

    // A name too long for the file system, whose sibling is short: the copy is written, the
    // rename fails, and nothing of the copy stays.
    const fs::path too_long = app.root() / ("a." + std::string(300, 'e'));
    auto rename = commands::backup_database(*db, too_long.string());
    ASSERT_FALSE(rename);
    EXPECT_EQ(rename.error().kind(), Error::Kind::Io);
    EXPECT_FALSE(fs::exists(app.root() / "a.db.partial"));
}

// A pipe, socket, device or folder at the target is refused at once, as a restore refuses them,
// and nothing is written beside it.
TEST_F(Backup, RefusesTargetsThatAreNoRegularFile) {
    const SpecialFiles special(app.root(), ".db");
    for (const fs::path& target : special.paths()) {
        SCOPED_TRACE(target);
        auto refused = commands::backup_database(*db, target.string());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().display(), "io error: " + target.string() + " is not a regular file");
        // A refusal stages nothing, so no partial file appears beside any special target.
        EXPECT_FALSE(fs::exists(commands::with_extension(target, "db.partial")));
    }
    special.expect_unchanged();
}

TEST_F(Backup, RefusesTheLiveDataFileInEverySpelling) {
    fs::create_directory_symlink(data_folder(), app.root() / "link");
    fs::create_hard_link(data_file(), app.root() / "hard.db");
    fs::create_symlink(data_file(), app.root() / "soft.db");
    // The list covers the file, its -wal and -shm companions, a path through a directory symlink,
    // spellings with "." and "//", a hard link and a symlink. The hard link has no textual tie to
    // the data file, so the refusal cannot rest on comparing path text.
    const std::vector<fs::path> dests = {
        data_file(),
        fs::path(data_file().string() + "-wal"),
        fs::path(data_file().string() + "-shm"),
        app.root() / "link" / "tessellane.db",
        app.root() / "link" / "tessellane.db-wal",
        data_folder() / "." / "tessellane.db",
        fs::path(data_folder().string() + "//tessellane.db"),
        app.root() / "hard.db",
        app.root() / "soft.db",
    };
    for (const auto& dest : dests) {
        SCOPED_TRACE(dest);
        auto refused = commands::backup_database(*db, dest.string());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind(), Error::Kind::Invalid);
        EXPECT_EQ(refused.error().display(), "a backup cannot be written over the data file in use");
    }
    // A refused backup leaves no staging file in either folder.
    EXPECT_TRUE(files_starting_with(data_folder(), "tessellane.db.partial").empty());
    EXPECT_TRUE(files_starting_with(app.root(), "hard.db.partial").empty());
    EXPECT_EQ(ids(), initial_ids);
    // A sibling in the data folder is an ordinary backup.
    EXPECT_TRUE(commands::backup_database(*db, (data_folder() / "tessellane-copy.db").string()));
}

TEST_F(Backup, NonUtf8TargetIsWrittenUnderItsOwnName) {
    // 0xE9 followed by '.' is ill-formed UTF-8, so path_text would show the name with U+FFFD. The
    // check below makes sure the file system name was built from the raw bytes, not from that
    // display form.
    const fs::path target = app.root() / "caf\xE9.db";
    ASSERT_TRUE(commands::backup_database(*db, target.string()));
    EXPECT_EQ(patient_ids_in(target), initial_ids);
    EXPECT_FALSE(fs::exists(app.root() / "caf\xEF\xBF\xBD.db.partial"));
}

// Each test starts from the fixture's live data holding initial_ids.
class Restore : public DataFileTest {
protected:
    // A backup holding other rows than the live file.
    fs::path make_backup(const std::string& id) {
        const fs::path path = app.root() / ("backup-" + id + ".db");
        // The source database is separate from the live one, so the backup holds exactly the one
        // patient id inserted here.
        auto other = open_db(app.root() / "source" / (id + ".db"));
        {
            auto guard = other->lock();
            insert_patient(guard.connection(), id);
        }
        EXPECT_TRUE(commands::backup_database(*other, path.string()));
        return path;
    }

    // Nothing of the data changed and no safety copy was written.
    void expect_untouched() {
        // Checking live_file_of also catches a handle left pointing at a staged or copied file
        // instead of the data file.
        EXPECT_EQ(ids(), initial_ids);
        EXPECT_EQ(live_file_of(*db), data_file().string());
        EXPECT_TRUE(files_starting_with(data_folder(), "tessellane-before-restore-").empty());
    }
};

TEST_F(Restore, ReplacesTheDataAndKeepsASafetyCopy) {
    const fs::path backup = make_backup("q9");
    ASSERT_TRUE(commands::restore_database(app, *db, backup.string()));
    EXPECT_EQ(ids(), std::set<std::string>{"q9"});
    EXPECT_EQ(live_file_of(*db), data_file().string());
    EXPECT_EQ(patient_ids_in(data_file()), std::set<std::string>{"q9"});
    // The safety copy is taken before the swap, so it holds the rows that were live before the
    // restore.
    auto copies = files_starting_with(data_folder(), "tessellane-before-restore-");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(patient_ids_in(copies[0]), initial_ids);
    EXPECT_FALSE(fs::exists(data_folder() / "tessellane.db.partial"));
    // The restored file is the live one from now on.
    insert("p3");
    EXPECT_EQ(patient_ids_in(data_file()), (std::set<std::string>{"q9", "p3"}));
}

TEST_F(Restore, RefusesCandidatesThatAreNoBackup) {
    write_file(app.root() / "empty.db", "");
    write_file(app.root() / "text.db", "patients, sessions and trials\n");
    {
        auto other = open_plain(app.root() / "other.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        run_sql(other.get(), "CREATE TABLE people (id TEXT)");
    }
    struct Case {
        fs::path src;
        const char* message;
    };
    // A missing path and a folder cannot be opened at all. An empty file, a text file and a SQLite
    // file without the expected tables open but fail the backup check.
    const Case cases[] = {
        {app.root() / "missing.db", "that file is not a readable database"},
        {app.root() / "empty.db", "that file is not a Tessellane backup"},
        {app.root() / "text.db", "that file is not a Tessellane backup"},
        {app.root() / "other.db", "that file is not a Tessellane backup"},
        {app.root(), "that file is not a readable database"},  // a folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.src);
        auto refused = commands::restore_database(app, *db, c.src.string());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind(), Error::Kind::Invalid);
        EXPECT_EQ(refused.error().display(), c.message);
        expect_untouched();
    }
    // A refused candidate is only read, never rewritten.
    EXPECT_EQ(read_file(app.root() / "text.db"), "patients, sessions and trials\n");
}

TEST_F(Restore, MigratesABackupOfAnOlderSchema) {
    const fs::path old = app.root() / "v3.db";
    {
        auto c = open_db(old);
        auto guard = c->lock();
        insert_patient(guard.connection(), "old1");
        // Dropping this index and setting user_version to 3 makes a version-3 file. After the
        // restore, user_version 4 and the index are both back, so the restore ran the migration.
        run_sql(guard.connection(), "DROP INDEX idx_protocols_builtin_name; PRAGMA user_version = 3;");
    }
    ASSERT_TRUE(commands::restore_database(app, *db, old.string()));
    EXPECT_EQ(ids(), std::set<std::string>{"old1"});
    auto guard = db->lock();
    EXPECT_EQ(query_int(guard.connection(), "PRAGMA user_version"), 4);
    EXPECT_EQ(
        query_int(guard.connection(), "SELECT count(*) FROM sqlite_master WHERE name = 'idx_protocols_builtin_name'"),
        1);
}

TEST_F(Restore, ATableAtVersion0IsRefusedBeforeAnythingChanges) {
    // Migration 1 would fail on its existing patients table; the file is judged before that.
    const fs::path bad = app.root() / "v0.db";
    {
        auto c = open_plain(bad, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        run_sql(c.get(), "CREATE TABLE patients (id TEXT)");
    }
    auto failed = commands::restore_database(app, *db, bad.string());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), Error::Kind::Invalid);
    EXPECT_EQ(failed.error().display(),
              "that file is not a Tessellane backup (table patients is not part of Tessellane's schema version 0)");
    expect_untouched();
    EXPECT_EQ(integrity_of(data_file()), "ok");
    insert("p3");  // the reopened file is live
    EXPECT_EQ(patient_ids_in(data_file()).count("p3"), 1u);
}

// A file of version 3 whose session names the later of two built-ins of one name passes every
// check, and then migration 4 fails on the foreign key once the copy is in place.
TEST_F(Restore, CandidateThatFailsToMigrateGivesTheSafetyCopyBack) {
    const fs::path bad = app.root() / "pinned-v3.db";
    {
        auto c = open_db(bad);
        // Two built-ins share the name 'Simple', and session s1 points at b2, the later one. The
        // file is accepted as version 3, and the failure only appears once migration 4 runs on the
        // copy in place.
        run_sql(c->lock().connection(), R"sql(
            DROP INDEX idx_protocols_builtin_name; PRAGMA user_version = 3;
            INSERT INTO protocols (id, name, test_type, params_json, is_builtin) VALUES
                ('b1', 'Simple', 'central_rt', '{}', 1), ('b2', 'Simple', 'central_rt', '{}', 1);
            INSERT INTO patients (id, first_name, last_name) VALUES ('q1', 'Ada', 'Byron');
            INSERT INTO sessions (id, patient_id, protocol_id, protocol_snapshot_json, test_type, rng_seed,
                                  started_at, calibration_json)
                VALUES ('s1', 'q1', 'b2', '{}', 'central_rt', 1, '2026-12-15T08:00:00+00:00', '{}');)sql");
    }
    auto failed = commands::restore_database(app, *db, bad.string());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(),
              "that file is not a Tessellane backup (database error: FOREIGN KEY constraint failed)");
    // The old rows are live again and the one safety copy stays, so the data survives even though
    // the swap had begun.
    EXPECT_EQ(ids(), initial_ids);
    EXPECT_EQ(live_file_of(*db), data_file().string());
    EXPECT_EQ(integrity_of(data_file()), "ok");
    EXPECT_EQ(files_starting_with(data_folder(), "tessellane-before-restore-").size(), 1u);
    insert("p3");  // the reopened file is live
    EXPECT_EQ(patient_ids_in(data_file()).count("p3"), 1u);
}

TEST_F(Restore, StagingNeverTouchesTheChosenFile) {
    // A backup that is itself named like a staging file of the data file, and a folder at
    // that name: neither is removed or stands in the way.
    const fs::path chosen = data_folder() / "tessellane.db.partial";
    // The candidate has the data file's staging name, so staging must choose another name or it
    // would overwrite what it is reading.
    fs::copy_file(make_backup("q9"), chosen);
    const std::string chosen_bytes = read_file(chosen);
    ASSERT_TRUE(commands::restore_database(app, *db, chosen.string()));
    EXPECT_EQ(ids(), std::set<std::string>{"q9"});
    EXPECT_EQ(read_file(chosen), chosen_bytes);

    // Out of the way, so that the next safety copy can take the name within the same second.
    for (const fs::path& copy : files_starting_with(data_folder(), "tessellane-before-restore-")) {
        fs::rename(copy, app.root() / copy.filename());
    }
    fs::remove(chosen);
    // A folder now blocks that name, and the next restore must still succeed around it.
    fs::create_directories(chosen / "inside");
    ASSERT_TRUE(commands::restore_database(app, *db, make_backup("q8").string()));
    EXPECT_EQ(ids(), std::set<std::string>{"q8"});
    EXPECT_TRUE(fs::is_directory(chosen / "inside"));
    // No staging file with this prefix is left behind.
    EXPECT_TRUE(files_starting_with(data_folder(), "tessellane.db.restoring").empty());
}

TEST_F(Restore, NonRegularCandidatesAreRefusedWithoutWaiting) {
    const SpecialFiles special(app.root(), ".db");
    const fs::path& pipe = special.pipe();
    for (const fs::path& src : special.paths()) {
        SCOPED_TRACE(src);
        // The call runs on another thread because opening a FIFO can block. The 60-second wait
        // turns a hang into a test failure.
        auto call = std::async(std::launch::async, [&] { return commands::restore_database(app, *db, src.string()); });
        if (call.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // Let a blocked open of the pipe go on, so that the test ends.
            ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the restore waited on " << src;
        }
        // get() waits for the thread, which can finish only once the open has returned.
        auto refused = call.get();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().display(), "that file is not a readable database");
        expect_untouched();
    }
}

// The restore copies the backup in a child process whose file size limit stops the copy halfway,
// as a full disk would.
TEST(RestoreCopy, FailureKeepsTheDataFile) {
    TestApp app;
    auto failure = run_in_child([&]() -> std::string {
        auto db = open_db(app.app_data_folder() / "tessellane.db");
        run_sql(db->lock().connection(), "INSERT INTO patients (id, first_name, last_name) VALUES ('p1', 'A', 'B')");
        const fs::path big = app.root() / "big.db";
        {
            auto other = open_db(app.root() / "source.db");
            run_sql(other->lock().connection(),
                    "INSERT INTO patients (id, first_name, last_name, notes) VALUES ('q1', 'C', 'D', "
                    "hex(randomblob(1000000)))");
            if (!commands::backup_database(*other, big.string())) return "no backup";
        }
        // The cap is set only after the backup exists, so only the restore's copy runs into it.
        limit_file_size(512 * 1024);
        auto failed = commands::restore_database(app, *db, big.string());
        if (failed) return "the restore succeeded";
        // The copy's failure must surface as SQLite's own error, not be replaced by another kind.
        if (failed.error().kind() != Error::Kind::Database) return "not SQLite's error: " + failed.error().display();
        if (live_ids(*db) != std::set<std::string>{"p1"}) return "the data changed";
        if (live_file_of(*db) != (app.app_data_folder() / "tessellane.db").string()) return "another live file";
        for (const auto& entry : fs::directory_iterator(app.app_data_folder())) {
            if (entry.path().filename().string().starts_with("tessellane.db.restoring")) return "staged copy left";
            // This prefix matches both safety-copy names, so no safety copy of any kind may be
            // written when the copy fails.
            if (entry.path().filename().string().starts_with("tessellane-before-")) return "safety copy written";
        }
        return "";
    });
    EXPECT_FALSE(failure) << *failure;
}

// A read-only backup (read-only media, a protected archive) restores into a data file that can
// be written, private to its user whatever the umask. Run as a user that is not root, for whom
// the permission bits count.
TEST(RestoreMode, ReadOnlyBackupGivesAWritableDataFile) {
    // Root ignores permission bits, so as root the test runs the child as an unused user id;
    // otherwise it runs as the current user.
    std::optional<uid_t> uid = ::geteuid() == 0 ? unused_uid() : std::optional<uid_t>(::geteuid());
    if (!uid) GTEST_SKIP() << "no unused user id to run as";
    // The umasks are 0, 022 and 077: none, no write for group and others, and nothing for them.
    // The data file must be 0600 under each.
    for (mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        TestApp app;
        // The folder must belong to that user so the child can still write in it after dropping
        // root.
        ASSERT_EQ(::chown(app.root().c_str(), *uid, *uid), 0);
        auto failure = run_in_child([&]() -> std::string {
            // setgroups and setgid come before setuid because, once root is gone, the other two
            // calls would fail.
            if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0)) {
                return "skip: cannot drop to an unprivileged user";
            }
            ::umask(mask);
            auto db = open_db(app.app_data_folder() / "tessellane.db");
            const fs::path backup = app.root() / "read-only.db";
            {
                auto other = open_db(app.root() / "source.db");
                run_sql(other->lock().connection(),
                        "INSERT INTO patients (id, first_name, last_name) VALUES ('q1', 'C', 'D')");
                if (!commands::backup_database(*other, backup.string())) return "no backup";
            }
            ::chmod(backup.c_str(), 0444);
            if (auto restored = commands::restore_database(app, *db, backup.string()); !restored) {
                return "restore: " + restored.error().display();
            }
            struct stat info {};
            ::stat((app.app_data_folder() / "tessellane.db").c_str(), &info);
            if ((info.st_mode & 0777) != 0600) return "mode " + std::to_string(info.st_mode & 0777);
            auto guard = db->lock();
            // The insert proves the restored file can actually be written, not just that its mode
            // bits look right.
            if (auto s = db::exec(guard.connection(),
                                  "INSERT INTO patients (id, first_name, last_name) VALUES "
                                  "('p9', 'E', 'F')");
                !s) {
                return "write after the restore: " + s.error().display();
            }
            return "";
        });
        // A child that could not drop root reports "skip:", so the whole test is skipped rather
        // than failed.
        if (failure && failure->starts_with("skip:")) GTEST_SKIP() << *failure;
        EXPECT_FALSE(failure) << *failure;
    }
}

TEST_F(Restore, RestoringTheDataFileItselfLosesNothing) {
    // The safety copy is taken before the data file is replaced, so restoring the file onto itself
    // loses no rows.
    ASSERT_TRUE(commands::restore_database(app, *db, data_file().string()));
    EXPECT_EQ(ids(), initial_ids);
    EXPECT_EQ(integrity_of(data_file()), "ok");
    auto copies = files_starting_with(data_folder(), "tessellane-before-restore-");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(patient_ids_in(copies[0]), initial_ids);
}

TEST_F(Restore, RestoresWithinOneSecondNumberTheirSafetyCopies) {
    const fs::path first = make_backup("q1");
    const fs::path second = make_backup("q2");
    const fs::path third = make_backup("q3");
    StoppedClock one_second;
    // name is the name the first restore's safety copy gets, and stem is that name without ".db".
    // The later copies insert "-2", "-3" and so on before ".db".
    const std::string name = commands::safety_copy_name("tessellane-before-restore-");
    const std::string stem = name.substr(0, name.size() - 3);
    ASSERT_TRUE(commands::restore_database(app, *db, first.string()));
    ASSERT_TRUE(commands::restore_database(app, *db, second.string()));
    // A name taken by something else is passed over too.
    write_file(data_folder() / (stem + "-3.db"), "not ours");
    // The numbering skips the foreign "-3" file: the first restore keeps name, the second takes
    // -2, and this one takes -4.
    ASSERT_TRUE(commands::restore_database(app, *db, third.string()));
    EXPECT_EQ(ids(), std::set<std::string>{"q3"});
    EXPECT_EQ(patient_ids_in(data_folder() / name), initial_ids);
    EXPECT_EQ(patient_ids_in(data_folder() / (stem + "-2.db")), std::set<std::string>{"q1"});
    EXPECT_EQ(read_file(data_folder() / (stem + "-3.db")), "not ours");
    EXPECT_EQ(patient_ids_in(data_folder() / (stem + "-4.db")), std::set<std::string>{"q2"});
    EXPECT_EQ(files_starting_with(data_folder(), "tessellane-before-restore-").size(), 4u);
}

// A copy of a data file taken while it was in use, or left by a crash: part of it is still in
// its -wal, which the check reads, so the restore must bring it along.
TEST_F(Restore, BringsWhatIsInTheBackupsWal) {
    const fs::path source = app.root() / "source" / "in-use.db";
    auto other = open_db(source);
    {
        auto guard = other->lock();
        // The rows are written while the source stays open, so they sit in its -wal; the ASSERT_GT
        // below checks that.
        for (const char* id : {"w1", "w2", "w3", "w4", "w5"}) insert_patient(guard.connection(), id);
    }
    const fs::path candidate = app.root() / "copied.db";
    fs::copy_file(source, candidate);
    fs::copy_file(fs::path(source.string() + "-wal"), fs::path(candidate.string() + "-wal"));
    ASSERT_GT(fs::file_size(candidate.string() + "-wal"), 0u);

    ASSERT_TRUE(commands::restore_database(app, *db, candidate.string()));
    const std::set<std::string> expected{"w1", "w2", "w3", "w4", "w5"};
    EXPECT_EQ(ids(), expected);
    // Closing db here means the file on disk must hold everything by itself.
    db.reset();  // closed, so that the data file alone must hold everything
    // No -wal is left after the close, so the restored data file needs no companion.
    EXPECT_FALSE(fs::exists(data_file().string() + "-wal"));
    EXPECT_EQ(patient_ids_in(data_file()), expected);
}

TEST_F(Restore, RefusesABackupWhoseWalCannotBeRead) {
    const fs::path candidate = make_backup("q9");
    const fs::path wal = candidate.string() + "-wal";
    auto make_fifo = [&] { ASSERT_EQ(::mkfifo(wal.c_str(), 0600), 0); };
    auto make_folder = [&] { fs::create_directories(wal / "inside"); };
    auto make_dangling = [&] { fs::create_symlink(app.root() / "nowhere", wal); };
    for (const auto& make : std::vector<std::function<void()>>{make_fifo, make_folder, make_dangling}) {
        // Each case removes the previous case's -wal first, since a FIFO, a folder and a symlink
        // cannot share one path.
        fs::remove_all(wal);
        make();
        auto call =
            std::async(std::launch::async, [&] { return commands::restore_database(app, *db, candidate.string()); });
        if (call.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ::close(::open(wal.c_str(), O_WRONLY | O_NONBLOCK));
            ADD_FAILURE() << "the restore waited on the -wal";
        }
        auto refused = call.get();
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().display(), "that file is not a readable database: its -wal file cannot be read");
        expect_untouched();
    }
}

// Files that hold a patients table but are not the program's data: refused before anything
// changes.
TEST_F(Restore, RefusesFilesThatAreNotItsData) {
    struct Case {
        const char* what;
        const char* sql;
        const char* message;
    };
    const Case cases[] = {
        {"a patients table alone", "CREATE TABLE patients(x); PRAGMA user_version = 4;",
         "that file is not a Tessellane backup (table patients has no column archived)"},
        {"the patients table without the others",
         "CREATE TABLE patients(id, external_id, first_name, last_name, dob, notes, ARCHIVED, created_at, "
         "updated_at); PRAGMA user_version = 4;",
         "that file is not a Tessellane backup (no table protocols)"},
        {"a newer version", "CREATE TABLE patients(x); PRAGMA user_version = 99;",
         "that backup was written by a newer version of Tessellane; update Tessellane to restore it"},
        {"a negative version", "CREATE TABLE patients(x); PRAGMA user_version = -1;",
         "that backup was written by a newer version of Tessellane; update Tessellane to restore it"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh name for each case keeps files from one case out of the next.
        const fs::path candidate = app.root() / ("odd-" + std::to_string(n++) + ".db");
        {
            auto other = open_plain(candidate, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            run_sql(other.get(), c.sql);
        }
        auto refused = commands::restore_database(app, *db, candidate.string());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind(), Error::Kind::Invalid);
        EXPECT_EQ(refused.error().display(), c.message);
        EXPECT_EQ(ids(), initial_ids);
        EXPECT_EQ(live_file_of(*db), data_file().string());
        EXPECT_EQ(integrity_of(data_file()), "ok");
        EXPECT_TRUE(files_starting_with(data_folder(), "tessellane-before-restore-").empty());
    }
    // The data is live and whole.
    insert("p3");
    EXPECT_EQ(patient_ids_in(data_file()).count("p3"), 1u);
    // After refusals no staging file with this prefix is left.
    EXPECT_TRUE(files_starting_with(data_folder(), "tessellane.db.restoring").empty());
}

TEST_F(Restore, WithoutADataFolderNothingHappens) {
    const fs::path backup = make_backup("q9");
    // The copy keeps the fixture's app unchanged. Without xdg_data_home, no data folder can be
    // found, and the restore stops before touching anything.
    TestApp homeless = app;
    homeless.env.xdg_data_home.reset();
    auto failed = commands::restore_database(homeless, *db, backup.string());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "there is no folder for the data file: could not determine the home folder");
    expect_untouched();
}

}  // namespace
}  // namespace tessellane::testing
