/*
 * Tests for the application context handed to the desktop framework: identity strings, the single
 * main window, the embedded assets, the icon, package version, the updater and bundle settings,
 * and the permission authority. `build_context` takes the embedded asset table and bundles it with
 * the configuration, so its asset count must match a direct `embedded_assets()` call. Its
 * permission counts (121 commands, 16 manifests) are the same figures the grant and manifest tests
 * check in detail. The last test ties `parse_semver` to the updater's version rules.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "config/context.hpp"
#include "crypto_check.hpp"

namespace tessellane::config {
namespace {

TEST(Context, HoldsWhatTheFrameworkNeeds) {
    const Context c = build_context(embedded_assets());
    EXPECT_EQ(c.config.identifier, "com.tessellane.app");
    EXPECT_EQ(c.config.product_name, "tessellane");
    EXPECT_EQ(c.config.main_binary_name, "tessellane");
    EXPECT_EQ(c.config.version, "0.1.0");
    EXPECT_FALSE(c.config.schema);
    ASSERT_EQ(c.config.app.windows.size(), 1u);
    ASSERT_TRUE(c.assets);
    // The context holds the same set of assets as the table it was built from, compared here by
    // entry count.
    EXPECT_EQ(c.assets->iter().size(), embedded_assets().iter().size());
    EXPECT_TRUE(c.assets->get("/index.html"));
    ASSERT_TRUE(c.default_window_icon);
    // Equal data pointers show that the context and a fresh call share one pixel buffer rather
    // than each holding its own copy.
    EXPECT_EQ(c.default_window_icon->rgba.data(), default_window_icon().rgba.data());
    EXPECT_FALSE(c.app_icon);
    EXPECT_TRUE(c.plugin_global_scripts.empty());
    EXPECT_EQ(c.package_info.name, "tessellane");
    EXPECT_EQ(c.package_info.version, (SemVer{0, 1, 0, "", ""}));
    EXPECT_EQ(c.package_info.version.text(), "0.1.0");
    EXPECT_EQ(c.package_info.crate_name, "tessellane");
    // 121 is the number of allowed command keys in the resolved grants, and 16 the number of
    // manifests in `build_manifests()`.
    EXPECT_EQ(c.authority.allowed_commands().size(), 121u);
    EXPECT_EQ(c.authority.manifests().size(), 16u);
    EXPECT_FALSE(c.config.app.enable_gtk_app_id);
    EXPECT_FALSE(c.config.app.with_global_script_interface);
    EXPECT_FALSE(c.config.app.macos_private_api);
    EXPECT_FALSE(c.config.app.tray_icon);
}

TEST(Context, MainWindow) {
    const WindowConfig w = main_window();
    const WindowConfig defaults;
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create);
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Tessellane");
    EXPECT_EQ(w.width, 1280.0);
    EXPECT_EQ(w.height, 800.0);
    EXPECT_EQ(w.min_width, 1024.0);
    EXPECT_EQ(w.min_height, 700.0);
    EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
    EXPECT_TRUE(w.center);
    EXPECT_FALSE(w.decorations);
    EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
    EXPECT_TRUE(w.focus && w.focusable && w.visible && w.shadow && w.drag_drop_enabled);
    EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top || w.always_on_bottom);
    EXPECT_FALSE(w.visible_on_all_workspaces || w.skip_taskbar || w.content_protected || w.zoom_hotkeys_enabled);
    EXPECT_FALSE(w.incognito || w.javascript_disabled);
    EXPECT_TRUE(w.allow_link_preview && w.general_autofill_enabled);
    EXPECT_FALSE(w.theme || w.user_agent || w.devtools || w.background_color || w.parent || w.window_effects);
    // Only the title, the sizes, centring and decorations differ from the framework's defaults.
    EXPECT_EQ(defaults.label, w.label);
    EXPECT_EQ(defaults.url, w.url);
    EXPECT_NE(defaults.title, w.title);
    EXPECT_TRUE(defaults.decorations);
}

TEST(Context, UpdaterSettings) {
    const auto plugins = plugin_settings();
    ASSERT_EQ(plugins.size(), 1u);
    const auto& updater = plugins.at("updater");
    ASSERT_TRUE(updater.is_object());
    ASSERT_EQ(updater.size(), 2u);
    ASSERT_EQ(updater.at("endpoints").size(), 1u);
    const std::string endpoint = updater.at("endpoints")[0];
    // The endpoint is checked by shape only: fixed length, HTTPS, the release download path at the
    // end, no query string and no unfilled template braces.
    EXPECT_EQ(endpoint.size(), 72u);
    EXPECT_TRUE(endpoint.starts_with("https://"));
    EXPECT_TRUE(endpoint.ends_with("/tessellane/releases/latest/download/latest.json"));
    EXPECT_EQ(endpoint.find('?'), std::string::npos);
    EXPECT_EQ(endpoint.find("{{"), std::string::npos);

    const std::string pubkey = updater.at("pubkey");
    EXPECT_EQ(pubkey.size(), 152u);
    // The setting is base64 of a whole minisign public-key file: a comment line, a newline, the
    // base64 key line, and a final newline.
    const std::string file = check::unbase64(pubkey);
    ASSERT_EQ(file.size(), 113u);
    EXPECT_TRUE(file.starts_with("untrusted comment: minisign public key "));
    const auto newline = file.find('\n');
    ASSERT_NE(newline, std::string::npos);
    // Offset 39 is the length of the fixed prefix checked above, so the rest of the first line is
    // the key id as 16 hex digits.
    const std::string key_id = file.substr(39, newline - 39);
    EXPECT_EQ(key_id.size(), 16u);
    // The key line: "Ed" then the same key id (little-endian) and the 32-byte key.
    const std::string key = check::unbase64(file.substr(newline + 1, file.size() - newline - 2));
    // 42 bytes: 2 for the algorithm tag, 8 for the key id and 32 for the key.
    ASSERT_EQ(key.size(), 42u);
    EXPECT_EQ(key.substr(0, 2), "Ed");
    char id_hex[17];
    // `key[9 - i]` walks id bytes 9 down to 2, reversing the little-endian id into the order the
    // comment line prints, e.g. i = 0 gives the first two hex digits from byte 9.
    for (int i = 0; i < 8; ++i) std::snprintf(id_hex + 2 * i, 3, "%02X", static_cast<unsigned char>(key[9 - i]));
    EXPECT_EQ(std::string(id_hex, 16), key_id);
}

TEST(Context, BundleSettings) {
    const auto b = bundle_config();
    EXPECT_EQ(b.icon, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                                "icons/icon.icns", "icons/icon.ico", "icons/icon.png"}));
    EXPECT_FALSE(b.publisher || b.homepage || b.copyright || b.category || b.short_description || b.resources);
    for (const auto& icon : b.icon) {
        // Icon paths are relative to the config directory, and each one must exist there as a
        // regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(TESSELLANE_SOURCE_DIR) / "config" / icon))
            << icon;
    }
}

TEST(Context, SemanticVersions) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The updater's reader: a version the build accepts must be one the updater can compare.
    const Case cases[] = {{"0.1.0", true},       {"1.2.3-rc.1+build.5", true},
                          {"1.0.0-0a.1", true},  {"1.0.0+007", true},
                          {"1.2", false},        {"01.2.3", false},
                          {"1.2.3.4", false},    {"1.2.3-", false},
                          {"v1.2.3", false},     {"", false},
                          {"1.0.0-01", false},   {"1.0.0-alpha.01", false},
                          {"1.0.0-a..b", false}, {"1.0.0+", false},
                          {"1.0.0-a_b", false}};
    for (const auto& c : cases) {
        const auto v = parse_semver(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text;
        if (v) {
            // A version that parses must print back exactly as written, so nothing is normalised
            // away.
            EXPECT_EQ(v->text(), c.text);
        }
    }
}

}  // namespace
}  // namespace tessellane::config
