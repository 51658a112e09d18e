#pragma once

// The commands' view of the running application, over the framework's handle.

#include "commands/app_handle.hpp"
#include "framework/app.hpp"

namespace tessellane::shell {

class FrameworkAppHandle final : public commands::AppHandle {
public:
    explicit FrameworkAppHandle(framework::AppHandle& app) : app_(app) {}
    Result<std::filesystem::path> app_config_dir() const override { return app_.app_config_dir(); }
    Result<std::filesystem::path> app_data_dir() const override { return app_.app_data_dir(); }
    framework::AppHandle& framework() const { return app_; }

private:
    framework::AppHandle& app_;
};

}  // namespace tessellane::shell
