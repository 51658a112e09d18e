// Build-time generator: turns config/tessellane.json into the configuration record and
// resolves config/grants.json against the manifests into the permission tables.
// Usage: config_gen <config-dir> <out-settings.cpp> <out-grants.cpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "config/grant_resolution.hpp"
#include "cpp_emit.hpp"
#include "semver/semver.hpp"

using nlohmann::ordered_json;
using tessellane::tools::cpp_json;
using tessellane::tools::cpp_number;
using tessellane::tools::cpp_string;

namespace {

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw Failure("cannot write " + path);
}

enum class Type { Bool, Number, Text, TextList };

std::string literal(const ordered_json& v, Type type, const std::string& where) {
    switch (type) {
        case Type::Bool:
            if (!v.is_boolean()) throw Failure(where + " must be true or false");
            return v.get<bool>() ? "true" : "false";
        case Type::Number:
            if (!v.is_number()) throw Failure(where + " must be a number");
            return cpp_number(v.get<double>());
        case Type::Text:
            if (!v.is_string()) throw Failure(where + " must be a text");
            return "std::string(" + cpp_string(v.get<std::string>()) + ")";
        case Type::TextList: {
            if (!v.is_array()) throw Failure(where + " must be a list of texts");
            std::string out = "std::vector<std::string>{";
            for (const auto& item : v) {
                if (!item.is_string()) throw Failure(where + " must be a list of texts");
                out += cpp_string(item.get<std::string>()) + ", ";
            }
            return out + "}";
        }
    }
    return {};
}

using Fields = std::map<std::string, std::pair<std::string, Type>>;

// "target.member = value;" for each setting present; an unknown setting stops the build.
std::string assignments(
    const ordered_json& object, const Fields& fields, const std::string& target, const std::string& where,
    const std::function<bool(const std::string&, const ordered_json&, std::string&)>& special = {}) {
    if (!object.is_object()) throw Failure(where + " must be an object");
    std::string out;
    for (const auto& [key, value] : object.items()) {
        const std::string at = where + "." + key;
        if (special && special(key, value, out)) continue;
        const auto f = fields.find(key);
        if (f == fields.end()) throw Failure("unknown setting " + at);
        out += "    " + target + "." + f->second.first + " = " + literal(value, f->second.second, at) + ";\n";
    }
    return out;
}

const Fields window_fields = {
    {"label", {"label", Type::Text}},
    {"create", {"create", Type::Bool}},
    {"url", {"url", Type::Text}},
    {"userAgent", {"user_agent", Type::Text}},
    {"dragDropEnabled", {"drag_drop_enabled", Type::Bool}},
    {"center", {"center", Type::Bool}},
    {"x", {"x", Type::Number}},
    {"y", {"y", Type::Number}},
    {"width", {"width", Type::Number}},
    {"height", {"height", Type::Number}},
    {"minWidth", {"min_width", Type::Number}},
    {"minHeight", {"min_height", Type::Number}},
    {"maxWidth", {"max_width", Type::Number}},
    {"maxHeight", {"max_height", Type::Number}},
    {"resizable", {"resizable", Type::Bool}},
    {"maximizable", {"maximizable", Type::Bool}},
    {"minimizable", {"minimizable", Type::Bool}},
    {"closable", {"closable", Type::Bool}},
    {"title", {"title", Type::Text}},
    {"fullscreen", {"fullscreen", Type::Bool}},
    {"focus", {"focus", Type::Bool}},
    {"focusable", {"focusable", Type::Bool}},
    {"transparent", {"transparent", Type::Bool}},
    {"maximized", {"maximized", Type::Bool}},
    {"visible", {"visible", Type::Bool}},
    {"decorations", {"decorations", Type::Bool}},
    {"alwaysOnBottom", {"always_on_bottom", Type::Bool}},
    {"alwaysOnTop", {"always_on_top", Type::Bool}},
    {"visibleOnAllWorkspaces", {"visible_on_all_workspaces", Type::Bool}},
    {"contentProtected", {"content_protected", Type::Bool}},
    {"skipTaskbar", {"skip_taskbar", Type::Bool}},
    {"windowClassname", {"window_classname", Type::Text}},
    {"hiddenTitle", {"hidden_title", Type::Bool}},
    {"acceptFirstMouse", {"accept_first_mouse", Type::Bool}},
    {"tabbingIdentifier", {"tabbing_identifier", Type::Text}},
    {"additionalBrowserArgs", {"additional_browser_args", Type::Text}},
    {"shadow", {"shadow", Type::Bool}},
    {"incognito", {"incognito", Type::Bool}},
    {"parent", {"parent", Type::Text}},
    {"proxyUrl", {"proxy_url", Type::Text}},
    {"zoomHotkeysEnabled", {"zoom_hotkeys_enabled", Type::Bool}},
    {"browserExtensionsEnabled", {"browser_extensions_enabled", Type::Bool}},
    {"useHttpsScheme", {"use_https_scheme", Type::Bool}},
    {"devtools", {"devtools", Type::Bool}},
    {"javascriptDisabled", {"javascript_disabled", Type::Bool}},
    {"allowLinkPreview", {"allow_link_preview", Type::Bool}},
    {"disableInputAccessoryView", {"disable_input_accessory_view", Type::Bool}},
    {"dataDirectory", {"data_directory", Type::Text}},
    {"generalAutofillEnabled", {"general_autofill_enabled", Type::Bool}},
    {"activityName", {"activity_name", Type::Text}},
    {"createdByActivityName", {"created_by_activity_name", Type::Text}},
    {"requestedBySceneIdentifier", {"requested_by_scene_identifier", Type::Text}},
};

