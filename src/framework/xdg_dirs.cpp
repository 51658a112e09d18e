/*
 * Finds the user's XDG data and config folders. Both public functions go through base. base takes
 * the variable when it holds an absolute path, and otherwise joins a fixed relative path to the
 * folder from home. The environment is read only through the Getenv passed in; process_getenv
 * supplies one backed by the real process environment.
 */
#include "framework/xdg_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tessellane::framework {
namespace {

std::expected<std::filesystem::path, std::string> home(const Getenv& getenv) {
    if (const char* value = getenv("HOME"); value != nullptr && value[0] == '/') return std::filesystem::path(value);
    // sysconf returns -1 when it sets no limit; a 16384-byte buffer is used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // The password entry counts only when the lookup succeeds, finds the user and gives an
    // absolute folder; anything else falls to the error.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return std::filesystem::path(found->pw_dir);
    }
    return std::unexpected(std::string("unable to determine the user's home folder"));
}

std::expected<std::filesystem::path, std::string> base(const Getenv& getenv, const char* variable,
                                                       const char* fallback) {
    // Relative values are invalid by the XDG rules and are ignored.
    if (const char* value = getenv(variable); value != nullptr && value[0] == '/') return std::filesystem::path(value);
    auto dir = home(getenv);
    // A failed home lookup is passed on unchanged.
    if (!dir) return dir;
    // With XDG_CONFIG_HOME unset and HOME=/home/u, user_config_home gives /home/u/.config.
    return *dir / fallback;
}

}  // namespace

std::expected<std::filesystem::path, std::string> user_data_home(const Getenv& getenv) {
    return base(getenv, "XDG_DATA_HOME", ".local/share");
}

std::expected<std::filesystem::path, std::string> user_config_home(const Getenv& getenv) {
    return base(getenv, "XDG_CONFIG_HOME", ".config");
}

Getenv process_getenv() {
    return [](const char* name) -> const char* { return std::getenv(name); };
}

}  // namespace tessellane::framework
