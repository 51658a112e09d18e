#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>

#include "error/error.hpp"

namespace tessellane::updater {

// How the running program was installed, which decides both the download and the install step.
enum class BundleKind { AppImage, Deb, Rpm };

struct InstallTarget {
    BundleKind kind = BundleKind::AppImage;
    // The AppImage file to replace; empty for packages.
    std::filesystem::path appimage;
};

// What the choice looks at in the running process.
struct RunningCopy {
    std::filesystem::path executable;     // what /proc/self/exe names
    std::optional<std::string> appimage;  // APPIMAGE: the AppImage file, set by its runtime
    std::optional<std::string> appdir;    // APPDIR: where that runtime mounted the AppImage
};

// Which package manager's database lists the running executable.
enum class PackageOwner { None, Dpkg, Rpm };

// AppImage when the executable lies inside the APPDIR of the APPIMAGE that names a file; else
// the package manager that owns the executable; else an error saying this copy cannot update
// itself (nothing is then downloaded).
Result<InstallTarget> install_target_from(const RunningCopy& copy, PackageOwner owner);

// The running process as install_target_from sees it.
RunningCopy current_copy();

// The command that asks a package manager whether it installed file, without a shell.
std::vector<std::string> owner_query(PackageOwner manager, const std::filesystem::path& file);
// Whether dpkg-query -S output names file itself ("package[, package]: /path" lines); its
// argument is a pattern, so a listed path is compared whole.
bool dpkg_lists(std::string_view output, const std::filesystem::path& file);

// Asks dpkg, then rpm, whether they own file; a missing tool owns nothing. done runs once, from
// the caller's main loop.
void package_owner_async(const std::filesystem::path& file, std::function<void(PackageOwner)> done);

// install_target_from for this process, asking the package managers only when it is no AppImage.
void current_install_target_async(std::function<void(Result<InstallTarget>)> done);

// The architecture this program was built for, as release manifests spell it ("x86_64").
std::string_view build_arch();

// The manifest's platform keys that fit, best first. Only an AppImage takes the plain "linux-<arch>"
// entry: that is the AppImage by convention, and dpkg or rpm could not install it.
std::vector<std::string> platform_keys(BundleKind kind, std::string_view arch);

}  // namespace tessellane::updater