std::string window_source(const ordered_json& app) {
    const auto& windows = app.at("windows");
    if (!windows.is_array() || windows.size() != 1) throw Failure("app.windows must hold exactly one window");
    const auto& w = windows[0];
    if (w.value("label", "main") != "main") throw Failure("the one window must be labelled \"main\"");
    auto theme = [](const std::string& key, const ordered_json& v, std::string& out) {
        if (key != "theme") return false;
        if (v != "light" && v != "dark") throw Failure("app.windows[0].theme must be \"light\" or \"dark\"");
        out += std::string("    w.theme = Theme::") + (v == "light" ? "Light" : "Dark") + ";\n";
        return true;
    };
    return "WindowConfig main_window() {\n    WindowConfig w;\n" +
           assignments(w, window_fields, "w", "app.windows[0]", theme) + "    return w;\n}\n\n";
}

std::string security_source(const ordered_json& app) {
    const Fields fields = {
        {"csp", {"csp", Type::Text}},
        {"devCsp", {"dev_csp", Type::Text}},
        {"freezePrototype", {"freeze_prototype", Type::Bool}},
        {"capabilities", {"capabilities", Type::TextList}},
    };
    auto special = [](const std::string& key, const ordered_json& v, std::string& out) {
        if (key == "pattern") {
            if (v != "brownfield") throw Failure("app.security.pattern: only \"brownfield\" is supported");
            return true;
        }
        if (key == "dangerousDisableAssetCspModification") {
            if (v.is_boolean()) {
                out += std::string("    s.csp_modification_lock.all = ") + (v.get<bool>() ? "true" : "false") + ";\n";
            } else {
                out += "    s.csp_modification_lock.directives = " + literal(v, Type::TextList, "app.security." + key) +
                       ";\n";
            }
            return true;
        }
        if (key == "assetProtocol") {
            out += assignments(v, {{"enable", {"enabled", Type::Bool}}, {"scope", {"scope", Type::TextList}}},
                               "s.asset_protocol", "app.security.assetProtocol");
            return true;
        }
        return false;
    };
    return "SecurityConfig security_config() {\n    SecurityConfig s;\n" +
           assignments(app.at("security"), fields, "s", "app.security", special) + "    return s;\n}\n\n";
}

std::string app_settings_source(const ordered_json& app) {
    const Fields fields = {
        {"macOSPrivateApi", {"macos_private_api", Type::Bool}},
        {"withGlobalScriptInterface", {"with_global_script_interface", Type::Bool}},
        {"enableGtkAppId", {"enable_gtk_app_id", Type::Bool}},
    };
    auto skip = [](const std::string& key, const ordered_json&, std::string&) {
        if (key == "trayIcon") throw Failure("app.trayIcon: the program has no tray icon");
        return key == "windows" || key == "security";
    };
    return "AppSettings app_settings() {\n    AppSettings a;\n    a.windows.push_back(main_window());\n"
           "    a.security = security_config();\n" +
           assignments(app, fields, "a", "app", skip) + "    return a;\n}\n\n";
}

