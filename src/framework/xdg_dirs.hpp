#pragma once

// The user's base folders after the XDG base directory rules.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace tessellane::framework {

using Getenv = std::function<const char*(const char*)>;

// $XDG_DATA_HOME when absolute, else $HOME/.local/share (home from the password database
// when HOME is unset). Fails when no home folder can be determined.
std::expected<std::filesystem::path, std::string> user_data_home(const Getenv& getenv);
// $XDG_CONFIG_HOME when absolute, else $HOME/.config.
std::expected<std::filesystem::path, std::string> user_config_home(const Getenv& getenv);

Getenv process_getenv();

}  // namespace tessellane::framework
