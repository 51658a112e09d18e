/*
 * Checks streamed saving. begin_file_save first vets the target. Appends then go to a temporary
 * file beside it, and commit renames that file over the target, so the target holds either its old
 * content or the whole new one. A dropped file, a failed commit or a refused write leaves only
 * what was there, and a refused target leaves nothing made.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "commands/data_files.hpp"
#include "commands/streamed_save.hpp"
#include "support/test_app.hpp"
#include "support/test_support.hpp"

namespace tessellane::testing {
namespace {

namespace fs = std::filesystem;

// A view over the text's bytes, valid only while the text lives.
std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Sorted so that comparisons do not depend on the order the directory lists entries in.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

TEST(StreamedSave, PartsGoToAPrivateTemporaryFileAndTheTargetAppearsWholeAtTheCommit) {
    TempDir dir;
    TestApp app;
    // A final name at the system's limit still has a temporary name beside it.
    for (const std::string& name : {std::string("study.csv"), std::string(250, 'n') + ".csv"}) {
        SCOPED_TRACE(name.size());
        const fs::path target = dir.path() / name;
        write_file(target, "the old file");
        auto file = commands::begin_file_save(app, target.string());
        ASSERT_TRUE(file) << file.error().display();
        ASSERT_TRUE(file->append(bytes("session_id,trial\r\n")));
        // An empty part is accepted and adds nothing.
        ASSERT_TRUE(file->append(bytes("")));
        // The length is given explicitly so the embedded NUL and the 0xff byte are kept; the saved
        // file must hold raw bytes unchanged.
        ASSERT_TRUE(file->append(bytes(std::string("s1,\0\xff\r\n", 7))));
        EXPECT_EQ(file->temporary().parent_path(), dir.path());
        struct stat info {};
        ASSERT_EQ(::stat(file->temporary().c_str(), &info), 0);
        // Only the owner may read or write the temporary file.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // Before commit, the target still holds its old content.
        EXPECT_EQ(read_file(target), "the old file");
        ASSERT_TRUE(file->commit());
        // 18 bytes from the first part and 7 from the third make 25, in order.
        EXPECT_EQ(read_file(target), std::string("session_id,trial\r\ns1,\0\xff\r\n", 25));
        // After the commit only the target is left; the temporary name is gone.
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
        fs::remove(target);
    }
}

TEST(StreamedSave, AFileDroppedOrFailedLeavesNothingAndTheTargetAsItWas) {
    TempDir dir;
    TestApp app;
    const fs::path target = dir.path() / "study.json";
    write_file(target, "kept");
    {
        auto file = commands::begin_file_save(app, target.string());
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->append(bytes("{\"format\"")));
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"study.json"});
    EXPECT_EQ(read_file(target), "kept");

    // A target that turned into a folder while the file was made: the rename is refused.
    const fs::path other = dir.path() / "later.csv";
    auto file = commands::begin_file_save(app, other.string());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->append(bytes("x")));
    fs::create_directory(other);
    // The commit fails, and the temporary is still cleared, leaving the new folder as it was.
    EXPECT_FALSE(file->commit());
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"later.csv", "study.json"}));
    EXPECT_TRUE(fs::is_directory(other));
}

TEST(StreamedSave, AFullDiskIsRefusedWithTheSystemsMessageAndLeavesNothing) {
    TempDir dir;
    const fs::path target = dir.path() / "study.csv";
    write_file(target, "kept");
    // This runs in a child because limit_file_size changes a limit of the whole process. The
    // second 3000-byte part would take the file past 4096 bytes, so that append must fail with
    // EFBIG, worded as the system words it.
    auto failure = run_in_child([&]() -> std::string {
        TestApp app;
        auto file = commands::begin_file_save(app, target.string());
        if (!file) return "not begun: " + file.error().display();
        limit_file_size(4096);
        const std::string part(3000, 'x');
        if (!file->append(bytes(part))) return "the first part was refused";
        auto written = file->append(bytes(part));
        if (written) return "a part past the disk's room was taken";
        const std::string expected = std::string("io error: ") + std::strerror(EFBIG) + " (os error 27)";
        if (written.error().display() != expected) return "refused with " + written.error().display();
        return {};
    });
    // A failing step in the child returns a description, which is printed here.
    EXPECT_FALSE(failure) << *failure;
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"study.csv"});
    EXPECT_EQ(read_file(target), "kept");
}

// Each refusal happens before anything is created. A missing parent gives ENOENT, a folder is not
// a regular file, and the data file and its -wal sibling in the app data folder are protected.
TEST(StreamedSave, RefusesATargetItCannotTakeBeforeMakingAnything) {
    TempDir dir;
    TestApp app;
    const fs::path data = app.app_data_folder();
    fs::create_directories(data);
    fs::create_directory(dir.path() / "folder");
    struct Case {
        fs::path path;
        std::string refusal;
    };
    const Case cases[] = {
        {dir.path() / "missing" / "a.csv", std::string("io error: ") + std::strerror(ENOENT) + " (os error 2)"},
        {dir.path() / "folder", "io error: " + (dir.path() / "folder").string() + " is not a regular file"},
        {data / commands::data_file_name, "a file cannot be saved over the data file in use"},
        {data / (std::string(commands::data_file_name) + "-wal"), "a file cannot be saved over the data file in use"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto file = commands::begin_file_save(app, c.path.string());
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().display(), c.refusal);
    }
    // Only the folder made for the second case is present.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"folder"});
    EXPECT_TRUE(fs::is_empty(data));
}

}  // namespace
}  // namespace tessellane::testing