std::string build_source(const ordered_json& build) {
    const Fields fields = {
        {"runner", {"runner", Type::Text}},
        {"frontendDist", {"frontend_dist", Type::Text}},
        {"beforeDevCommand", {"before_dev_command", Type::Text}},
        {"beforeBuildCommand", {"before_build_command", Type::Text}},
        {"beforeBundleCommand", {"before_bundle_command", Type::Text}},
        {"features", {"features", Type::TextList}},
        {"additionalWatchFolders", {"additional_watch_folders", Type::TextList}},
        {"removeUnusedCommands", {"remove_unused_commands", Type::Bool}},
    };
    auto dev_url = [](const std::string& key, const ordered_json& v, std::string& out) {
        if (key != "devUrl") return false;
        const auto text = literal(v, Type::Text, "build.devUrl");
        if (!tessellane::config::parse_url(v.get<std::string>())) throw Failure("build.devUrl is not a URL");
        out += "    b.dev_url = parse_url(" + text +
               ");\n"
               "    if (!b.dev_url) throw std::runtime_error(\"the development URL does not parse\");\n";
        return true;
    };
    return "BuildConfig build_config() {\n    BuildConfig b;\n" + assignments(build, fields, "b", "build", dev_url) +
           "    return b;\n}\n\n";
}

std::string bundle_source(const ordered_json& bundle) {
    const Fields fields = {
        {"active", {"active", Type::Bool}},
        {"targets", {"targets", Type::Text}},
        {"createUpdaterArtifacts", {"create_updater_artifacts", Type::Bool}},
        {"useLocalToolsDir", {"use_local_tools_dir", Type::Bool}},
        {"publisher", {"publisher", Type::Text}},
        {"homepage", {"homepage", Type::Text}},
        {"icon", {"icon", Type::TextList}},
        {"resources", {"resources", Type::TextList}},
        {"copyright", {"copyright", Type::Text}},
        {"license", {"license", Type::Text}},
        {"category", {"category", Type::Text}},
        {"shortDescription", {"short_description", Type::Text}},
        {"longDescription", {"long_description", Type::Text}},
    };
    return "BundleConfig bundle_config() {\n    BundleConfig b;\n" + assignments(bundle, fields, "b", "bundle") +
           "    return b;\n}\n\n";
}

std::string plugins_source(const ordered_json& plugins) {
    if (!plugins.is_object()) throw Failure("plugins must be an object");
    std::string out =
        "std::map<std::string, nlohmann::json> plugin_settings() {\n"
        "    std::map<std::string, nlohmann::json> p;\n";
    for (const auto& [name, value] : plugins.items()) {
        out += "    p.emplace(" + cpp_string(name) + ", " + cpp_json(value) + ");\n";
    }
    return out + "    return p;\n}\n\n";
}

std::string identity_source(const ordered_json& doc) {
    auto text = [&doc](const char* key) { return literal(doc.at(key), Type::Text, key); };
    const auto version = doc.at("version").get<std::string>();
    if (auto parsed = tessellane::semver::parse_version(version); !parsed) {
        throw Failure("version: " + parsed.error().display());
    }
    const auto& pkg = doc.at("package");
    auto pkg_text = [&pkg](const char* key) { return literal(pkg.at(key), Type::Text, std::string("package.") + key); };
    return "Config app_config() {\n    Config c;\n"
           "    c.product_name = " +
           text("productName") +
           ";\n"
           "    c.main_binary_name = " +
           text("mainBinaryName") +
           ";\n"
           "    c.version = " +
           text("version") +
           ";\n"
           "    c.identifier = " +
           text("identifier") +
           ";\n"
           "    c.app = app_settings();\n"
           "    c.build = build_config();\n"
           "    c.bundle = bundle_config();\n"
           "    c.plugins = plugin_settings();\n"
           "    return c;\n}\n\n"
           "PackageInfo package_info() {\n    PackageInfo p;\n"
           "    p.name = " +
           pkg_text("name") +
           ";\n"
           "    auto version = parse_semver(" +
           text("version") +
           ");\n"
           "    if (!version) throw std::runtime_error(\"the version does not parse\");\n"
           "    p.version = *version;\n"
           "    p.authors = " +
           pkg_text("authors") +
           ";\n"
           "    p.description = " +
           pkg_text("description") +
           ";\n"
           "    p.crate_name = " +
           pkg_text("crateName") +
           ";\n"
           "    return p;\n}\n";
}

std::string settings_source(const std::string& text) {
    const auto doc = ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) throw Failure("tessellane.json is not a JSON object");
    for (const auto& [key, _] : doc.items()) {
        static const std::set<std::string> known = {"productName", "mainBinaryName", "version", "identifier", "package",
                                                    "app",         "build",          "bundle",  "plugins"};
        if (!known.contains(key)) throw Failure("unknown setting " + key);
    }
    return "// Generated from config/tessellane.json by tools/config_gen.cpp. Do not edit.\n"
           "#include <stdexcept>\n#include \"config/app_config.hpp\"\n\nnamespace tessellane::config {\n\n" +
           window_source(doc.at("app")) + security_source(doc.at("app")) + app_settings_source(doc.at("app")) +
           build_source(doc.at("build")) + bundle_source(doc.at("bundle")) + plugins_source(doc.at("plugins")) +
           identity_source(doc) + "\n}  // namespace tessellane::config\n";
}

