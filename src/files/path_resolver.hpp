#pragma once

// The per-user folders of the application, found the freedesktop way. No toolkit involved, so
// the framework, its logging plug-in and the commands' tests share one answer.

#include <filesystem>
#include <optional>
#include <string>

#include "error/error.hpp"

namespace tessellane::files {

inline constexpr const char* app_identifier = "com.tessellane.app";

// What the resolution looks at; current_environment() reads it from the process.
struct PathEnvironment {
    std::optional<std::string> xdg_data_home;
    std::optional<std::string> xdg_config_home;
    std::optional<std::string> home;         // $HOME
    std::optional<std::string> passwd_home;  // the home folder of the user's passwd entry
};

PathEnvironment current_environment();

// The folders are neither created nor examined; the error says why there is none.
Result<std::filesystem::path> app_data_dir(const PathEnvironment& env);
Result<std::filesystem::path> app_config_dir(const PathEnvironment& env);
Result<std::filesystem::path> app_log_dir(const PathEnvironment& env);

inline Result<std::filesystem::path> app_data_dir() { return app_data_dir(current_environment()); }
inline Result<std::filesystem::path> app_config_dir() { return app_config_dir(current_environment()); }
inline Result<std::filesystem::path> app_log_dir() { return app_log_dir(current_environment()); }

}  // namespace tessellane::files
