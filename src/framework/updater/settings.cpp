/*
 * Reads the "updater" settings entry into UpdaterSettings and separately vets the endpoint list
 * before a check uses it.
 */
#include "framework/updater/settings.hpp"

#include <glib.h>

namespace tessellane::updater {

Result<UpdaterSettings> parse_updater_settings(const nlohmann::json& entry) {
    if (!entry.is_object()) {
        return fail(Error::invalid("the updater settings are not a JSON object"));
    }
    UpdaterSettings settings;
    // A missing "endpoints" leaves the list empty, which check_endpoints refuses later rather than
    // parsing now.
    if (auto it = entry.find("endpoints"); it != entry.end()) {
        if (!it->is_array()) {
            return fail(Error::invalid("the updater setting \"endpoints\" is not an array"));
        }
        // A single non-text entry refuses the whole entry rather than being skipped.
        for (const auto& endpoint : *it) {
            if (!endpoint.is_string()) {
                return fail(Error::invalid("the updater setting \"endpoints\" holds a value that is not a text"));
            }
            settings.endpoints.push_back(endpoint.get<std::string>());
        }
    }
    auto key = entry.find("pubkey");
    if (key == entry.end() || !key->is_string()) {
        return fail(Error::invalid("the updater setting \"pubkey\" is missing or not a text"));
    }
    settings.pubkey = key->get<std::string>();
    return settings;
}

Status check_endpoints(const std::vector<std::string>& endpoints) {
    if (endpoints.empty()) {
        return fail(Error::invalid("Updater does not have any endpoints set."));
    }
    for (const auto& endpoint : endpoints) {
        // Peeking at the scheme alone leaves the "{{...}}" placeholders, which are not URI characters, alone.
        const char* scheme = g_uri_peek_scheme(endpoint.c_str());
        if (scheme == nullptr || std::string_view(scheme) != "https") {
            return fail(Error::invalid("The configured updater endpoint must use a secure protocol like `https`."));
        }
    }
    return {};
}

}  // namespace tessellane::updater
