/*
 * Builds in code the table of permission manifests that grant references resolve against, one
 * manifest per core module and per plug-in, keyed by identifier. Most manifests come from
 * add_pairs, which makes an "allow-" and a "deny-" permission for each command, plus a default set
 * that lists some of those "allow-" identifiers. fs also adds bundled command permissions,
 * scope-only permissions, and sets that pair one of each. The "core" manifest has no permissions
 * of its own; its default set refers to the default sets of the other core manifests.
 */
#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "config/permissions.hpp"

namespace tessellane::config {
namespace {

using Names = std::initializer_list<const char*>;

// Permission identifiers use dashes where command names use underscores: "read_text_file" becomes
// "read-text-file".
std::string dashed(std::string_view command) {
    std::string out(command);
    std::ranges::replace(out, '_', '-');
    return out;
}

void add(Manifest& m, Permission p) {
    // The key is copied first because p itself is moved into the map in the same call.
    auto id = p.identifier;
    m.permissions.emplace(std::move(id), std::move(p));
}

Permission named(std::string id) {
    Permission p;
    p.identifier = std::move(id);
    return p;
}

Permission allowing(std::string id, std::vector<std::string> commands) {
    Permission p = named(std::move(id));
    p.commands.allow = std::move(commands);
    return p;
}

Permission denying(std::string id, std::vector<std::string> commands) {
    Permission p = named(std::move(id));
    p.commands.deny = std::move(commands);
    return p;
}

// Each pattern becomes its own object scope value under key in the allow list. For example, key
// "url" with {"mailto:*", "tel:*"} gives {"url": "mailto:*"} and {"url": "tel:*"}. Such a
// permission has no commands, so resolve_grants adds its values to the module's global scope.
Permission scoped(std::string id, std::string_view key, const std::vector<std::string>& patterns) {
    std::vector<ScopeValue> values;
    for (const auto& p : patterns) values.push_back(ScopeValue::object({{std::string(key), p}}));
    Permission p = named(std::move(id));
    p.scope.allow = std::move(values);
    return p;
}

// "allow-x" and "deny-x" for each command x.
void add_pairs(Manifest& m, Names commands) {
    // For "set_title" this adds "allow-set-title", which allows {"set_title"}, and
    // "deny-set-title", which denies it.
    for (const char* c : commands) {
        add(m, allowing("allow-" + dashed(c), {c}));
        add(m, denying("deny-" + dashed(c), {c}));
    }
}

PermissionSet default_set(std::vector<std::string> members) {
    // The identifier "default" matches the name expand_into checks for the default set.
    return PermissionSet{.identifier = "default", .description = "", .permissions = std::move(members)};
}

// A module whose default set allows the listed commands, in that order.
Manifest module(Names commands, Names default_commands) {
    Manifest m;
    add_pairs(m, commands);
    std::vector<std::string> members;
    // Default members name "allow-" identifiers in this manifest, so every default command must
    // also be in commands; otherwise expanding the default set fails with an unknown permission.
    for (const char* c : default_commands) members.push_back("allow-" + dashed(c));
    m.default_set = default_set(std::move(members));
    return m;
}

// One constant used in both lists of core_app keeps the command and its default entry identical.
constexpr const char* framework_version_command = "toolkit_version";

Manifest core_app() {
    // The default set allows eight of the fifteen commands. The rest, such as app_hide,
    // set_app_theme and remove_data_store, need their own "allow-" grant.
    return module({"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
                   "identifier", "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
                   "set_dock_visibility", "supports_multiple_windows", framework_version_command, "version"},
                  {"version", "name", framework_version_command, "identifier", "bundle_type", "register_listener",
                   "remove_listener", "supports_multiple_windows"});
}

Manifest core_event() {
    // Every event command is in the default set.
    return module({"emit", "emit_to", "listen", "unlisten"}, {"listen", "unlisten", "emit", "emit_to"});
}

Manifest core_image() {
    return module({"from_bytes", "from_path", "new", "rgba", "size"},
                  {"new", "from_bytes", "from_path", "rgba", "size"});
}

Manifest core_menu() {
    // The default set lists all 22 menu commands, in a different order.
    return module({"append",
                   "create_default",
                   "get",
                   "insert",
                   "is_checked",
                   "is_enabled",
                   "items",
                   "new",
                   "popup",
                   "prepend",
                   "remove",
                   "remove_at",
                   "set_accelerator",
                   "set_as_app_menu",
                   "set_as_help_menu_for_nsapp",
                   "set_as_window_menu",
                   "set_as_windows_menu_for_nsapp",
                   "set_checked",
                   "set_enabled",
                   "set_icon",
                   "set_text",
                   "text"},
                  {"new",
                   "append",
                   "prepend",
                   "insert",
                   "remove",
                   "remove_at",
                   "items",
                   "get",
                   "popup",
                   "create_default",
                   "set_as_app_menu",
                   "set_as_window_menu",
                   "text",
                   "set_text",
                   "is_enabled",
                   "set_enabled",
                   "set_accelerator",
                   "set_as_windows_menu_for_nsapp",
                   "set_as_help_menu_for_nsapp",
                   "is_checked",
                   "set_checked",
                   "set_icon"});
}

Manifest core_path() {
    // All eight path commands are in the default set.
    return module(
        {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
        {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"});
}

// The default set allows the only command, close.
Manifest core_resources() { return module({"close"}, {"close"}); }

Manifest core_tray() {
    // The default set lists all twelve tray commands.
    return module(
        {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
         "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
        {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
         "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"});
}

Manifest core_webview() {
    // The default set allows four of the eighteen commands: listing webviews, reading position and
    // size, and toggling devtools. Creating, moving, showing or closing a webview needs its own
    // grant.
    return module(
        {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
         "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
         "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
         "webview_hide", "webview_position", "webview_show", "webview_size"},
        {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
}

Manifest core_window() {
    // The default set holds the query commands plus internal_toggle_maximize. It has no set_
    // command and none of create, close, destroy, show, hide, maximize or minimize, so those need
    // their own grants.
    return module({"activity_name",
                   "available_monitors",
                   "center",
                   "close",
                   "create",
                   "current_monitor",
                   "cursor_position",
                   "destroy",
                   "get_all_windows",
                   "hide",
                   "inner_position",
                   "inner_size",
                   "internal_toggle_maximize",
                   "is_always_on_top",
                   "is_closable",
                   "is_decorated",
                   "is_enabled",
                   "is_focused",
                   "is_fullscreen",
                   "is_maximizable",
                   "is_maximized",
                   "is_minimizable",
                   "is_minimized",
                   "is_resizable",
                   "is_visible",
                   "maximize",
                   "minimize",
                   "monitor_from_point",
                   "outer_position",
                   "outer_size",
                   "primary_monitor",
                   "request_user_attention",
                   "scale_factor",
                   "scene_identifier",
                   "set_always_on_bottom",
                   "set_always_on_top",
                   "set_background_color",
                   "set_badge_count",
                   "set_badge_label",
                   "set_closable",
                   "set_content_protected",
                   "set_cursor_grab",
                   "set_cursor_icon",
                   "set_cursor_position",
                   "set_cursor_visible",
                   "set_decorations",
                   "set_effects",
                   "set_enabled",
                   "set_focus",
                   "set_focusable",
                   "set_fullscreen",
                   "set_icon",
                   "set_ignore_cursor_events",
                   "set_max_size",
                   "set_maximizable",
                   "set_min_size",
                   "set_minimizable",
                   "set_overlay_icon",
                   "set_position",
                   "set_progress_bar",
                   "set_resizable",
                   "set_shadow",
                   "set_simple_fullscreen",
                   "set_size",
                   "set_size_constraints",
                   "set_skip_taskbar",
                   "set_theme",
                   "set_title",
                   "set_title_bar_style",
                   "set_visible_on_all_workspaces",
                   "show",
                   "start_dragging",
                   "start_resize_dragging",
                   "theme",
                   "title",
                   "toggle_maximize",
                   "unmaximize",
                   "unminimize"},
                  {"get_all_windows",    "scale_factor",
                   "inner_position",     "outer_position",
                   "inner_size",         "outer_size",
                   "is_fullscreen",      "is_minimized",
                   "is_maximized",       "is_focused",
                   "is_decorated",       "is_resizable",
                   "is_maximizable",     "is_minimizable",
                   "is_closable",        "is_visible",
                   "is_enabled",         "title",
                   "current_monitor",    "primary_monitor",
                   "monitor_from_point", "available_monitors",
                   "cursor_position",    "theme",
                   "is_always_on_top",   "activity_name",
                   "scene_identifier",   "internal_toggle_maximize"});
}

Manifest core() {
    Manifest m;
    // Each member names its manifest, and "core:path:default" splits at its last colon into
    // "core:path" and "default". Granting "core:default" therefore expands the default sets of all
    // nine core modules.
    m.default_set = default_set({"core:path:default", "core:event:default", "core:window:default",
                                 "core:webview:default", "core:app:default", "core:image:default",
                                 "core:resources:default", "core:menu:default", "core:tray:default"});
    return m;
}

Manifest dialog() {
    Manifest m;
    add_pairs(m, {"message", "open", "save"});
    // "allow-ask" and "allow-confirm" allow the same "message" command as "allow-message", and
    // their deny partners deny it. The default set allows message, save and open.
    add(m, allowing("allow-ask", {"message"}));
    add(m, allowing("allow-confirm", {"message"}));
    add(m, denying("deny-ask", {"message"}));
    add(m, denying("deny-confirm", {"message"}));
    m.default_set = default_set({"allow-message", "allow-save", "allow-open"});
    return m;
}

void add_set(Manifest& m, std::string id, std::vector<std::string> members) {
    auto key = id;
    // The key is copied because id is moved into the set.
    m.permission_sets.emplace(
        std::move(key),
        PermissionSet{.identifier = std::move(id), .description = "", .permissions = std::move(members)});
}

std::string upper_case(std::string_view s) {
    std::string out(s);
    // Only ASCII letters change; other bytes pass through. "appcache" becomes "APPCACHE", which
    // gives the folder "$APPCACHE".
    for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return out;
}

// The folders of one scope family, each with its entries, with everything below it, or alone.
void add_scope_family(Manifest& m, const std::string& family, const std::vector<std::string>& folders) {
    std::vector<std::string> direct, alone, recursive;
    for (const auto& v : folders) {
        direct.insert(direct.end(), {v, v + "/*"});
        alone.push_back(v);
        recursive.insert(recursive.end(), {v, v + "/**"});
    }
    const std::string scope = "scope-" + family;
    add(m, scoped(scope, "path", direct));
    add(m, scoped(scope + "-index", "path", alone));
    add(m, scoped(scope + "-recursive", "path", recursive));
    const std::string set = "allow-" + family;
    // Each set pairs a command permission with a scope permission. resolve_grants files the
    // commands under their command keys and the paths into the "fs" global scope. So
    // "allow-app-read" grants read-all's commands plus scope-app's paths.
    add_set(m, set + "-meta", {"read-meta", scope + "-index"});
    add_set(m, set + "-meta-recursive", {"read-meta", scope + "-recursive"});
    add_set(m, set + "-read", {"read-all", scope});
    add_set(m, set + "-read-recursive", {"read-all", scope + "-recursive"});
    add_set(m, set + "-write", {"write-all", scope});
    add_set(m, set + "-write-recursive", {"write-all", scope + "-recursive"});
}

Manifest fs() {
    Manifest m;
    add_pairs(m, {"copy_file",
                  "create",
                  "exists",
                  "fstat",
                  "ftruncate",
                  "lstat",
                  "mkdir",
                  "open",
                  "read",
                  "read_dir",
                  "read_file",
                  "read_text_file",
                  "read_text_file_lines",
                  "read_text_file_lines_next",
                  "remove",
                  "rename",
                  "seek",
                  "size",
                  "start_accessing_security_scoped_resource",
                  "stat",
                  "stop_accessing_security_scoped_resource",
                  "truncate",
                  "unwatch",
                  "watch",
                  "write",
                  "write_file",
                  "write_text_file"});
    // These two also allow the commands their own command cannot work without; their "deny-"
    // partners deny their own command alone.
    m.permissions["allow-read-text-file-lines"].commands.allow = {"read_text_file_lines", "read_text_file_lines_next"};
    // Indexing the map with an identifier that add_pairs already created replaces only its allow
    // list.
    m.permissions["allow-write-file"].commands.allow = {"write_file", "open", "write"};

    // Bundled permissions that allow several commands at once. read-all, read-dirs, read-files and
    // read-meta differ only in which read commands they include, and write-files is write-all
    // without mkdir.
    add(m, allowing("read-all",
                    {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
                     "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"}));
    add(m, allowing("read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}));
    add(m, allowing("read-files", {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
                                   "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"}));
    add(m, allowing("read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}));
    add(m, allowing("write-all", {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write",
                                  "write_file", "write_text_file"}));
    add(m, allowing("write-files", {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write",
                                    "write_file", "write_text_file"}));
    add(m, allowing("create-app-specific-dirs", {"mkdir", "scope-app-index"}));
    add(m,
        allowing("read-app-specific-dirs-recursive", {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
                                                      "read_text_file_lines_next", "exists", "scope-app-recursive"}));

    // These carry neither commands nor scope, so granting them only creates an empty "fs" global
    // scope entry.
    for (const char* id : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"}) {
        add(m, named(id));
    }

    // The "app" family covers five folders. Each other family covers one folder, "$" plus its
    // upper-cased name, so "download" gives "$DOWNLOAD".
    add_scope_family(m, "app", {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"});
    for (const char* family :
         {"appcache", "appconfig", "appdata",  "applocaldata", "applog",  "audio", "cache",    "config",
          "data",     "desktop",   "document", "download",     "exe",     "font",  "home",     "localdata",
          "log",      "picture",   "public",   "resource",     "runtime", "temp",  "template", "video"}) {
        add_scope_family(m, family, {"$" + upper_case(family)});
    }
    add_set(m, "deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"});
    // deny-default is a set, so expanding the default set expands it recursively.
    m.default_set = default_set({"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"});
    return m;
}

Manifest log_manifest() {
    Manifest m;
    add_pairs(m, {"log"});
    m.default_set = default_set({"allow-log"});
    return m;
}

Manifest opener() {
    Manifest m;
    add_pairs(m, {"open_path", "open_url", "reveal_item_in_dir"});
    // A scope-only permission: when granted, its four URL patterns go into the opener global
    // scope.
    add(m, scoped("allow-default-urls", "url", {"mailto:*", "tel:*", "http://*", "https://*"}));
    // open_path is not in the default set; it needs "allow-open-path".
    m.default_set = default_set({"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
    return m;
}

Manifest process() {
    Manifest m;
    add_pairs(m, {"exit", "restart"});
    // The default set allows both commands.
    m.default_set = default_set({"allow-exit", "allow-restart"});
    return m;
}

Manifest updater() {
    Manifest m;
    add_pairs(m, {"check", "download", "download_and_install", "install"});
    // The default set allows all four updater commands.
    m.default_set = default_set({"allow-check", "allow-download", "allow-install", "allow-download-and-install"});
    return m;
}

}  // namespace

ManifestTable build_manifests() {
    // The keys are the manifest parts of references. module_name strips "core:" from the core
    // keys, so their command keys read "plugin:window|...", while plug-in keys such as "fs" are
    // used unchanged.
    ManifestTable table;
    table.emplace("core", core());
    table.emplace("core:app", core_app());
    table.emplace("core:event", core_event());
    table.emplace("core:image", core_image());
    table.emplace("core:menu", core_menu());
    table.emplace("core:path", core_path());
    table.emplace("core:resources", core_resources());
    table.emplace("core:tray", core_tray());
    table.emplace("core:webview", core_webview());
    table.emplace("core:window", core_window());
    table.emplace("dialog", dialog());
    table.emplace("fs", fs());
    table.emplace("log", log_manifest());
    table.emplace("opener", opener());
    table.emplace("process", process());
    table.emplace("updater", updater());
    return table;
}

}  // namespace tessellane::config
