/*
 * Turns the JSON release manifest into a ReleaseManifest and picks the download that fits this
 * build. parse_manifest checks the top level and hands each platforms entry to parse_platform,
 * which reads its texts through required_text. The first problem ends parsing with an
 * Error::invalid prefixed "the release manifest". find_update then offers an update only for a
 * strictly newer version.
 */
#include "framework/updater/manifest.hpp"

#include <glib.h>
#include <nlohmann/json.hpp>

#include "framework/gobject.hpp"

namespace tessellane::updater {

namespace {

using nlohmann::json;

Error malformed(const std::string& reason) { return Error::invalid("the release manifest " + reason); }

// owner is either empty or ends with a space, so a missing top-level key reads as "the release
// manifest has no "version"".
Result<std::string> required_text(const json& object, const char* key, const std::string& owner) {
    auto it = object.find(key);
    if (it == object.end()) {
        return fail(malformed(owner + "has no \"" + key + "\""));
    }
    if (!it->is_string()) {
        return fail(malformed(owner + "has a \"" + key + "\" that is not a text"));
    }
    return it->get<std::string>();
}

// Both url and signature must be present texts; the url must also pass GLib's parser, and the
// signature must be non-empty.
Result<PlatformRelease> parse_platform(const std::string& key, const json& entry) {
    std::string owner = "entry \"" + key + "\" ";
    if (!entry.is_object()) {
        return fail(malformed(owner + "is not an object"));
    }
    PlatformRelease release;
    TESSELLANE_TRY(release.url, required_text(entry, "url", owner));
    TESSELLANE_TRY(release.signature, required_text(entry, "signature", owner));
    const char* scheme = g_uri_peek_scheme(release.url.c_str());
    // Both http and https are accepted here. g_uri_peek_scheme gives the scheme in lower case, or
    // null when there is none.
    if (scheme == nullptr || (std::string_view(scheme) != "https" && std::string_view(scheme) != "http") ||
        !g_uri_is_valid(release.url.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        return fail(malformed(owner + "has a \"url\" that is not an http or https address"));
    }
    if (release.signature.empty()) {
        return fail(malformed(owner + "has an empty \"signature\""));
    }
    return release;
}

}  // namespace

Result<ReleaseManifest> parse_manifest(std::string_view json_text) {
    json root;
    try {
        root = json::parse(json_text);
    } catch (const json::parse_error& e) {
        std::string what = e.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        if (auto close = what.find("] "); what.starts_with("[") && close != std::string::npos) {
            what.erase(0, close + 2);
        }
        return fail(malformed("is not valid JSON: " + what));
    }
    if (!root.is_object()) {
        return fail(malformed("is not a JSON object"));
    }
    ReleaseManifest manifest;
    TESSELLANE_TRY(auto version_text, required_text(root, "version", ""));
    auto version = parse_version(version_text);
    if (!version) {
        return fail(malformed("has a bad \"version\": " + version.error().detail()));
    }
    manifest.version = std::move(*version);

    // A null notes or pub_date counts as absent, just like a missing key.
    if (auto it = root.find("notes"); it != root.end() && !it->is_null()) {
        if (!it->is_string()) {
            return fail(malformed("has \"notes\" that are not a text"));
        }
        manifest.notes = it->get<std::string>();
    }
    if (auto it = root.find("pub_date"); it != root.end() && !it->is_null()) {
        if (!it->is_string()) {
            return fail(malformed("has a \"pub_date\" that is not a text"));
        }
        std::string date = it->get<std::string>();
        framework::Owned<GDateTime, g_date_time_unref> parsed(g_date_time_new_from_iso8601(date.c_str(), nullptr));
        if (parsed == nullptr) {
            return fail(malformed("has a \"pub_date\" that is not an RFC 3339 date and time: \"" + date + "\""));
        }
        // The GLib parse only validates; the manifest keeps the original text.
        manifest.pub_date = std::move(date);
    }

    auto platforms = root.find("platforms");
    if (platforms == root.end()) {
        return fail(malformed("has no \"platforms\""));
    }
    if (!platforms->is_object()) {
        return fail(malformed("has \"platforms\" that are not an object"));
    }
    // One bad entry rejects the whole manifest, not only that platform.
    for (const auto& [key, entry] : platforms->items()) {
        TESSELLANE_TRY(auto release, parse_platform(key, entry));
        manifest.platforms.emplace(key, std::move(release));
    }
    return manifest;
}

Result<std::optional<AvailableUpdate>> find_update(const ReleaseManifest& manifest, const Version& current,
                                                   BundleKind kind, std::string_view arch) {
    // A version equal or lower by precedence is not an update, and not an error either.
    if (compare_precedence(manifest.version, current) <= 0) {
        return std::nullopt;
    }
    auto keys = platform_keys(kind, arch);
    // The keys are tried in the order platform_keys returns them; the first one present in the
    // manifest is used.
    for (const auto& key : keys) {
        if (auto it = manifest.platforms.find(key); it != manifest.platforms.end()) {
            return AvailableUpdate{manifest.version, manifest.notes, manifest.pub_date, key, it->second};
        }
    }
    return fail(
        Error::invalid("release " + to_string(manifest.version) + " offers no download for \"" + keys.front() + "\""));
}

}  // namespace tessellane::updater
