#include "framework/updater/target.hpp"

#include <cstdlib>
#include <system_error>

namespace tessellane::updater {

InstallTarget install_target_from(const std::optional<std::string>& appimage_env, bool has_dpkg) {
    if (appimage_env && !appimage_env->empty()) {
        return {BundleKind::AppImage, *appimage_env};
    }
    return {has_dpkg ? BundleKind::Deb : BundleKind::Rpm, {}};
}

InstallTarget current_install_target() {
    std::optional<std::string> appimage;
    if (const char* value = std::getenv("APPIMAGE")) {
        appimage = value;
    }
    std::error_code ec;
    return install_target_from(appimage, std::filesystem::exists("/usr/bin/dpkg", ec));
}

std::string_view build_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#elif defined(__arm__)
    return "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
#error "unknown architecture for update downloads"
#endif
}

std::vector<std::string> platform_keys(BundleKind kind, std::string_view arch) {
    std::string base = "linux-" + std::string(arch);
    switch (kind) {
        case BundleKind::AppImage:
            return {base + "-appimage", base};
        case BundleKind::Deb:
            return {base + "-deb"};
        case BundleKind::Rpm:
            return {base + "-rpm"};
    }
    return {};
}

}  // namespace tessellane::updater
