#pragma once

// How a request of the web view is answered from the asset provider; no toolkit types.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/context.hpp"

namespace tessellane::framework {

struct AssetResponse {
    std::string path;  // the stored path that was served
    std::vector<std::uint8_t> body;
    std::string content_type;
    std::optional<std::string> csp;  // for HTML pages under a policy
};

// Percent-decodes a request path (invalid UTF-8 replaced) and gives its table key.
std::string asset_key_for_request(std::string_view request_path);

// The path, then path + ".html", path + "/index.html", then "/index.html"; none when all miss.
std::optional<AssetResponse> serve_asset(const AssetProvider& assets, const AppConfig& config,
                                         std::string_view request_path);

// Adds the hash sources to script-src / style-src where the configuration allows it.
std::string complete_csp(std::string_view policy, const std::vector<HashSource>& hashes, bool modify_script_src,
                         bool modify_style_src);

std::string content_type_for(std::string_view path);

}  // namespace tessellane::framework
