#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.hpp"

namespace tessellane::updater {

// The "updater" entry of the plug-in settings map.
struct UpdaterSettings {
    std::vector<std::string> endpoints;
    // Base64 text of a minisign public-key file.
    std::string pubkey;
};

// Reads the entry's "endpoints" (array of texts) and "pubkey" (text); the endpoints are checked by
// check_endpoints when a check runs, not here.
Result<UpdaterSettings> parse_updater_settings(const nlohmann::json& entry);

// Refuses an empty list and every endpoint whose scheme is not https.
Status check_endpoints(const std::vector<std::string>& endpoints);

}  // namespace tessellane::updater
