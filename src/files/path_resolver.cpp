/*
 * Resolves the application's per-user data, config and log folders from a PathEnvironment snapshot
 * rather than from the live process, so callers and tests can pass their own.
 * current_environment() fills the snapshot from the XDG variables, $HOME and the passwd entry.
 * base_folder() then picks the first usable source in that order. The app_* functions append
 * app_identifier, and the log folder is placed under the data folder.
 */
#include "files/path_resolver.hpp"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace tessellane::files {

namespace {

constexpr const char* no_home = "could not determine the home folder";

std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> passwd_home_folder() {
    // sysconf gives -1 when the system sets no limit, so a 16384-byte buffer is used instead; if
    // getpwuid_r fails (for instance ERANGE on a too-small buffer) or finds no entry, the result
    // is none.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

// Unset, empty and relative values all count as absent: "" and "share" are rejected, "/home/a" is
// accepted.
bool usable_absolute(const std::optional<std::string>& text) {
    return text && !text->empty() && std::filesystem::path(*text).is_absolute();
}

// The XDG variable when it is set and absolute (the basedir rules ignore relative ones), else
// the default below $HOME, else below the passwd entry's home.
Result<std::filesystem::path> base_folder(const std::optional<std::string>& variable, const PathEnvironment& env,
                                          const char* below_home) {
    if (usable_absolute(variable)) {
        return std::filesystem::path(*variable);
    }
    // Example: with XDG_DATA_HOME unset and HOME=/home/a, the base is /home/a/.local/share;
    // app_data_dir then appends app_identifier to it.
    if (usable_absolute(env.home)) {
        return std::filesystem::path(*env.home) / below_home;
    }
    if (usable_absolute(env.passwd_home)) {
        return std::filesystem::path(*env.passwd_home) / below_home;
    }
    return fail(Error::invalid(std::string(no_home)));
}

}  // namespace

PathEnvironment current_environment() {
    return PathEnvironment{
        .xdg_data_home = env_value("XDG_DATA_HOME"),
        .xdg_config_home = env_value("XDG_CONFIG_HOME"),
        .home = env_value("HOME"),
        .passwd_home = passwd_home_folder(),
    };
}

Result<std::filesystem::path> app_data_dir(const PathEnvironment& env) {
    Result<std::filesystem::path> base = base_folder(env.xdg_data_home, env, ".local/share");
    if (!base) {
        return base;
    }
    return *base / app_identifier;
}

Result<std::filesystem::path> app_config_dir(const PathEnvironment& env) {
    Result<std::filesystem::path> base = base_folder(env.xdg_config_home, env, ".config");
    if (!base) {
        return base;
    }
    return *base / app_identifier;
}

// The log folder always lies below the data folder, so a failure to find the data folder is
// returned unchanged.
Result<std::filesystem::path> app_log_dir(const PathEnvironment& env) {
    Result<std::filesystem::path> data = app_data_dir(env);
    if (!data) {
        return data;
    }
    return *data / "logs";
}

}  // namespace tessellane::files
