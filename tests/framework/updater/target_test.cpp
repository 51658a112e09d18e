/*
 * Tests how the updater decides the install kind of the running copy. install_target_from is
 * checked as a pure function over a table of RunningCopy and PackageOwner cases, and dpkg_lists
 * and owner_query are checked on fixed text. The async entry points run on the main loop, so
 * owner_and_wait and current_target_and_wait call them and then spin the loop until their callback
 * has run. The last two tests set or clear APPIMAGE and APPDIR through ScopedEnv and check the
 * real test executable.
 */
#include "framework/updater/target.hpp"

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "framework/updater/main_loop.hpp"
#include "support/test_support.hpp"

namespace tessellane::updater {
namespace {

namespace fs = std::filesystem;
using tessellane::testing::TempDir;
using tessellane::testing::write_file;

// Sets (or with nullopt, unsets) one environment variable for a test and puts the old value back.
class ScopedEnv {
public:
    // The old value is read before set overwrites it, so the destructor can restore it; a variable
    // that was unset leaves old_ empty and is unset again.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Only the pointer is kept, so the name must outlive this object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

Result<InstallTarget> current_target_and_wait() {
    bool done = false;
    // Starts as an error, so a wait that ends before the callback runs still returns a failure and
    // not an empty target.
    Result<InstallTarget> result = fail(Error::invalid("no answer"));
    current_install_target_async([&](Result<InstallTarget> target) {
        result = std::move(target);
        done = true;
    });
    EXPECT_TRUE(testing::run_until(done));
    return result;
}

PackageOwner owner_and_wait(const fs::path& file) {
    bool done = false;
    PackageOwner result = PackageOwner::None;
    // The callback writes through references to locals, which is why this function waits for done
    // before it returns.
    package_owner_async(file, [&](PackageOwner owner) {
        result = owner;
        done = true;
    });
    EXPECT_TRUE(testing::run_until(done));
    return result;
}

bool have(const char* tool) {
    // The shell's command -v exits with 0 only when the tool is found; its output is thrown away.
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(InstallTarget, FollowsHowTheRunningCopyWasInstalled) {
    TempDir dir;
    const fs::path appimage = dir.path() / "Tessellane.AppImage";
    write_file(appimage, "an AppImage");
    // The mount folder need not exist; the cases compare paths only.
    const std::string mount = "/tmp/.mount_Tes1";
    const fs::path inside = mount + "/usr/bin/tessellane";
    const fs::path installed = "/usr/bin/tessellane";
    struct Case {
        const char* what;
        RunningCopy copy;
        PackageOwner owner;
        std::optional<BundleKind> kind;  // nullopt: cannot update itself
    };
    // The expected kinds say that AppImage wins when the executable lies inside the APPDIR mount
    // and APPIMAGE names an existing regular file, even if dpkg claims the file. Otherwise the
    // package owner decides. "/tmp/.mount_Tes12" must not count as inside "/tmp/.mount_Tes1", so
    // containment is by whole path components and not by string prefix.
    const Case cases[] = {
        {"runs from its AppImage", {inside, appimage.string(), mount}, PackageOwner::None, BundleKind::AppImage},
        {"runs from its AppImage, mount named with a slash",
         {inside, appimage.string(), mount + "/"},
         PackageOwner::None,
         BundleKind::AppImage},
        {"an AppImage whatever dpkg says",
         {inside, appimage.string(), mount},
         PackageOwner::Dpkg,
         BundleKind::AppImage},
        {"installed by dpkg", {installed, std::nullopt, std::nullopt}, PackageOwner::Dpkg, BundleKind::Deb},
        {"installed by rpm", {installed, std::nullopt, std::nullopt}, PackageOwner::Rpm, BundleKind::Rpm},
        // An AppImage started this program, which inherited its variables.
        {"APPIMAGE inherited, run from a package",
         {installed, appimage.string(), mount},
         PackageOwner::Dpkg,
         BundleKind::Deb},
        {"APPIMAGE inherited, run from a build folder",
         {"/home/u/src/build/tessellane", appimage.string(), mount},
         PackageOwner::None,
         std::nullopt},
        {"a mount whose name only starts the same",
         {"/tmp/.mount_Tes12/usr/bin/tessellane", appimage.string(), mount},
         PackageOwner::None,
         std::nullopt},
        {"APPIMAGE without APPDIR", {inside, appimage.string(), std::nullopt}, PackageOwner::None, std::nullopt},
        {"APPIMAGE names no file",
         {inside, (dir.path() / "gone.AppImage").string(), mount},
         PackageOwner::None,
         std::nullopt},
        {"APPIMAGE names a folder", {inside, dir.path().string(), mount}, PackageOwner::None, std::nullopt},
        {"no package manager owns it",
         {"/home/u/src/build/tessellane", std::nullopt, std::nullopt},
         PackageOwner::None,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto target = install_target_from(c.copy, c.owner);
        // Every refused case must give the same message, built around its own executable path.
        if (!c.kind) {
            ASSERT_FALSE(target);
            EXPECT_EQ(target.error().display(),
                      "this copy cannot update itself: " + c.copy.executable.string() +
                          " was not installed from a .deb or .rpm package and does not run as an AppImage; "
                          "install a new version the way this one was installed");
            continue;
        }
        ASSERT_TRUE(target) << target.error().display();
        EXPECT_EQ(target->kind, *c.kind);
        // Only an AppImage target carries a file path; package kinds expect an empty path.
        EXPECT_EQ(target->appimage, *c.kind == BundleKind::AppImage ? appimage : fs::path());
    }
}

TEST(InstallTarget, ReadsWhatDpkgSaysOwnsTheFile) {
    const fs::path file = "/usr/bin/tessellane";
    struct Case {
        const char* output;
        bool listed;
    };
    // Each dpkg-query -S line reads "packages: path". Ownership is expected only when the path
    // after ": " equals the file exactly. One or more comma-separated packages count, on any line,
    // with or without a final newline. Diversion lines and an empty package list do not count.
    const Case cases[] = {
        {"tessellane: /usr/bin/tessellane\n", true},
        {"tessellane, tessellane-extra: /usr/bin/tessellane\n", true},
        {"other: /usr/bin/tessellane2\ntessellane: /usr/bin/tessellane\n", true},
        {"tessellane: /usr/bin/tessellane", true},
        // The argument is a pattern: a match of some other path is no ownership.
        {"tessellane: /usr/bin/tessellane-helper\n", false},
        {"tessellane: /opt/usr/bin/tessellane/x\n", false},
        {"diversion by local from: /usr/bin/tessellane\n", false},
        {": /usr/bin/tessellane\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dpkg_lists(c.output, file), c.listed) << c.output;
    }
    // The path goes in as its own argument, spaces and leading dash kept, because the query is an
    // argument vector and not a shell line.
    EXPECT_EQ(owner_query(PackageOwner::Dpkg, "/a b/-x"), (std::vector<std::string>{"dpkg-query", "-S", "/a b/-x"}));
    EXPECT_EQ(owner_query(PackageOwner::Rpm, "/a b/-x"), (std::vector<std::string>{"rpm", "-qf", "/a b/-x"}));
}

TEST(InstallTarget, AsksThePackageManagersOfThisMachine) {
    TempDir dir;
    const fs::path stray = dir.path() / "tessellane";
    write_file(stray, "not from any package");
    // Checked before the skip so that it runs on every machine; a file in a fresh temp folder
    // belongs to no package.
    EXPECT_EQ(owner_and_wait(stray), PackageOwner::None);
    if (!have("dpkg-query")) {
        GTEST_SKIP() << "no dpkg on this machine";
    }
    // canonical resolves links, so the path asked about is the file's real location.
    EXPECT_EQ(owner_and_wait(fs::canonical("/usr/bin/dpkg-query")), PackageOwner::Dpkg);
}

TEST(InstallTarget, ACopyRunFromTheBuildFolderCannotUpdateItself) {
    // Both variables are cleared so that values inherited from an AppImage parent cannot make the
    // test binary look like one.
    ScopedEnv no_appimage("APPIMAGE", std::nullopt);
    ScopedEnv no_appdir("APPDIR", std::nullopt);
    // On Linux this link names the binary of the running process.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(current_copy().executable, self);
    auto target = current_target_and_wait();
    ASSERT_FALSE(target);
    EXPECT_TRUE(target.error().display().starts_with("this copy cannot update itself: " + self.string() + " "))
        << target.error().display();
}

TEST(InstallTarget, ACopyRunInsideItsAppImageReplacesThatFile) {
    TempDir dir;
    const fs::path appimage = dir.path() / "Tessellane.AppImage";
    write_file(appimage, "an AppImage");
    const fs::path self = fs::read_symlink("/proc/self/exe");
    ScopedEnv set_appimage("APPIMAGE", appimage.string());
    // APPDIR is set to the binary's own folder so the executable lies inside the mount, and
    // APPIMAGE names a regular file; the table above expects AppImage for exactly this pair.
    ScopedEnv set_appdir("APPDIR", self.parent_path().string());
    auto target = current_target_and_wait();
    ASSERT_TRUE(target) << target.error().display();
    EXPECT_EQ(target->kind, BundleKind::AppImage);
    EXPECT_EQ(target->appimage, appimage);
}

}  // namespace
}  // namespace tessellane::updater
