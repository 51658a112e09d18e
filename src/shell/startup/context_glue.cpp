/*
 * Turns the embedded configuration into the framework's Context and supplies the command and
 * file-save hooks. build_framework_context builds one const config::Context. A shared_ptr to it is
 * captured by the asset, permission and scope callbacks, so it lives as long as any of them.
 * command_table wraps each call in an Injected context that reads the Db from the framework's
 * state registry. file_saves opens a streamed file through begin_file_save and turns the file's
 * append and commit Statuses into the page's rejection JSON.
 */
#include "shell/startup/context_glue.hpp"

#include <string_view>

#include "shell/startup/framework_app_handle.hpp"

#include "config/asset_request.hpp"
#include "config/context.hpp"
#include "config/init_script.hpp"
#include "db/db.hpp"
#include "commands/streamed_save.hpp"
#include "shell/dispatch.hpp"
#include "shell/json_out.hpp"

namespace tessellane::shell {

struct StartupInput {
    config::AssetTable assets;
};

// Captures only the embedded asset table; the configuration is built from it later, in
// build_framework_context.
std::shared_ptr<StartupInput> build_startup_input() {
    return std::make_shared<StartupInput>(StartupInput{config::embedded_assets()});
}

namespace {

// A field-by-field copy: a new WindowConfig field reaches the framework only if a line is added
// here.
framework::WindowSettings window_settings(const config::WindowConfig& w) {
    framework::WindowSettings s;
    s.label = w.label;
    s.create = w.create;
    s.url = w.url;
    s.title = w.title;
    s.width = w.width;
    s.height = w.height;
    s.min_width = w.min_width;
    s.min_height = w.min_height;
    s.max_width = w.max_width;
    s.max_height = w.max_height;
    s.x = w.x;
    s.y = w.y;
    s.center = w.center;
    s.decorations = w.decorations;
    s.resizable = w.resizable;
    s.maximizable = w.maximizable;
    s.minimizable = w.minimizable;
    s.closable = w.closable;
    s.fullscreen = w.fullscreen;
    s.maximized = w.maximized;
    s.focus = w.focus;
    s.visible = w.visible;
    s.always_on_top = w.always_on_top;
    s.skip_taskbar = w.skip_taskbar;
    s.zoom_hotkeys_enabled = w.zoom_hotkeys_enabled;
    return s;
}

}  // namespace

framework::Context build_framework_context(std::shared_ptr<StartupInput> input) {
    // The context is built once and made const; each lambda below copies this pointer rather than
    // the context.
    auto built = std::make_shared<const config::Context>(config::build_context(input->assets));
    const config::Config& cfg = built->config;
    framework::Context out;
    out.config.identifier = cfg.identifier;
    out.config.product_name = cfg.product_name;
    out.config.version = cfg.version;
    for (const config::WindowConfig& w : cfg.app.windows) out.config.windows.push_back(window_settings(w));
    out.config.init_script = std::string(config::page_init_script());
    for (const auto& [name, settings] : cfg.plugins) out.config.plugin_settings[name] = settings;
    // A path that serve_asset refuses gets nullopt. Otherwise the key and CSP are moved out, and
    // the bytes are copied into a vector the ServedFile owns.
    out.asset_rules = [built](std::string_view request_path) -> std::optional<framework::ServedFile> {
        auto served = config::serve_asset(*built->assets, request_path, built->config.app.security);
        if (!served) return std::nullopt;
        return framework::ServedFile{std::move(served->key),
                                     std::vector<std::uint8_t>(served->bytes.begin(), served->bytes.end()),
                                     std::move(served->csp)};
    };
    // nullopt means the call is allowed; otherwise the denial's display text is returned. Local
    // calls are judged as coming from the assets, and others by their URL.
    out.permissions = [built](std::string_view key, const framework::CallOrigin& origin) -> std::optional<std::string> {
        auto from = origin.local ? config::Origin::from_assets() : config::Origin::remote(origin.url);
        auto granted = built->authority.authorize(key, origin.window_label, from, origin.webview_label);
        if (granted) return std::nullopt;
        return granted.error().display();
    };
    // A module with no global scope entry gets an empty Scope, with no allow or deny entries.
    out.scopes = [built](std::string_view module) {
        framework::Scope scope;
        if (const config::ScopeEntry* entry = built->authority.global_scope(module)) {
            scope.allow = entry->allow;
            scope.deny = entry->deny;
        }
        return scope;
    };
    if (built->default_window_icon) {
        const config::Icon& icon = *built->default_window_icon;
        // The icon's width and height are cast to int for the framework; the RGBA bytes are
        // copied.
        out.icon = framework::Icon{static_cast<int>(icon.width), static_cast<int>(icon.height), icon.rgba};
    }
    return out;
}

namespace {

class Injected final : public DispatchContext {
public:
    explicit Injected(framework::AppHandle& app) : app_(app), handle_(app) {}
    // The Db is looked up again on every call, so one registered after start-up is seen. Until
    // then this is null, which Arguments::db refuses.
    db::Db* db() const override { return app_.state().get<db::Db>().get(); }
    const commands::AppHandle& app() const override { return handle_; }

private:
    framework::AppHandle& app_;
    FrameworkAppHandle handle_;
};

}  // namespace

framework::CommandHandler command_table() {
    // The Injected context is a temporary that lives only for this dispatch_command call.
    return [](framework::AppHandle& app, framework::Call& call) { return dispatch_command(call, Injected(app)); };
}

namespace {

class StreamedTarget final : public framework::SaveTarget {
public:
    explicit StreamedTarget(files::StreamedFile file) : file_(std::move(file)) {}
    std::expected<void, nlohmann::json> append(std::span<const std::uint8_t> bytes) override {
        // A failed append becomes the same one-string rejection a refused command gets.
        return refused_as_page_reads(file_.append(bytes));
    }
    // finish commits the streamed file; a commit failure is reported as a rejection like an append
    // failure.
    std::expected<void, nlohmann::json> finish() override { return refused_as_page_reads(file_.commit()); }

private:
    static std::expected<void, nlohmann::json> refused_as_page_reads(const Status& status) {
        if (!status) return std::unexpected(rejection(status.error()));
        return {};
    }
    files::StreamedFile file_;
};

}  // namespace

framework::SaveOpener file_saves() {
    return [](framework::AppHandle& app, const std::string& path) -> framework::SaveTargetResult {
        // A path that begin_file_save refuses is answered with its rejection before any target
        // exists.
        auto file = commands::begin_file_save(FrameworkAppHandle(app), path);
        if (!file) return std::unexpected(rejection(file.error()));
        return std::make_unique<StreamedTarget>(std::move(*file));
    };
}

}  // namespace tessellane::shell
