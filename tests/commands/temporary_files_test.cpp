// Files the data-file commands write reach their final names whole, under names of any length
// the file system takes, private to their user; what a killed run left is cleared the next time.

#include <cerrno>
#include <functional>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/data_files.hpp"
#include "commands/leftovers.hpp"
#include "data_fixture.hpp"
#include "files/temporary_file.hpp"

namespace tessellane::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* torn_leftover = ".tessellane-0123456789abcdef.tmp";
constexpr const char* foreign_look_alike = ".tessellane-0123456789abcdef.tmp.mine";

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::vector<std::string> temporaries_in(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (files::is_temporary_name(entry.path().filename().native())) found.push_back(entry.path().filename());
    }
    return found;
}

std::vector<fs::path> starting_with(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    }
    return found;
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// 患 in UTF-8: three bytes a character.
const std::string cjk = "\xE6\x82\xA3";

struct LongName {
    const char* what;
    std::string name;
};

const std::vector<LongName> long_names = {
    {"250 bytes", std::string(247, 'b') + ".db"},     {"252 bytes", std::string(249, 'b') + ".db"},
    {"255 bytes", std::string(252, 'b') + ".db"},     {"255 bytes, no extension", std::string(255, 'b')},
    {"253 bytes of CJK", repeated(cjk, 83) + ".csv"}, {"255 bytes of CJK", repeated(cjk, 84) + ".db"},
};

using LongNames = DataFileTest;

TEST_F(LongNames, EveryNameTheFileSystemTakesIsSavedAndBackedUp) {
    for (const auto& c : long_names) {
        SCOPED_TRACE(c.what);
        const fs::path saved = app.root() / "saved" / c.name;
        const fs::path backup = app.root() / "backups" / c.name;
        fs::create_directories(saved.parent_path());
        fs::create_directories(backup.parent_path());

        auto save = commands::save_binary_file(app, saved.string(), bytes("a,b\n"));
        ASSERT_TRUE(save) << save.error().display();
        EXPECT_EQ(read_file(saved), "a,b\n");
        auto backed_up = commands::backup_database(*db, backup.string());
        ASSERT_TRUE(backed_up) << backed_up.error().display();
        EXPECT_EQ(patient_ids_in(backup), initial_ids);

        EXPECT_TRUE(temporaries_in(saved.parent_path()).empty());
        EXPECT_TRUE(temporaries_in(backup.parent_path()).empty());
        fs::remove_all(saved.parent_path());
        fs::remove_all(backup.parent_path());
    }
}

// A data file of about 1 MB, more than a child's file size limit lets a copy write.
void add_large_patient(db::Db& db) {
    run_sql(db.lock().connection(),
            "INSERT INTO patients (id, first_name, last_name, notes) VALUES ('big', 'A', 'B', "
            "hex(randomblob(500000)))");
}

