#include "shell/startup/context_glue.hpp"

#include <string_view>

#include "shell/startup/framework_app_handle.hpp"

#include "config/asset_request.hpp"
#include "config/context.hpp"
#include "db/db.hpp"
#include "shell/dispatch.hpp"

namespace tessellane::shell {

struct StartupInput {
    config::AssetTable assets;
};

std::shared_ptr<StartupInput> build_startup_input() {
    return std::make_shared<StartupInput>(StartupInput{config::embedded_assets()});
}

namespace {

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

class Assets final : public framework::AssetProvider {
public:
    explicit Assets(std::shared_ptr<const config::Context> context) : context_(std::move(context)) {}
    std::optional<std::vector<std::uint8_t>> get(std::string_view path) const override {
        auto bytes = context_->assets->get(path);
        if (!bytes) return std::nullopt;
        return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
    }
    std::vector<framework::HashSource> csp_hashes(std::string_view path) const override {
        std::vector<framework::HashSource> out;
        for (const config::HashSource& hash : context_->assets->csp_hashes(path)) {
            out.push_back({hash.kind == config::HashKind::Script ? framework::HashSource::Kind::Script
                                                                 : framework::HashSource::Kind::Style,
                           std::string(hash.source)});
        }
        return out;
    }

private:
    std::shared_ptr<const config::Context> context_;
};

}  // namespace

framework::Context build_framework_context(std::shared_ptr<StartupInput> input) {
    auto built = std::make_shared<const config::Context>(config::build_context(input->assets));
    const config::Config& cfg = built->config;
    framework::Context out;
    out.config.identifier = cfg.identifier;
    out.config.product_name = cfg.product_name;
    out.config.version = cfg.version;
    for (const config::WindowConfig& w : cfg.app.windows) out.config.windows.push_back(window_settings(w));
    out.config.csp = cfg.app.security.csp;
    out.config.modify_script_src = cfg.app.security.csp_modification_lock.allows("script-src");
    out.config.modify_style_src = cfg.app.security.csp_modification_lock.allows("style-src");
    for (const auto& [name, settings] : cfg.plugins) out.config.plugin_settings[name] = settings;
    out.assets = std::make_shared<Assets>(built);
    out.asset_rules = [built](std::string_view request_path) -> std::optional<framework::ServedFile> {
        auto served = config::serve_asset(*built->assets, request_path, built->config.app.security);
        if (!served) return std::nullopt;
        return framework::ServedFile{std::move(served->key),
                                     std::vector<std::uint8_t>(served->bytes.begin(), served->bytes.end()),
                                     std::move(served->csp)};
    };
    out.permissions = [built](std::string_view key, const framework::CallOrigin& origin) -> std::optional<std::string> {
        auto from = origin.local ? config::Origin::from_assets() : config::Origin::remote(origin.url);
        auto granted = built->authority.authorize(key, origin.window_label, from, origin.webview_label);
        if (granted) return std::nullopt;
        return granted.error();
    };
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
        out.icon = framework::Icon{static_cast<int>(icon.width), static_cast<int>(icon.height), icon.rgba};
    }
    return out;
}

namespace {

class Injected final : public DispatchContext {
public:
    explicit Injected(framework::AppHandle& app) : app_(app), handle_(app) {}
    db::Db* db() const override { return app_.state().get<db::Db>().get(); }
    const commands::AppHandle& app() const override { return handle_; }

private:
    framework::AppHandle& app_;
    FrameworkAppHandle handle_;
};

}  // namespace

framework::CommandHandler command_table() {
    return [](framework::AppHandle& app, framework::Call& call) { return dispatch_command(call, Injected(app)); };
}


}  // namespace tessellane::shell
