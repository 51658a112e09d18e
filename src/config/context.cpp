/*
 * Builds the start-up Context from build-time data: the config, the package info, a permission
 * authority over the manifests and resolved grants, and the default icon. The given asset table is
 * copied into an EmbeddedAssets provider.
 */
#include "config/context.hpp"

namespace tessellane::config {

Context build_context(AssetTable assets) {
    Config config = app_config();
    PackageInfo package = package_info();
    ManifestTable manifests = build_manifests();
    ResolvedGrants grants = resolved_grants();
    PermissionAuthority authority(std::move(manifests), std::move(grants));
    // Read here because the config is moved into the Context first in the initializer below.
    const IsolationPattern pattern = config.app.security.pattern;
    return Context{
        .config = std::move(config),
        .assets = std::make_unique<const EmbeddedAssets>(assets),
        .default_window_icon = default_window_icon(),
        .app_icon = std::nullopt,
        .package_info = std::move(package),
        .pattern = pattern,
        .authority = std::move(authority),
        .plugin_global_scripts = {},
    };
}

}  // namespace tessellane::config
