/*
 * Tests the asynchronous install of a verified update into a temporary folder. A helper starts
 * install_update_async and turns the GLib main loop until its callback reports a Status, and a
 * fixture lays out an old AppImage beside a signed download. The tests check that the AppImage is
 * replaced by a rename, so an open descriptor keeps reading the old bytes. They also check that a
 * symbolic link is followed, that failures and cancellation leave the folder unchanged, and that a
 * download that fails the signature check never becomes a VerifiedUpdate. Package bundles become
 * an argument vector for pkexec rather than a shell line.
 */
#include "framework/updater/install.hpp"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "framework/updater/main_loop.hpp"
#include "framework/updater/signing.hpp"
#include "support/test_support.hpp"

namespace tessellane::updater {
namespace {

namespace fs = std::filesystem;
using tessellane::testing::read_file;
using tessellane::testing::TempDir;
using tessellane::testing::write_file;

// The callback captures done and result by reference, so both must outlive the loop; they do,
// because run_until returns only once done is set or its timeout fires.
Status install_and_wait(const VerifiedUpdate& update, const InstallTarget& target,
                        GCancellable* cancellable = nullptr) {
    bool done = false;
    Status result;
    install_update_async(update, target, cancellable, [&](Status status) {
        result = std::move(status);
        done = true;
    });
    // Checked straight after the call, so every install, including the failing ones below, must
    // deliver its result through a later main-loop turn rather than inside install_update_async.
    EXPECT_FALSE(done) << "done must come from the main loop";
    EXPECT_TRUE(testing::run_until(done));
    return result;
}

// Sorting makes the comparison independent of directory iteration order; a temporary file left
// behind by the install would show up as an extra name.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

class AppImageInstall : public ::testing::Test {
protected:
    // The old file gets mode 0644 so that the 0755 checked after the install can only come from
    // the installer, not from the file it replaced.
    void SetUp() override {
        fs::create_directories(app_dir);
        fs::create_directories(download_dir);
        write_file(appimage, "old release");
        fs::permissions(appimage, fs::perms(0644));
        write_file(download, new_release);
    }

    // Signs exactly new_release with the prehashed algorithm and passes it through verify_update;
    // value() assumes verification succeeds, so a signing mismatch stops the test here.
    VerifiedUpdate verified() {
        auto signature =
            testing::signature_setting(testing::sign_parts(key, new_release, SignatureAlgorithm::Prehashed));
        return verify_update(download, signature, testing::public_key_setting(key)).value();
    }

    TempDir dir;
    fs::path app_dir = dir.path() / "Applications";
    fs::path download_dir = dir.path() / "download";
    fs::path appimage = app_dir / "Tessellane.AppImage";
    fs::path download = download_dir / "update.AppImage";
    // 12 + 200000 = 200012 bytes, far longer than the 11-byte old release.
    std::string new_release = "new release " + std::string(200000, 'n');
    testing::TestKey key = testing::make_test_key();
};

// The old file is opened before the install and read after it, so the test can tell a rename from
// an in-place rewrite.
TEST_F(AppImageInstall, ReplacesTheRunningFileInOneRename) {
    InstallTarget target{BundleKind::AppImage, appimage};

    // A reader of the old file (the running program) keeps seeing it whole: it was renamed over, not rewritten.
    int old_fd = ::open(appimage.c_str(), O_RDONLY);
    ASSERT_GE(old_fd, 0);
    auto status = install_and_wait(verified(), target);
    ASSERT_TRUE(status) << status.error().display();

    EXPECT_EQ(read_file(appimage), new_release);
    // Masking with perms::all drops the file-type and special bits, leaving only the permission
    // bits to compare with 0755.
    EXPECT_EQ(fs::status(appimage).permissions() & fs::perms::all, fs::perms(0755));
    char old_text[32] = {};
    // "old release" is 11 bytes; reading up to 31 bytes at offset 0 of the descriptor opened
    // before the install still returns exactly those 11, so the old file was neither truncated nor
    // overwritten.
    ASSERT_EQ(::pread(old_fd, old_text, sizeof old_text - 1, 0), 11);
    EXPECT_STREQ(old_text, "old release");
    ::close(old_fd);
    // No temporary file left beside it.
    EXPECT_EQ(names_in(app_dir), std::vector<std::string>{"Tessellane.AppImage"});
}

TEST_F(AppImageInstall, ReplacesTheFileBehindASymbolicLink) {
    fs::path link = dir.path() / "tessellane";
    fs::create_symlink(appimage, link);
    auto status = install_and_wait(verified(), InstallTarget{BundleKind::AppImage, link});
    ASSERT_TRUE(status) << status.error().display();
    // The link stays a link while the file it points to holds the new release, so the install
    // writes through the link rather than replacing it.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_file(appimage), new_release);
}

TEST_F(AppImageInstall, AFailureLeavesTheFolderAsItWas) {
    // The target path does not exist, so the install fails before touching anything.
    auto missing = install_and_wait(verified(), InstallTarget{BundleKind::AppImage, app_dir / "Gone.AppImage"});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().display().starts_with("io error: the running AppImage ")) << missing.error().display();

