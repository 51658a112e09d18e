#include <cerrno>
#include <cstring>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/data_file_paths.hpp"
#include "commands/data_files.hpp"
#include "data_fixture.hpp"
#include "special_files.hpp"

namespace tessellane::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(SaveFile, WritesThroughThePartialSibling) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* partial;
        std::string contents;
    };
    const Case cases[] = {
        {"report.pdf", "report.partial", "%PDF-1.7 \x01\x02"},
        {"data.tar.gz", "data.tar.partial", std::string("\0\xFF\0", 3)},
        {"notes", "notes.partial", "plain"},
        {".profile", ".profile.partial", "x=1"},
        {"empty.csv", "empty.partial", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = dir.path() / c.name;
        write_file(dir.path() / c.partial, "stale partial that is longer than the new contents");
        write_file(target, "old");
        fs::create_hard_link(target, dir.path() / (std::string(c.name) + ".old"));
        ASSERT_TRUE(commands::save_binary_file(target.string(), bytes(c.contents)));
        EXPECT_EQ(read_file(target), c.contents);
        EXPECT_FALSE(fs::exists(dir.path() / c.partial));
        // Replaced in one step: the old file is untouched under its other name.
        EXPECT_EQ(read_file(dir.path() / (std::string(c.name) + ".old")), "old");
    }
}

TEST(SaveFile, FailuresLeaveTheTargetAsItWas) {
    TempDir dir;
    auto missing = commands::save_binary_file((dir.path() / "nope" / "a.txt").string(), bytes("x"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), std::string("io error: ") + std::strerror(ENOENT) + " (os error 2)");
    EXPECT_FALSE(fs::exists(dir.path() / "nope"));

    // A name too long for the file system, whose sibling is short: the bytes are written, the
    // rename fails, and the sibling goes again.
    auto too_long = commands::save_binary_file((dir.path() / ("t." + std::string(300, 'x'))).string(), bytes("all"));
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().kind(), Error::Kind::Io);
    EXPECT_FALSE(fs::exists(dir.path() / "t.partial"));

    // A folder at the old sibling's name is not ours: it stays, and the save goes on.
    write_file(dir.path() / "u.bin", "old");
    fs::create_directories(dir.path() / "u.partial" / "inside");
    ASSERT_TRUE(commands::save_binary_file((dir.path() / "u.bin").string(), bytes("new")));
    EXPECT_EQ(read_file(dir.path() / "u.bin"), "new");
    EXPECT_TRUE(fs::exists(dir.path() / "u.partial" / "inside"));
}

// The old sibling's name holding a pipe nobody reads: it is neither opened nor removed, so the
// save neither waits on it nor writes into it.
TEST(SaveFile, APipeAtTheOldSiblingNameIsLeftAlone) {
    TempDir dir;
    const fs::path target = dir.path() / "export.csv";
    const fs::path partial = dir.path() / "export.partial";
    write_file(target, "old");
    ASSERT_EQ(::mkfifo(partial.c_str(), 0600), 0);

    auto call =
        std::async(std::launch::async, [&] { return commands::save_binary_file(target.string(), bytes("new")); });
    int reader = -1;
    if (call.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        reader = ::open(partial.c_str(), O_RDONLY | O_NONBLOCK);  // lets a blocked open go on
        ADD_FAILURE() << "the save waited on the pipe";
    }
    auto saved = call.get();
    if (reader >= 0) ::close(reader);
    ASSERT_TRUE(saved) << saved.error().display();
    EXPECT_EQ(read_file(target), "new");
    struct stat info {};
    ASSERT_EQ(::lstat(partial.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A pipe, socket, device or folder at the target is refused at once, and nothing is written
// beside it.
TEST(SaveFile, RefusesTargetsThatAreNoRegularFile) {
    TempDir dir;
    const SpecialFiles special(dir.path(), ".csv");
    for (const fs::path& target : special.paths()) {
        SCOPED_TRACE(target);
        auto refused = commands::save_binary_file(target.string(), bytes("new"));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().display(), "io error: " + target.string() + " is not a regular file");
        EXPECT_FALSE(fs::exists(commands::with_extension(target, "partial")));
    }
    special.expect_unchanged();
}

using SaveFileGuard = DataFileTest;

TEST_F(SaveFileGuard, RefusesTheDataFileAndItsSideFiles) {
    fs::create_directory_symlink(data_folder(), app.root() / "link");
    const std::string before = read_file(data_file());
    const std::vector<fs::path> paths = {
        data_file(),
        fs::path(data_file().string() + "-wal"),
        fs::path(data_file().string() + "-shm"),
        app.root() / "link" / "tessellane.db",
        data_folder() / ".." / "com.tessellane.app" / "tessellane.db",
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        auto refused = commands::save_binary_file(app, path.string(), bytes("junk"));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind(), Error::Kind::Invalid);
        EXPECT_EQ(refused.error().display(), "a file cannot be saved over the data file in use");
    }
    EXPECT_FALSE(fs::exists(data_folder() / "tessellane.partial"));
    EXPECT_EQ(read_file(data_file()), before);
    EXPECT_EQ(ids(), initial_ids);
    EXPECT_EQ(integrity_of(data_file()), "ok");

    // Other files, also in the data folder, are saved as usual.
    ASSERT_TRUE(commands::save_binary_file(app, (data_folder() / "export.csv").string(), bytes("a,b")));
    EXPECT_EQ(read_file(data_folder() / "export.csv"), "a,b");
}

}  // namespace
}  // namespace tessellane::testing
