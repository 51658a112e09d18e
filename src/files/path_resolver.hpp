#pragma once

// The per-user folders of the application, found the freedesktop way. No toolkit involved, so
// the framework, its logging plug-in and the commands' tests share one answer.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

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

// A folder, or the text saying why there is none.
using FolderResult = std::expected<std::filesystem::path, std::string>;

// The folders are neither created nor examined.
FolderResult app_data_dir(const PathEnvironment& env);
FolderResult app_config_dir(const PathEnvironment& env);
FolderResult app_log_dir(const PathEnvironment& env);

inline FolderResult app_data_dir() { return app_data_dir(current_environment()); }
inline FolderResult app_config_dir() { return app_config_dir(current_environment()); }
inline FolderResult app_log_dir() { return app_log_dir(current_environment()); }

}  // namespace tessellane::files
