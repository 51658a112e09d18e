#pragma once

// An application handle over temporary per-user folders, resolved the way the program does.

#include <filesystem>
#include <memory>
#include <string>

#include "commands/app_handle.hpp"
#include "files/path_resolver.hpp"
#include "support/test_support.hpp"

namespace tessellane::testing {

class TestApp : public commands::AppHandle {
public:
    // XDG_DATA_HOME and XDG_CONFIG_HOME below a fresh temporary folder; no home otherwise.
    TestApp() : temp_(std::make_shared<TempDir>()) {
        env.xdg_data_home = (root() / "data-home").string();
        env.xdg_config_home = (root() / "config-home").string();
    }

    Result<std::filesystem::path> app_config_dir() const override { return files::app_config_dir(env); }
    Result<std::filesystem::path> app_data_dir() const override { return files::app_data_dir(env); }

    const std::filesystem::path& root() const { return temp_->path(); }
    std::filesystem::path config_dir() const { return *files::app_config_dir(env); }
    std::filesystem::path app_data_folder() const { return *files::app_data_dir(env); }
    std::filesystem::path pointer_file() const { return config_dir() / "data_location"; }

    void write_pointer(const std::string& text) const {
        std::filesystem::create_directories(config_dir());
        write_file(pointer_file(), text);
    }

    files::PathEnvironment env;

private:
    std::shared_ptr<TempDir> temp_;
};

}  // namespace tessellane::testing