    // The download vanished between the check and the install.
    auto update = verified();
    // The download is removed after verification, so the install has to read the file again from
    // its path and fails on the read.
    fs::remove(download);
    auto unreadable = install_and_wait(update, InstallTarget{BundleKind::AppImage, appimage});
    ASSERT_FALSE(unreadable);
    EXPECT_TRUE(unreadable.error().display().starts_with("io error: could not read the downloaded update "));

    // The download is restored, leaving cancellation as the only cause of the next failure.
    write_file(download, new_release);
    GCancellable* cancellable = g_cancellable_new();
    // The cancellable is cancelled before the install starts, and the install still reports the
    // cancellation.
    g_cancellable_cancel(cancellable);
    auto cancelled = install_and_wait(update, InstallTarget{BundleKind::AppImage, appimage}, cancellable);
    g_object_unref(cancellable);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().display(), "io error: the installation of the update was cancelled");

    // After all three failures the old AppImage is untouched and no temporary file remains beside
    // it.
    EXPECT_EQ(read_file(appimage), "old release");
    EXPECT_EQ(names_in(app_dir), std::vector<std::string>{"Tessellane.AppImage"});
}

// verify_update refuses both a signature over other content and a key text that does not parse, so
// neither case produces a VerifiedUpdate to install.
TEST_F(AppImageInstall, AnUpdateThatDoesNotVerifyCannotBeInstalled) {
    auto signature =
        testing::signature_setting(testing::sign_parts(key, "another release", SignatureAlgorithm::Prehashed));
    auto refused = verify_update(download, signature, testing::public_key_setting(key));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "the update's signature does not match the downloaded file");
    auto bad_key = verify_update(download, signature, "not a key");
    ASSERT_FALSE(bad_key);
    EXPECT_TRUE(bad_key.error().display().starts_with("the updater public key is not a valid minisign public key"));
}

TEST(InstallTarget, PackagesGoToThePackageManagerWithoutAShell) {
    // The path with a space and a ';' stays one argument vector element, so no shell ever splits
    // or interprets it.
    EXPECT_EQ(package_install_command(BundleKind::Deb, "/tmp/u 1/tessellane;rm -rf ~.deb"),
              (std::vector<std::string>{"pkexec", "dpkg", "-i", "/tmp/u 1/tessellane;rm -rf ~.deb"}));
    EXPECT_EQ(package_install_command(BundleKind::Rpm, "/tmp/u/tessellane.rpm"),
              (std::vector<std::string>{"pkexec", "rpm", "-U", "/tmp/u/tessellane.rpm"}));
    // A relative name starting with a dash must not turn into an option.
    auto relative = package_install_command(BundleKind::Deb, "-r.deb");
    // "-r.deb" is turned into an absolute path, so the fourth element no longer begins with a
    // dash.
    ASSERT_EQ(relative.size(), 4u);
    EXPECT_TRUE(fs::path(relative[3]).is_absolute());
    // An AppImage is not installed through a package manager, so no command is produced.
    EXPECT_TRUE(package_install_command(BundleKind::AppImage, "/tmp/x").empty());
}

}  // namespace
}  // namespace tessellane::updater