std::string entry_body(const tessellane::config::GrantEntry& e) {
    std::string out = "    GrantEntry e;\n";
    for (const auto& w : e.windows)
        out += "    e.windows.push_back(Glob::compile(" + cpp_string(w.source()) + ").value());\n";
    for (const auto& w : e.webviews)
        out += "    e.webviews.push_back(Glob::compile(" + cpp_string(w.source()) + ").value());\n";
    if (const auto* remote = std::get_if<tessellane::config::RemoteContext>(&e.context)) {
        out += "    e.context = RemoteContext{Glob::compile(" + cpp_string(remote->url.source()) + ").value()};\n";
    } else {
        out += "    e.context = LocalContext{};\n";
    }
    return out + "    return e;\n";
}

// One maker function for each distinct grant entry, and a row per entry naming its key.
struct EntryTables {
    std::vector<std::string> makers;  // bodies
    std::string rows;
};

std::string row_list(EntryTables& t, const std::string& name,
                     const tessellane::config::ByKey<std::vector<tessellane::config::GrantEntry>>& table) {
    std::string rows;
    for (const auto& [key, entries] : table) {
        for (const auto& e : entries) {
            const std::string body = entry_body(e);
            auto it = std::ranges::find(t.makers, body);
            if (it == t.makers.end()) it = t.makers.insert(t.makers.end(), body);
            rows += "    {" + cpp_string(key) + ", entry_" + std::to_string(it - t.makers.begin()) + "},\n";
        }
    }
    if (rows.empty()) return "constexpr std::span<const Row> " + name + "{};\n";
    return "constexpr Row " + name + "[] = {\n" + rows + "};\n";
}

std::string scope_values(const std::vector<tessellane::config::ScopeValue>& values) {
    std::string out = "{";
    for (const auto& v : values) out += cpp_json(v) + ", ";
    return out + "}";
}

std::string grants_source(const std::string& text) {
    using namespace tessellane::config;
    auto list = parse_grant_list(text);
    if (!list) throw Failure("grants.json: " + list.error().display());
    auto grants = resolve_grants(build_manifests(), *list);
    if (!grants) throw Failure("grants.json: " + grants.error().display());
    if (!grants->command_scope.empty()) throw Failure("grants.json: command scopes are not carried");
    EntryTables t;
    const std::string allowed = row_list(t, "allowed_rows", grants->allowed_commands);
    const std::string denied = row_list(t, "denied_rows", grants->denied_commands);
    std::string out =
        "// Resolved from config/grants.json by tools/config_gen.cpp. Do not edit.\n"
        "#include <span>\n#include <string_view>\n\n#include \"config/permissions.hpp\"\n\n"
        "namespace tessellane::config {\nnamespace {\n\n";
    for (std::size_t i = 0; i < t.makers.size(); ++i) {
        out += "GrantEntry entry_" + std::to_string(i) + "() {\n" + t.makers[i] + "}\n\n";
    }
    out += "struct Row {\n    std::string_view key;\n    GrantEntry (*make)();\n};\n\n" + allowed + "\n" + denied +
           "\n}  // namespace\n\nResolvedGrants resolved_grants() {\n    ResolvedGrants g;\n"
           "    for (const Row& r : allowed_rows) g.allowed_commands[std::string(r.key)].push_back(r.make());\n"
           "    for (const Row& r : denied_rows) g.denied_commands[std::string(r.key)].push_back(r.make());\n";
    for (const auto& [module, scope] : grants->global_scope) {
        out += "    g.global_scope[" + cpp_string(module) + "] = ScopeEntry{" + scope_values(scope.allow) + ", " +
               scope_values(scope.deny) + "};\n";
    }
    out += std::string("    g.has_app_manifest = ") + (grants->has_app_manifest ? "true" : "false") + ";\n";
    return out + "    return g;\n}\n\n}  // namespace tessellane::config\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: config_gen <config-dir> <out-settings.cpp> <out-grants.cpp>\n";
        return 2;
    }
    try {
        const std::string dir = argv[1];
        write_text(argv[2], settings_source(read_text(dir + "/tessellane.json")));
        write_text(argv[3], grants_source(read_text(dir + "/grants.json")));
    } catch (const std::exception& e) {
        std::cerr << "config_gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
