#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessellane::updater {

// How the running program was installed, which decides both the download and the install step.
enum class BundleKind { AppImage, Deb, Rpm };

struct InstallTarget {
    BundleKind kind = BundleKind::AppImage;
    // The AppImage file to replace; empty for packages.
    std::filesystem::path appimage;
};

// AppImage when APPIMAGE names the running file, else deb when dpkg is present, else rpm.
InstallTarget install_target_from(const std::optional<std::string>& appimage_env, bool has_dpkg);
// The same from the process environment and /usr/bin/dpkg.
InstallTarget current_install_target();

// The architecture this program was built for, as release manifests spell it ("x86_64").
std::string_view build_arch();

// The manifest's platform keys that fit, best first. Only an AppImage takes the plain "linux-<arch>"
// entry: that is the AppImage by convention, and dpkg or rpm could not install it.
std::vector<std::string> platform_keys(BundleKind kind, std::string_view arch);

}  // namespace tessellane::updater
