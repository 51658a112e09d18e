#pragma once

// The application context: everything the framework receives at start-up, fixed at build time.
// No toolkit types here; the framework translates.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "config/asset_table.hpp"
#include "config/icon.hpp"
#include "config/permissions.hpp"

namespace tessellane::config {

struct Context {
    Config config;
    std::unique_ptr<const AssetProvider> assets;
    std::optional<Icon> default_window_icon;
    std::optional<Icon> app_icon;
    PackageInfo package_info;
    IsolationPattern pattern;
    PermissionAuthority authority;
    // Scripts plug-ins ask to put into the page as global interfaces.
    std::vector<std::string> plugin_global_scripts;
};

// Called once, on the start-up thread, with the table run() built.
Context build_context(AssetTable assets);

}  // namespace tessellane::config
