#pragma once

// How a request of the web view for a page file is answered from the assets.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"
#include "config/asset_table.hpp"

namespace tessellane::config {

// Percent-decodes the request path (invalid UTF-8 replaced by U+FFFD), removes one leading
// "/"; an empty path becomes "index.html".
std::string decode_request_path(std::string_view raw_path);

// The keys tried in order for a decoded path: path, path + ".html", path + "/index.html",
// "/index.html"; each with one leading "/".
std::vector<std::string> asset_candidates(std::string_view decoded_path);

// Inserts the script hashes into "script-src" and the style hashes into "style-src" where the
// lock allows it. A missing directive is created from "default-src" so nothing is loosened.
std::string complete_policy(std::string_view policy, std::span<const HashSource> hashes,
                            const CspModificationLock& lock);

struct ServedAsset {
    std::string key;  // the table key that answered: "/index.html"
    std::vector<unsigned char> bytes;
    std::optional<std::string> csp;  // set for HTML pages when a policy is configured
};

// The whole rule: decode, try the candidates, complete the policy for HTML.
// nullopt when even "/index.html" is missing.
std::optional<ServedAsset> serve_asset(const AssetProvider& assets, std::string_view raw_path,
                                       const SecurityConfig& security);

}  // namespace tessellane::config
