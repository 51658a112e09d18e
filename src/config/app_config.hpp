#pragma once

// The configuration record the framework receives: identity, the main window, the page's
// security policies, build and bundle data and the plug-ins' settings. All of it is fixed here;
// nothing is read from a file at run time.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessellane::config {

// The page is served under our own scheme at tessellane://localhost/. Calls of the page go to
// the custom "ipc:" scheme (ipc://localhost/<command>); the plain-HTTP IPC origin is the
// framework's fallback for engines without custom schemes, on the loopback-only
// ".localhost" domain, so the policy names both.
inline constexpr std::string_view page_scheme = "tessellane";
inline constexpr std::string_view page_origin = "tessellane://localhost";
inline constexpr std::string_view ipc_scheme = "ipc";
inline constexpr std::string_view ipc_origin = "http://ipc.localhost";

enum class Theme { Light, Dark };
enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct LogicalPosition {
    double x = 0, y = 0;
};

struct LogicalSize {
    double width = 0, height = 0;
};

struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<std::string> state;
    std::optional<double> radius;
    std::optional<Color> color;
};

// One window as the framework creates it. Member defaults are the framework's own defaults;
// main_window() sets what differs.
struct WindowConfig {
    std::string label = "main";
    bool create = true;
    // A path into the application's own pages, served from the asset table.
    std::string url = "index.html";
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool center = false;
    std::optional<double> x;
    std::optional<double> y;
    double width = 800;
    double height = 600;
    std::optional<double> min_width;
    std::optional<double> min_height;
    std::optional<double> max_width;
    std::optional<double> max_height;
    std::optional<LogicalSize> prevent_overflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title = "app";
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_bottom = false;
    bool always_on_top = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    std::optional<std::string> window_classname;
    std::optional<Theme> theme;
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    std::optional<LogicalPosition> traffic_light_position;
    bool hidden_title = false;
    bool accept_first_mouse = false;
    std::optional<std::string> tabbing_identifier;
    std::optional<std::string> additional_browser_args;
    bool shadow = true;
    std::optional<WindowEffects> window_effects;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<std::string> proxy_url;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool use_https_scheme = false;
    std::optional<bool> devtools;
    std::optional<Color> background_color;
    std::optional<BackgroundThrottling> background_throttling;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
    bool disable_input_accessory_view = false;
    std::optional<std::string> data_directory;
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
    ScrollBarStyle scroll_bar_style = ScrollBarStyle::Default;
    bool general_autofill_enabled = true;
    std::optional<std::string> activity_name;
    std::optional<std::string> created_by_activity_name;
    std::optional<std::string> requested_by_scene_identifier;
};

// Directives of served pages that the framework may not change. Empty: it may change all.
struct CspModificationLock {
    bool all = false;
    std::vector<std::string> directives;

    bool allows(std::string_view directive) const;
};

struct AssetProtocolConfig {
    bool enabled = false;
    std::vector<std::string> scope;
};

// No isolation page sits between the page and the native side.
struct BrownfieldPattern {};
using IsolationPattern = BrownfieldPattern;

struct SecurityConfig {
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    CspModificationLock csp_modification_lock;
    AssetProtocolConfig asset_protocol;
    IsolationPattern pattern;
    std::vector<std::string> capabilities;
    std::optional<std::map<std::string, std::string>> headers;
};

struct AppSettings {
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    bool tray_icon = false;
    bool macos_private_api = false;
    bool with_global_script_interface = false;
    bool enable_gtk_app_id = false;
};

struct Url {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;

    std::string text() const;
};

// Accepts "scheme://host[:port][/path]"; nullopt when the text is not of that form.
std::optional<Url> parse_url(std::string_view text);

struct BuildConfig {
    std::optional<std::string> runner;
    std::optional<Url> dev_url;
    std::optional<std::string> frontend_dist;
    std::optional<std::string> before_dev_command;
    std::optional<std::string> before_build_command;
    std::optional<std::string> before_bundle_command;
    std::optional<std::vector<std::string>> features;
    std::vector<std::string> additional_watch_folders;
    bool remove_unused_commands = false;
};

struct AppImageConfig {
    bool bundle_media_framework = false;
    std::map<std::string, std::string> files;
};

struct DebConfig {
    std::optional<std::vector<std::string>> depends;
    std::map<std::string, std::string> files;
};

struct RpmConfig {
    std::optional<std::vector<std::string>> depends;
    std::string release = "1";
    std::uint32_t epoch = 0;
    std::map<std::string, std::string> files;
};

struct LinuxBundle {
    AppImageConfig appimage;
    DebConfig deb;
    RpmConfig rpm;
};

// Packaging data; the running program carries it and never acts on it.
struct BundleConfig {
    bool active = true;
    std::string targets = "all";
    bool create_updater_artifacts = false;
    bool use_local_tools_dir = false;
    std::optional<std::string> publisher;
    std::optional<std::string> homepage;
    std::vector<std::string> icon;
    std::optional<std::vector<std::string>> resources;
    std::optional<std::string> copyright;
    std::optional<std::string> license;
    std::optional<std::string> category;
    std::optional<std::vector<std::string>> file_associations;
    std::optional<std::string> short_description;
    std::optional<std::string> long_description;
    std::optional<std::vector<std::string>> external_bin;
    LinuxBundle linux_bundle;
};

struct Config {
    std::optional<std::string> schema;
    std::string product_name;
    std::string main_binary_name;
    std::string version;
    std::string identifier;
    AppSettings app;
    BuildConfig build;
    BundleConfig bundle;
    // Plug-in name -> its settings as JSON.
    std::map<std::string, nlohmann::json> plugins;
};

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string pre;
    std::string build;

    std::string text() const;
    friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Read as the updater reads it (semver/semver.hpp); nullopt on anything it refuses.
std::optional<SemVer> parse_semver(std::string_view text);

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string crate_name;
};

// The one window of the program, labelled "main".
WindowConfig main_window();
SecurityConfig security_config();
AppSettings app_settings();
BuildConfig build_config();
BundleConfig bundle_config();
std::map<std::string, nlohmann::json> plugin_settings();
Config app_config();
PackageInfo package_info();

}  // namespace tessellane::config
