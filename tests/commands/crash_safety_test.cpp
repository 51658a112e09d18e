// A child process runs the data-file commands in a loop and is killed at random moments; after
// every kill the files are checked as the next start of the program would find them. Nothing
// waits on a clock: the child works until it is killed, and the parent waits for it to report
// that it is working before the random pause, so a loaded machine only shifts where kills land.

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/data_files.hpp"
#include "db/connection.hpp"
#include "db/migrations.hpp"
#include "data_test_db.hpp"
#include "support/test_app.hpp"

namespace tessellane::testing {
namespace {

namespace fs = std::filesystem;

// Written by the child, read by the parent after the kill.
struct Progress {
    std::atomic<long long> committed;      // highest patient number known committed
    std::atomic<long long> erased_up_to;   // numbers at or below are gone after an erase
    std::atomic<long long> erase_pending;  // an erase was under way at this number, or 0
    std::atomic<int> working;              // the round whose child has done one step, plus one
};

std::string patient(long long n) { return "p" + std::to_string(n); }

std::vector<std::uint8_t> export_bytes(std::uint32_t length, std::uint8_t seed) {
    std::vector<std::uint8_t> out(5 + length);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(length >> (8 * i));
    }
    out[4] = seed;
    for (std::uint32_t i = 0; i < length; ++i) {
        out[5 + i] = static_cast<std::uint8_t>(seed + i * 7);
    }
    return out;
}

bool export_complete(const std::string& file) {
    if (file.size() < 5) {
        return false;
    }
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) {
        length |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[i])) << (8 * i);
    }
    auto expected = export_bytes(length, static_cast<std::uint8_t>(file[4]));
    return file == std::string(expected.begin(), expected.end());
}

[[noreturn]] void child_loop(const TestApp& app, Progress& progress, int round) {
    const auto seed = static_cast<unsigned>(round);
    try {
        if (std::holds_alternative<commands::CustomDirUnusable>(commands::custom_data_dir(app))) {
            ::_exit(5);
        }
        auto folder = commands::data_dir(app);
        if (!folder) {
            ::_exit(6);
        }
        auto db = open_db(*folder / commands::data_file_name);
        long long next = 1;
        {
            auto guard = db->lock();
            next = std::max(progress.committed.load(),
                            query_int(guard.connection(), "SELECT max(CAST(substr(id, 2) AS INTEGER)) FROM patients")) +
                   1;
        }
        std::mt19937 random(seed);
        const fs::path backup = app.root() / "backup.db";
        const fs::path restore_source = app.root() / "restore-source.db";
        for (int i = 0;; ++i) {
            {
                auto guard = db->lock();
                insert_patient(guard.connection(), patient(next));
            }
            progress.committed = next++;
            progress.working = round + 1;
            switch (random() % 6) {
                case 0:
                    (void)commands::backup_database(*db, backup.string());
                    break;
                case 1:
                    // A restore of what is live now leaves every committed row in place.
                    if (commands::backup_database(*db, restore_source.string())) {
                        (void)commands::restore_database(app, *db, restore_source.string());
                    }
                    break;
                case 2:
                    progress.erase_pending = progress.committed.load();
                    if (commands::erase_all_data(app, *db, "ERASE")) {
                        progress.erased_up_to = progress.committed.load();
                    }
                    progress.erase_pending = 0;
                    break;
                case 3: {
                    const fs::path target = app.root() / ("loc-" + std::to_string(seed) + "-" + std::to_string(i));
                    fs::create_directories(target);
                    (void)commands::set_data_location(app, *db, target.string());
                    break;
                }
                case 4:
                    (void)commands::save_binary_file((app.root() / "export.bin").string(),
                                                     export_bytes(static_cast<std::uint32_t>(random() % 200000),
                                                                  static_cast<std::uint8_t>(random())));
                    break;
                default:
                    break;
            }
        }
    } catch (...) {
        ::_exit(4);
    }
}

db::Connection open_immutable(const fs::path& file) {
    return open_plain("file:" + file.string() + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

// What the next start would find.
void check_after_kill(const TestApp& app, Progress& progress) {
    const fs::path pointer = app.pointer_file();
    commands::CustomDirState state = commands::custom_data_dir(app);
    ASSERT_FALSE(std::holds_alternative<commands::CustomDirUnusable>(state));
    if (fs::exists(pointer)) {
        ASSERT_TRUE(std::holds_alternative<commands::CustomDirValid>(state)) << "pointer: " << read_file(pointer);
    }
    const fs::path data_file = commands::data_dir(app).value() / commands::data_file_name;
    std::set<std::string> present;
    {
        // The start's own opening: a file killed before it was first made whole is made or
        // migrated here, as it would be then.
        auto opened = db::open_connection(data_file);
        ASSERT_TRUE(opened.has_value()) << data_file << ": " << opened.error().display();
        sqlite3* c = opened->get();
        ASSERT_EQ(query_text(c, "PRAGMA integrity_check"), "ok") << data_file;
        ASSERT_EQ(query_int(c, "PRAGMA user_version"), static_cast<long long>(db::migrations::current_version));
        present = patient_ids(c);
    }
    long long committed = progress.committed;
    long long pending = progress.erase_pending;
    if (pending != 0 && present.count(patient(pending)) == 0) {
        // The interrupted erase went through.
        progress.erased_up_to = pending;
    }
    progress.erase_pending = 0;
    for (long long n = progress.erased_up_to + 1; n <= committed; ++n) {
        ASSERT_EQ(present.count(patient(n)), 1u) << "lost committed row " << n << " in " << data_file;
    }
    for (const char* name : {"backup.db", "restore-source.db"}) {
        const fs::path copy = app.root() / name;
        if (fs::exists(copy)) {
            ASSERT_EQ(query_text(open_immutable(copy).get(), "PRAGMA integrity_check"), "ok") << name;
        }
    }
    if (fs::exists(app.root() / "export.bin")) {
        ASSERT_TRUE(export_complete(read_file(app.root() / "export.bin"))) << "torn export.bin";
    }
}

TEST(CrashSafety, KilledAtRandomTheFilesStayWhole) {
    TestApp app;
    void* memory = ::mmap(nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* progress = new (memory) Progress{};
    std::mt19937 random(20240611);
    constexpr int kills = 100;
    for (int round = 0; round < kills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            child_loop(app, *progress, round);
        }
        // Every fourth kill may land anywhere from the start, the opening and migration included;
        // the others land while the commands run.
        int status = 0;
        pid_t ended = 0;
        if (round % 4 != 0) {
            while (progress->working != round + 1 && (ended = ::waitpid(child, &status, WNOHANG)) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        if (ended == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 60000));
            ::kill(child, SIGKILL);
            ended = ::waitpid(child, &status, 0);
        }
        ASSERT_EQ(ended, child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not work with the files it found: exit "
                                         << WEXITSTATUS(status);
        check_after_kill(app, *progress);
        if (::testing::Test::HasFatalFailure()) {
            break;
        }
    }
    ::munmap(memory, sizeof(Progress));
}

}  // namespace
}  // namespace tessellane::testing
