#pragma once

// What the framework is given to run an application: generic, no toolkit types.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessellane::framework {

struct WindowSettings {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<double> x, y;
    bool center = false;
    bool decorations = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool fullscreen = false;
    bool maximized = false;
    bool focus = true;
    bool visible = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool zoom_hotkeys_enabled = false;
};

struct AppConfig {
    std::string identifier;
    std::string product_name;
    std::string version;
    std::vector<WindowSettings> windows;
    // Injected into every page at document start, before the plug-ins' scripts; the policy's
    // global script hash is taken over exactly this text, so it is passed through unchanged.
    std::string init_script;
    // Plug-in name -> its settings object.
    nlohmann::json plugin_settings = nlohmann::json::object();
};

// Who is calling: the window and web view labels and whether the page is one of ours.
struct CallOrigin {
    std::string window_label;
    std::string webview_label;
    bool local = true;
    std::string url;
};

// Judges a plug-in command key ("plugin:window|close"): none when allowed, else the refusal text.
using PermissionCheck = std::function<std::optional<std::string>(std::string_view key, const CallOrigin&)>;

// The global scope values granted to a module, e.g. {"url": "https://*"} for the opener.
struct Scope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};
using ScopeLookup = std::function<Scope(std::string_view module)>;

struct Icon {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> rgba;
};

// A page file as the application's request rules chose it, with the policy it is served under.
struct ServedFile {
    std::string path;  // the stored path that answered
    std::vector<std::uint8_t> body;
    std::optional<std::string> csp;
};
using AssetRules = std::function<std::optional<ServedFile>(std::string_view request_path)>;

struct Context {
    AppConfig config;
    // The page's files; a request they do not answer fails as not found.
    AssetRules asset_rules;
    PermissionCheck permissions;
    ScopeLookup scopes;
    std::optional<Icon> icon;
};

}  // namespace tessellane::framework
