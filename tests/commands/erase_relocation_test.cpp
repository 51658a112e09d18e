/*
 * Tests the command that erases all data and the command that moves the data file to another
 * folder, both against a real SQLite data file. The Erase fixture adds one protocol, session,
 * trial and setting to the base fixture's two patients. Its rows() helper sums five table counts,
 * so a test can tell that nothing was deleted from the fact that everything was. The erase tests
 * cover the confirmation phrase, the safety copy taken before deleting, and rollback when a delete
 * or the commit fails. The relocation tests check that a refused or failed move leaves the live
 * connection, the chosen folder and the pointer file as they were. Two tests run in a child
 * process under a lowered file size limit to act like a full disk.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child_process.hpp"

#include "commands/data_files.hpp"
#include "data_fixture.hpp"
#include "data_test_time.hpp"

namespace tessellane::testing {
namespace {

namespace fs = std::filesystem;

// Expected refusal when the destination already has an entry named tessellane.db. It is shared by
// cases where that entry is a regular file, a folder, or the old data folder itself.
constexpr const char* already_contains =
    "that folder already contains a Tessellane data file. Choose a different folder, or move that file away "
    "first.";

// Fixture for erase tests, with rows in every table that rows() counts.
class Erase : public DataFileTest {
protected:
    Erase() {
        // The session refers to patient p1 and protocol b1, and the trial refers to session s1. A
        // full erase therefore has to clear rows that other rows depend on.
        auto guard = db->lock();
        run_sql(guard.connection(),
                "INSERT INTO protocols (id, name, test_type, params_json, is_builtin) "
                "VALUES ('b1', 'Simple', 'central_rt', '{}', 1);"
                "INSERT INTO sessions (id, patient_id, protocol_id, protocol_snapshot_json, test_type, rng_seed, "
                "started_at, calibration_json) VALUES ('s1', 'p1', 'b1', '{}', 'central_rt', 7, 'x', '{}');"
                "INSERT INTO trials (session_id, trial_index, stim_json, outcome) VALUES ('s1', 0, '{}', 'hit');"
                "INSERT INTO settings (key, value_json) VALUES ('theme', '\"dark\"');");
    }
    // Totals five tables in one query. With the two base patients and the four rows added here the
    // start value is 6, so 6 means nothing was deleted and 0 means every table was emptied.
    long long rows() {
        auto guard = db->lock();
        return query_int(guard.connection(),
                         "SELECT (SELECT count(*) FROM trials) + (SELECT count(*) FROM sessions) + "
                         "(SELECT count(*) FROM protocols) + (SELECT count(*) FROM patients) + "
                         "(SELECT count(*) FROM settings)");
    }
    // The number of entries tells how many safety copies the erase calls have made in the data
    // folder.
    std::vector<fs::path> safety_copies() { return files_starting_with(data_folder(), "tessellane-before-erase-"); }
};

TEST_F(Erase, OnlyTheExactPhraseErases) {
    // Each phrase differs from "ERASE" only by case, surrounding white space, a newline, being
    // empty or having an extra letter. Refusing all of them shows the comparison is exact, with no
    // trimming or case folding.
    for (const char* phrase : {"erase", " ERASE", "ERASE ", "ERASE\n", "Erase", "", "ERASED"}) {
        SCOPED_TRACE(phrase);
        auto refused = commands::erase_all_data(app, *db, phrase);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind(), Error::Kind::Invalid);
        EXPECT_EQ(refused.error().display(), "confirmation phrase did not match");
    }
    // The rows are intact and no copy exists, so the phrase is checked before the safety copy is
    // taken.
    EXPECT_EQ(rows(), 6);
    EXPECT_TRUE(safety_copies().empty());
}

TEST_F(Erase, DeletesEveryRowAndLeavesASafetyCopy) {
    ASSERT_TRUE(commands::erase_all_data(app, *db, "ERASE"));
    EXPECT_EQ(rows(), 0);
    auto copies = safety_copies();
    ASSERT_EQ(copies.size(), 1u);
    // The safety copy holds the patients as they were before the deletions.
    EXPECT_EQ(patient_ids_in(copies[0]), initial_ids);
    auto guard = db->lock();
    sqlite3* c = guard.connection();
    // The schema version survives the erase.
    EXPECT_EQ(query_int(c, "PRAGMA user_version"), 4);
    // The trial key keeps counting.
    run_sql(c,
            "INSERT INTO patients (id, first_name, last_name) VALUES ('n', 'a', 'b');"
            "INSERT INTO sessions (id, patient_id, protocol_snapshot_json, test_type, rng_seed, started_at, "
            "calibration_json) VALUES ('s2', 'n', '{}', 'central_rt', 7, 'x', '{}');"
            "INSERT INTO trials (session_id, trial_index, stim_json, outcome) VALUES ('s2', 0, '{}', 'hit');");
    // Exactly one trial existed before, so the new trial receiving id 2 shows that the id counter
    // was not reset by the erase.
    EXPECT_EQ(query_int(c, "SELECT id FROM trials"), 2);
}

TEST_F(Erase, SecondEraseWithinOneSecondNumbersItsSafetyCopy) {
    // The frozen clock makes both erases, and the name computed here, fall in the same second, so
    // they all share one base name.
    StoppedClock one_second;
    const std::string name = commands::safety_copy_name("tessellane-before-erase-");
    ASSERT_TRUE(commands::erase_all_data(app, *db, "ERASE"));
    insert("after");
    ASSERT_TRUE(commands::erase_all_data(app, *db, "ERASE"));
    EXPECT_TRUE(ids().empty());
    // The first erase keeps the plain name.
    EXPECT_EQ(patient_ids_in(data_folder() / name), initial_ids);
    // The second copy drops the last three characters (".db") and adds "-2.db", so a base ending
    // "...-T.db" becomes "...-T-2.db". It holds only the patient inserted between the two erases.
    EXPECT_EQ(patient_ids_in(data_folder() / (name.substr(0, name.size() - 3) + "-2.db")),
              std::set<std::string>{"after"});
    // Neither copy overwrote the other.
    EXPECT_EQ(safety_copies().size(), 2u);
}

// The app's data file holding one patient, "p1", of about 1 MB: more than a child's file size
// limit lets a copy write.
std::unique_ptr<db::Db> open_with_large_patient(const TestApp& app) {
    // The notes column is filled with random hex text, well above the 256 KiB limit the child
    // tests set.
    auto db = open_db(app.app_data_folder() / "tessellane.db");
    run_sql(db->lock().connection(),
            "INSERT INTO patients (id, first_name, last_name, notes) VALUES ('p1', 'A', 'B', "
            "hex(randomblob(1000000)))");
    return db;
}

// A safety copy that fails for want of room (a file size limit in a child process stands in for
// a full disk) leaves nothing named like one, and nothing of the data changes.
TEST(SafetyCopy, AFailedCopyLeavesNoFileBehind) {
    TestApp app;
    // The lambda returns an empty string when every check holds, or a description of the first one
    // that failed. Running it in a child keeps the file size limit out of the test process.
    auto failure = run_in_child([&]() -> std::string {
        auto db = open_with_large_patient(app);
        const fs::path small = app.root() / "small.db";
        {
            // A second database with patient q1 is backed up before the limit is set, so a small,
            // complete file is ready to restore from.
            auto other = open_db(app.root() / "source.db");
            run_sql(other->lock().connection(),
                    "INSERT INTO patients (id, first_name, last_name) VALUES ('q1', 'C', 'D')");
            if (!commands::backup_database(*other, small.string())) return "no backup";
        }
        // The limit is below the large patient's data, so the copies both commands make fail
        // partway.
        limit_file_size(256 * 1024);
        // The erase must fail at its safety copy, before it deletes anything.
        if (commands::erase_all_data(app, *db, "ERASE")) return "the erase succeeded";
        if (commands::restore_database(app, *db, small.string())) return "the restore succeeded";
        // Only p1 remains, so neither failed command touched the live data.
        if (live_ids(*db) != std::set<std::string>{"p1"}) return "the data changed";
        for (const auto& entry : fs::directory_iterator(app.app_data_folder())) {
            const std::string name = entry.path().filename().string();
            // A file with either prefix would be a partial copy that was not cleaned up.
            if (name.starts_with("tessellane-before-") || name.starts_with("tessellane.db.restoring")) {
                return "left behind: " + name;
            }
        }
        return "";
    });
    EXPECT_FALSE(failure) << *failure;
}

TEST_F(Erase, FailedDeleteOrCommitRollsEverythingBack) {
    struct Case {
        const char* what;
        const char* setup;
        const char* message_part;
    };
    // In the first case a trigger aborts any delete from settings. In the second, a deferred
    // foreign key from pins to p1 makes only the commit fail.
    const Case cases[] = {
        {"a delete fails",
         "INSERT INTO settings VALUES ('k', '1');"
         "CREATE TRIGGER keep BEFORE DELETE ON settings BEGIN SELECT RAISE(ABORT, 'kept'); END;",
         "kept"},
        // A deferred reference is only checked at COMMIT, which then fails with the deletions pending.
        {"the commit fails",
         "CREATE TABLE pins (patient TEXT REFERENCES patients(id) DEFERRABLE INITIALLY DEFERRED);"
         "INSERT INTO pins VALUES ('p1');",
         "FOREIGN KEY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh app per case keeps one case's trigger or table from reaching the next.
        TestApp fresh;
        auto local = open_db(fresh.app_data_folder() / "tessellane.db");
        {
            auto guard = local->lock();
            insert_patient(guard.connection(), "p1");
            run_sql(guard.connection(), c.setup);
        }
        auto failed = commands::erase_all_data(fresh, *local, "ERASE");
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind(), Error::Kind::Database);
        EXPECT_NE(failed.error().display().find(c.message_part), std::string::npos) << failed.error().display();
        auto guard = local->lock();
        // sqlite3_get_autocommit returns 1 only outside a transaction, which shows the failed
        // erase rolled back instead of leaving its transaction open.
        EXPECT_EQ(sqlite3_get_autocommit(guard.connection()), 1) << "no transaction left open";
        EXPECT_EQ(patient_ids(guard.connection()), std::set<std::string>{"p1"});
        // The safety copy is taken before the deletions and stays even though the erase failed.
        EXPECT_EQ(files_starting_with(fresh.app_data_folder(), "tessellane-before-erase-").size(), 1u);
    }
}

using Relocation = DataFileTest;

TEST_F(Relocation, MovesTheDataAndPointsAtTheNewFolder) {
    const fs::path chosen = app.root() / "lab";
    fs::create_directories(chosen);
    // The trailing slash is kept, not normalised.
    const std::string dest = chosen.string() + "/";  // stored exactly as sent
    ASSERT_TRUE(commands::set_data_location(app, *db, dest));
    // The pointer file holds exactly the text sent, with no newline added.
    EXPECT_EQ(read_file(app.pointer_file()), dest);
    // No temporary pointer file is left behind after success.
    EXPECT_FALSE(fs::exists(app.config_dir() / "data_location.tmp"));
    EXPECT_EQ(live_file_of(*db), (chosen / "tessellane.db").string());
    // The reported path is the stored text plus the file name: "<root>/lab/" + "tessellane.db".
    EXPECT_EQ(commands::get_data_file_path(app), dest + "tessellane.db");
    EXPECT_EQ(commands::data_dir(app).value(), fs::path(dest));
    insert("p3");
    // Writes made after the move go to the new file.
    EXPECT_EQ(patient_ids_in(chosen / "tessellane.db"), (std::set<std::string>{"p1", "p2", "p3"}));
    EXPECT_EQ(patient_ids_in(data_file()), initial_ids) << "the old file stays as it was";

    // Back to the app data folder: it still holds the old file.
    auto back = commands::set_data_location(app, *db, data_folder().string());
    // Moving back is refused because the old file was not removed.
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error().display(), already_contains);
}

TEST_F(Relocation, RefusalsChangeNothing) {
    write_file(app.root() / "plain", "x");
    // A symlink to the current data folder has to be recognised as the same folder.
    fs::create_directory_symlink(data_folder(), app.root() / "link");
    fs::create_directories(app.root() / "taken");
    write_file(app.root() / "taken" / "tessellane.db", "");
    // A folder named tessellane.db also counts as taken.
    fs::create_directories(app.root() / "taken-by-folder" / "tessellane.db");
    struct Case {
        std::string dest;
        const char* message;
    };
    // The "/.", "//" and symlink forms are all refused as the current folder, so destinations are
    // compared after they are resolved, not as text.
    const Case cases[] = {
        {(app.root() / "missing").string(), "the chosen location is not a folder"},
        {(app.root() / "plain").string(), "the chosen location is not a folder"},
        {"", "the chosen location is not a folder"},
        {data_folder().string(), "the data file is already in that folder"},
        {data_folder().string() + "/.", "the data file is already in that folder"},
        {data_folder().string() + "//", "the data file is already in that folder"},
        {(app.root() / "link").string(), "the data file is already in that folder"},
        {(app.root() / "taken").string(), already_contains},
        {(app.root() / "taken-by-folder").string(), already_contains},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest);
        auto refused = commands::set_data_location(app, *db, c.dest);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind(), Error::Kind::Invalid);
        EXPECT_EQ(refused.error().display(), c.message);
        // Refusals happen before the configuration folder is created.
        EXPECT_FALSE(fs::exists(app.config_dir())) << "no configuration folder made";
        EXPECT_EQ(live_file_of(*db), data_file().string());
    }
    // The existing file in the taken folder stays empty.
    EXPECT_EQ(read_file(app.root() / "taken" / "tessellane.db"), "");
}

// The pointer file is read back trimmed, as UTF-8 and against the working folder: a folder whose
// text would not come back exactly is refused before anything is copied or written.
TEST_F(Relocation, RefusesFoldersThePointerCannotGiveBack) {
    const std::string base = app.root().string();
    struct Case {
        std::string dest;
        const char* message;
    };
    // Each destination exists but would not read back exactly from the pointer file: it is
    // trimmed, checked for line breaks or invalid UTF-8, or relative.
    const Case cases[] = {
        {base + "/Clinic data ", "the chosen folder's path begins or ends with white space"},
        {base + "/Clinic data\t", "the chosen folder's path begins or ends with white space"},
        {base + "/Clinic data\xC2\xA0", "the chosen folder's path begins or ends with white space"},
        {" " + base + "/lab", "the chosen folder's path begins or ends with white space"},
        {base + "/two\nlines", "the chosen folder's path contains a line break"},
        {base + "/two\rlines", "the chosen folder's path contains a line break"},
        {base + "/two\xE2\x80\xA8lines", "the chosen folder's path contains a line break"},
        {base + "/caf\xE9", "the chosen folder's path is not valid UTF-8 text"},
        {"lab", "the chosen location is not a full path"},
        {"./lab", "the chosen location is not a full path"},
    };
    const fs::path previous = fs::current_path();
    // fs::current_path changes the process working folder. "lab" and "./lab" would therefore
    // resolve to a real folder if the command allowed them.
    fs::current_path(app.root());  // relative names find their folder here
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dest);
        // The folder is created first, so each refusal comes from the text and not from a missing
        // folder.
        fs::create_directories(fs::path(c.dest));
        auto refused = commands::set_data_location(app, *db, c.dest);
        // EXPECT is used, not ASSERT, so a failure still reaches the restore of the working folder
        // below.
        EXPECT_FALSE(refused);
        if (!refused) {
            EXPECT_EQ(refused.error().kind(), Error::Kind::Invalid);
            EXPECT_EQ(refused.error().display(), c.message);
        }
        EXPECT_TRUE(fs::is_empty(fs::path(c.dest))) << "nothing copied";
        EXPECT_FALSE(fs::exists(app.config_dir())) << "no pointer written";
        EXPECT_EQ(live_file_of(*db), data_file().string());
    }
    fs::current_path(previous);
    // No pointer was written, so the data file path still falls back to the app data folder.
    EXPECT_EQ(commands::get_data_file_path(app), data_file().string());
}

TEST_F(Relocation, ConfigurationFolderProblemsChangeNothing) {
    const fs::path chosen = app.root() / "lab";
    fs::create_directories(chosen);

    TestApp no_config = app;
    // With xdg_config_home unset the command cannot resolve a configuration folder and refuses as
    // Invalid.
    no_config.env.xdg_config_home.reset();
    auto unresolved = commands::set_data_location(no_config, *db, chosen.string());
    ASSERT_FALSE(unresolved);
    EXPECT_EQ(unresolved.error().kind(), Error::Kind::Invalid);
    EXPECT_EQ(unresolved.error().display(), "could not determine the home folder");

    // A file where the configuration folder must be created.
    TestApp blocked = app;
    // The configuration home is a regular file, so creating the configuration folder under it
    // fails as Io.
    blocked.env.xdg_config_home = (app.root() / "config-file").string();
    write_file(app.root() / "config-file", "x");
    auto not_created = commands::set_data_location(blocked, *db, chosen.string());
    ASSERT_FALSE(not_created);
    EXPECT_EQ(not_created.error().kind(), Error::Kind::Io);

    // Neither failure leaves anything in the chosen folder.
    EXPECT_TRUE(fs::is_empty(chosen));
    EXPECT_EQ(live_file_of(*db), data_file().string());
}

TEST_F(Relocation, PointerThatCannotBeWrittenRemovesTheCopy) {
    const fs::path chosen = app.root() / "lab";
    fs::create_directories(chosen);
    struct Case {
        const char* what;
        const char* blocked;  // a folder in the way, with an entry so that it cannot be replaced
    };
    // One case blocks the temporary pointer path and the other blocks the final one.
    for (const Case& c : {Case{"temporary file", "data_location.tmp"}, Case{"pointer file", "data_location"}}) {
        SCOPED_TRACE(c.what);
        // Each case starts without a configuration folder.
        fs::remove_all(app.config_dir());
        // A non-empty folder cannot be overwritten or renamed over by a file, so writing or
        // replacing the pointer fails.
        fs::create_directories(app.config_dir() / c.blocked / "inside");
        auto failed = commands::set_data_location(app, *db, chosen.string());
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind(), Error::Kind::Io);
        // The copy is made before the pointer is written, so a pointer failure must remove it.
        EXPECT_TRUE(fs::is_empty(chosen)) << "copy and side files removed";
        // The blocking folder is left in place.
        EXPECT_TRUE(fs::is_directory(app.config_dir() / c.blocked / "inside"));
        EXPECT_EQ(live_file_of(*db), data_file().string());
        EXPECT_EQ(ids(), initial_ids);
    }
}

TEST_F(Relocation, APipeAtTheTemporaryPointerIsRefused) {
    const fs::path chosen = app.root() / "lab";
    fs::create_directories(chosen);
    fs::create_directories(app.config_dir());
    const fs::path temporary = app.config_dir() / "data_location.tmp";
    // A named pipe takes the temporary pointer path.
    ASSERT_EQ(::mkfifo(temporary.c_str(), 0600), 0);
    // With a reader the pipe opens at once; what was opened is then refused for its type.
    int reader = ::open(temporary.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto failed = commands::set_data_location(app, *db, chosen.string());
    ::close(reader);
    ASSERT_FALSE(failed);
    // The message has the form "io error: <path> is not a regular file".
    EXPECT_EQ(failed.error().display(), "io error: " + temporary.string() + " is not a regular file");
    EXPECT_FALSE(fs::exists(app.pointer_file()));
    EXPECT_TRUE(fs::is_empty(chosen)) << "copy removed";
    EXPECT_EQ(live_file_of(*db), data_file().string());
}

// The copy runs in a child process whose file size limit stops it halfway, as a full disk would.
TEST(RelocationCopy, AFailedCopyIsRemovedAndTheRetryWorks) {
    TestApp app;
    auto failure = run_in_child([&]() -> std::string {
        auto db = open_with_large_patient(app);
        const fs::path chosen = app.root() / "usb";
        fs::create_directories(chosen);
        // A file that was there before the command stays, whatever happens.
        write_file(chosen / "notes.txt", "mine");

        // limit_file_size returns the previous limit, which is restored before the retry.
        const rlim_t unlimited = limit_file_size(256 * 1024);
        auto full = commands::set_data_location(app, *db, chosen.string());
        if (full) return "the copy succeeded under the limit";
        if (fs::exists(chosen / "tessellane.db")) return "the torn copy stayed";
        if (read_file(chosen / "notes.txt") != "mine") return "a file that was there before was touched";
        if (fs::exists(app.pointer_file())) return "the pointer was written";

        // The retry into the same folder succeeds. A torn tessellane.db left there would have been
        // refused as already_contains.
        limit_file_size(unlimited);
        if (auto retry = commands::set_data_location(app, *db, chosen.string()); !retry) {
            return "retry: " + retry.error().display();
        }
        // The retried copy holds the whole large patient.
        if (patient_ids_in(chosen / "tessellane.db") != std::set<std::string>{"p1"}) return "the copy is not whole";
        return "";
    });
    EXPECT_FALSE(failure) << *failure;
}

TEST_F(Relocation, OpenFailureAfterTheCopyUndoesThePointer) {
    // A live connection whose copy cannot be opened: version 0 with a patients table already.
    const fs::path odd = app.root() / "odd" / "tessellane.db";
    fs::create_directories(odd.parent_path());
    // open_plain opens the file without the app's setup, giving a live connection whose copy fails
    // to open with an "already exists" error.
    auto odd_db = std::make_unique<db::Db>(open_plain(odd, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    {
        auto guard = odd_db->lock();
        run_sql(guard.connection(), "CREATE TABLE patients (id TEXT); INSERT INTO patients VALUES ('o1');");
    }
    const fs::path other = app.root() / "other";
    fs::create_directories(other);
    // The folder an existing pointer refers to, holding an empty data file.
    write_file(other / "tessellane.db", "");

    struct Case {
        const char* what;
        std::optional<std::string> before;  // pointer content before the call
        std::optional<std::string> after;
    };
    // A pointer that was readable comes back byte for byte, including its space and newline. A
    // pointer that is not text is removed. An absent pointer stays absent.
    const Case cases[] = {
        {"no pointer", std::nullopt, std::nullopt},
        {"a pointer", " " + other.string() + "\n", " " + other.string() + "\n"},
        {"a pointer that is not text", std::string("\xFF\xFE"), std::nullopt},
    };
    const fs::path chosen = app.root() / "lab";
    fs::create_directories(chosen);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from no configuration folder, then writes its own pointer if it has
        // one.
        fs::remove_all(app.config_dir());
        if (c.before) {
            app.write_pointer(*c.before);
        }
        auto failed = commands::set_data_location(app, *odd_db, chosen.string());
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().kind(), Error::Kind::Database);
        EXPECT_NE(failed.error().display().find("already exists"), std::string::npos) << failed.error().display();
        if (c.after) {
            EXPECT_EQ(read_file(app.pointer_file()), *c.after);
        } else {
            EXPECT_FALSE(fs::exists(app.pointer_file()));
        }
        EXPECT_FALSE(fs::exists(app.config_dir() / "data_location.tmp"));
        EXPECT_TRUE(fs::is_empty(chosen)) << "copy and side files removed";
        // The connection stays on the odd file with its row o1 unchanged.
        EXPECT_EQ(live_file_of(*odd_db), odd.string());
        auto guard = odd_db->lock();
        EXPECT_EQ(patient_ids(guard.connection()), std::set<std::string>{"o1"});
    }
}

}  // namespace
}  // namespace tessellane::testing