// Runs `body` in a child whose writes past 256 KiB end it with SIGXFSZ, as a kill during the
// copy would; true when it was ended so.
bool killed_mid_copy(const std::function<void()>& body) {
    pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 256 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        body();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

struct KilledCommand {
    const char* what;
    // The command, on the data of `app`.
    std::function<Status(const TestApp&, db::Db&)> run;
    // The folder it writes to, and the prefix of the final name it writes there.
    std::function<fs::path(const TestApp&)> folder;
    const char* final_prefix;
};

const std::vector<KilledCommand> killed_commands = {
    {"relocation",
     [](const TestApp& app, db::Db& db) { return commands::set_data_location(app, db, (app.root() / "usb").string()); },
     [](const TestApp& app) { return app.root() / "usb"; }, "tessellane.db"},
    {"erase", [](const TestApp& app, db::Db& db) { return commands::erase_all_data(app, db, "ERASE"); },
     [](const TestApp& app) { return app.app_data_folder(); }, "tessellane-before-erase-"},
    {"restore",
     [](const TestApp& app, db::Db& db) {
         return commands::restore_database(app, db, (app.root() / "small.db").string());
     },
     [](const TestApp& app) { return app.app_data_folder(); }, "tessellane-before-restore-"},
};

// Killed while the copy is written, a command leaves nothing under a final name, and its next
// run works and clears what the killed one left.
TEST(KilledDuringACopy, NothingTornUnderAFinalNameAndTheNextRunClearsUp) {
    for (const auto& c : killed_commands) {
        SCOPED_TRACE(c.what);
        TestApp app;
        fs::create_directories(app.root() / "usb");
        {
            auto source = open_db(app.root() / "source.db");
            insert_patient(source->lock().connection(), "q1");
            ASSERT_TRUE(commands::backup_database(*source, (app.root() / "small.db").string()));
        }
        {
            auto db = open_db(app.app_data_folder() / "tessellane.db");
            insert_patient(db->lock().connection(), "p1");
            add_large_patient(*db);
        }
        const fs::path folder = c.folder(app);
        ASSERT_TRUE(killed_mid_copy([&] {
            auto db = open_db(app.app_data_folder() / "tessellane.db");
            (void)c.run(app, *db);
        }));
        EXPECT_EQ(starting_with(folder, c.final_prefix), std::vector<fs::path>{}) << "torn under a final name";
        EXPECT_FALSE(temporaries_in(folder).empty()) << "the kill did not land in the copy";

        write_file(folder / foreign_look_alike, "someone's");
        auto db = open_db(app.app_data_folder() / "tessellane.db");
        auto again = c.run(app, *db);
        ASSERT_TRUE(again) << again.error().display();
        EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
        EXPECT_EQ(read_file(folder / foreign_look_alike), "someone's");
    }
}

using Leftovers = DataFileTest;

// What a killed run of ours left goes when the same command runs again in that folder, or the
// program starts; a foreign look-alike stays.
TEST_F(Leftovers, EachCommandClearsTheFolderItWritesTo) {
    const fs::path out = app.root() / "out";
    const fs::path usb = app.root() / "usb";
    fs::create_directories(out);
    fs::create_directories(usb);
    {
        auto source = open_db(app.root() / "source.db");
        insert_patient(source->lock().connection(), "q1");
        ASSERT_TRUE(commands::backup_database(*source, (app.root() / "small.db").string()));
    }
    struct Case {
        const char* what;
        fs::path folder;
        std::function<Status()> run;
    };
    const std::vector<Case> cases = {
        {"backup", out, [&] { return commands::backup_database(*db, (out / "b.db").string()); }},
        {"save", out, [&] { return commands::save_binary_file(app, (out / "s.csv").string(), bytes("x")); }},
        {"erase", data_folder(), [&] { return commands::erase_all_data(app, *db, "ERASE"); }},
        {"restore", data_folder(),
         [&] { return commands::restore_database(app, *db, (app.root() / "small.db").string()); }},
        {"start-up", data_folder(),
         [&] {
             commands::remove_leftovers_in_data_folder(data_folder());
             return Status{};
         }},
        {"relocation", usb, [&] { return commands::set_data_location(app, *db, usb.string()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(c.folder / torn_leftover, "torn");
        write_file(c.folder / foreign_look_alike, "someone's");
        auto ran = c.run();
        ASSERT_TRUE(ran) << ran.error().display();
        EXPECT_FALSE(fs::exists(c.folder / torn_leftover));
        EXPECT_EQ(read_file(c.folder / foreign_look_alike), "someone's");
    }
}

// The names earlier versions wrote through: the exact sibling of the target, and the staged
// copies of a restore in the data folder.
TEST_F(Leftovers, TheOldPartialAndStagedNamesGoToo) {
    const fs::path out = app.root() / "out";
    fs::create_directories(out);
    write_file(out / "b.db.partial", "torn backup");
    write_file(out / "s.partial", "torn save");
    write_file(out / "other.partial", "someone's");
    ASSERT_TRUE(commands::backup_database(*db, (out / "b.db").string()));
    ASSERT_TRUE(commands::save_binary_file(app, (out / "s.csv").string(), bytes("x")));
    EXPECT_FALSE(fs::exists(out / "b.db.partial"));
    EXPECT_FALSE(fs::exists(out / "s.partial"));
    EXPECT_EQ(read_file(out / "other.partial"), "someone's");

    write_file(data_folder() / "tessellane.db.restoring.0a1b2c3d", "torn");
    const std::vector<std::string> foreign = {"tessellane.db.restoring.0a1b2c3", "tessellane.db.restoring.0a1b2c3dd",
                                              "tessellane.db.restoring.0A1B2C3D", "tessellane.db.restoring.0a1b2c3d~"};
    for (const auto& name : foreign) write_file(data_folder() / name, "someone's");
    commands::remove_leftovers_in_data_folder(data_folder());
    EXPECT_FALSE(fs::exists(data_folder() / "tessellane.db.restoring.0a1b2c3d"));
    for (const auto& name : foreign) EXPECT_EQ(read_file(data_folder() / name), "someone's") << name;
}

// Backups, saved files, safety copies and the moved data file are private to their user; the
// folder the user chose keeps its own mode, and the configuration folder made for the pointer
// is private.
TEST(PrivateModes, EveryCopyOfTheDataIsTheUsersAlone) {
    for (mode_t mask : {mode_t{0}, mode_t{022}}) {
        SCOPED_TRACE(mask);
        const mode_t previous = ::umask(mask);
        TestApp app;
        auto db = open_db(app.app_data_folder() / "tessellane.db");
        insert_patient(db->lock().connection(), "p1");
        const fs::path chosen = app.root() / "lab";
        fs::create_directories(chosen);
        ::chmod(chosen.c_str(), 0755);
        write_file(app.root() / "report.csv", "old");
        ::chmod((app.root() / "report.csv").c_str(), 0644);

        EXPECT_TRUE(commands::backup_database(*db, (app.root() / "b.db").string()));
        EXPECT_TRUE(commands::save_binary_file(app, (app.root() / "report.csv").string(), bytes("a,b")));
        EXPECT_TRUE(commands::restore_database(app, *db, (app.root() / "b.db").string()));
        EXPECT_TRUE(commands::erase_all_data(app, *db, "ERASE"));
        EXPECT_TRUE(commands::set_data_location(app, *db, chosen.string()));
        ::umask(previous);

        EXPECT_EQ(mode_of(app.root() / "b.db"), 0600u);
        EXPECT_EQ(mode_of(app.root() / "report.csv"), 0600u);
        EXPECT_EQ(mode_of(app.app_data_folder()), 0700u);
        EXPECT_EQ(mode_of(app.app_data_folder() / "tessellane.db"), 0600u);
        for (const char* prefix : {"tessellane-before-restore-", "tessellane-before-erase-"}) {
            for (const auto& copy : starting_with(app.app_data_folder(), prefix)) {
                EXPECT_EQ(mode_of(copy), 0600u) << copy;
            }
        }
        EXPECT_EQ(mode_of(chosen / "tessellane.db"), 0600u);
        EXPECT_EQ(mode_of(chosen.string() + "/tessellane.db-wal"), 0600u);
        EXPECT_EQ(mode_of(chosen), 0755u);
        EXPECT_EQ(mode_of(app.config_dir()), 0700u);
    }
}

}  // namespace
}  // namespace tessellane::testing
