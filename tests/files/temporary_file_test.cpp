/*
 * Tests files::TemporaryFile and its helpers. A temporary created beside a target is removed
 * unless it is committed; commit replaces the target, while commit_new refuses an existing entry
 * with EEXIST. The temporary's name stays short however long the target's name is.
 * remove_leftover_temporaries deletes only regular files whose name has the exact temporary form.
 * Files and folders are created readable by their owner alone under any umask.
 */
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "files/temporary_file.hpp"
#include "support/test_support.hpp"

namespace tessellane::testing {
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a symlink reports its own mode. Masking with 07777 keeps only the permission,
// setuid, setgid and sticky bits.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Sorted, so comparisons do not depend on the order in which directory entries are listed.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void write_to(const files::TemporaryFile& file, const std::string& text) {
    ASSERT_TRUE(files::write_all(file.fd(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
}

// Sets the process umask for one scope and restores the previous one in the destructor, which also
// runs when a failed ASSERT returns early from the test.
class Umask {
public:
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }

private:
    mode_t previous_;
};

TEST(TemporaryFile, GoesAwayUnlessCommitted) {
    TempDir dir;
    const fs::path target = dir.path() / "report.pdf";
    {
        auto file = files::TemporaryFile::beside(target);
        ASSERT_TRUE(file) << file.error().display();
        EXPECT_EQ(file->path().parent_path(), dir.path());
        EXPECT_TRUE(files::is_temporary_name(file->path().filename().native())) << file->path();
        write_to(*file, "half");
    }
    // Leaving the block destroys the uncommitted file, and the test expects that to delete it,
    // leaving the folder empty.
    EXPECT_TRUE(names_in(dir.path()).empty());

    write_file(target, "old");
    auto file = files::TemporaryFile::beside(target);
    ASSERT_TRUE(file);
    write_to(*file, "whole");
    ASSERT_TRUE(file->commit(target));
    EXPECT_EQ(read_file(target), "whole");
    // Only report.pdf is left, so the committed temporary no longer exists under its own name.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"report.pdf"});
}

TEST(TemporaryFile, CommitNewNeverReplacesAnEntry) {
    TempDir dir;
    write_file(dir.path() / "copy.db", "someone's");
    auto file = files::TemporaryFile::beside(dir.path() / "copy.db");
    ASSERT_TRUE(file);
    write_to(*file, "mine");
    auto taken = file->commit_new(dir.path() / "copy.db");
    ASSERT_FALSE(taken);
    // The refusal reports EEXIST and leaves the other writer's content untouched; the same
    // temporary can still be committed to another name afterwards.
    EXPECT_EQ(taken.error().code(), EEXIST);
    EXPECT_EQ(read_file(dir.path() / "copy.db"), "someone's");

    ASSERT_TRUE(file->commit_new(dir.path() / "copy-2.db"));
    EXPECT_EQ(read_file(dir.path() / "copy-2.db"), "mine");
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"copy-2.db", "copy.db"}));
}

// Names that fit in any name the file system takes, however long the final one is.
TEST(TemporaryFile, NameDoesNotGrowWithTheFinalName) {
    TempDir dir;
    // 255 bytes is the usual longest name a file system takes, so a temporary name built from the
    // target's name would not fit; the test expects 32 bytes or fewer.
    const fs::path longest = dir.path() / std::string(255, 'n');
    auto file = files::TemporaryFile::beside(longest);
    ASSERT_TRUE(file) << file.error().display();
    EXPECT_LE(file->path().filename().native().size(), 32u);
    ASSERT_TRUE(file->commit(longest));
    EXPECT_TRUE(fs::exists(longest));
}

TEST(Leftovers, OnlyOurTemporaryFilesGo) {
    TempDir dir;
    const fs::path& folder = dir.path();
    // Our form is ".tessellane-" followed by 16 lowercase hex digits and ".tmp". Each foreign name
    // differs by one point: uppercase hex, 15 or 17 digits, a non-hex letter, a suffix, a prefix,
    // no leading dot, or an extra extension.
    const std::string ours = ".tessellane-0123456789abcdef.tmp";
    write_file(folder / ours, "torn copy");
    // Look-alikes that are not of our exact form, or are not files.
    const std::vector<std::string> foreign = {
        ".tessellane-0123456789ABCDEF.tmp",  ".tessellane-0123456789abcde.tmp",
        ".tessellane-0123456789abcdefa.tmp", ".tessellane-0123456789abcdeg.tmp",
        ".tessellane-0123456789abcdef.tmp~", "x.tessellane-0123456789abcdef.tmp",
        "tessellane-0123456789abcdef.tmp",   ".tessellane-0123456789abcdef.tmp.partial",
    };
    for (const auto& name : foreign) write_file(folder / name, "someone's");
    // A folder and a symlink with valid names must survive, and the symlink's target must stay
    // unread and untouched, so only regular files are removed.
    fs::create_directory(folder / ".tessellane-aaaaaaaaaaaaaaaa.tmp");
    write_file(folder / "target", "linked");
    fs::create_symlink(folder / "target", folder / ".tessellane-bbbbbbbbbbbbbbbb.tmp");
    auto live = files::TemporaryFile::beside(folder / "export.csv");
    ASSERT_TRUE(live);

    files::remove_leftover_temporaries(folder);

    EXPECT_FALSE(fs::exists(folder / ours));
    for (const auto& name : foreign) EXPECT_EQ(read_file(folder / name), "someone's") << name;
    EXPECT_TRUE(fs::is_directory(folder / ".tessellane-aaaaaaaaaaaaaaaa.tmp"));
    EXPECT_TRUE(fs::is_symlink(folder / ".tessellane-bbbbbbbbbbbbbbbb.tmp"));
    EXPECT_EQ(read_file(folder / "target"), "linked");
    // A temporary that is still open when the sweep runs must survive, even though its name has
    // the same form.
    EXPECT_TRUE(fs::exists(live->path())) << "a file still being written was taken";
}

TEST(PrivateModes, FilesAndFoldersAreTheUsersAloneWhateverTheUmask) {
    // With umask 0 a plain create would give wider modes than with 022, so expecting 0700 and 0600
    // under both shows the modes do not follow the umask.
    for (mode_t mask : {mode_t{0}, mode_t{022}}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        Umask umask(mask);
        const fs::path folder = dir.path() / "new-parent" / "com.example";
        ASSERT_TRUE(files::create_private_folders(folder));
        EXPECT_EQ(mode_of(folder), 0700u);
        // The missing parent folder is created too, and it also gets 0700.
        EXPECT_EQ(mode_of(folder.parent_path()), 0700u);

        auto file = files::TemporaryFile::beside(folder / "backup.db");
        ASSERT_TRUE(file);
        EXPECT_EQ(mode_of(file->path()), 0600u);
        ASSERT_TRUE(file->commit(folder / "backup.db"));
        EXPECT_EQ(mode_of(folder / "backup.db"), 0600u);

        // A folder that is there keeps its own mode.
        const fs::path shared = dir.path() / "shared";
        fs::create_directory(shared);
        ::chmod(shared.c_str(), 0755);
        ASSERT_TRUE(files::create_private_folders(shared / "inner"));
        EXPECT_EQ(mode_of(shared), 0755u);
        EXPECT_EQ(mode_of(shared / "inner"), 0700u);
    }
}

}  // namespace
}  // namespace tessellane::testing
