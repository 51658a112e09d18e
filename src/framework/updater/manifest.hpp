#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "error/error.hpp"
#include "framework/updater/semver.hpp"
#include "framework/updater/target.hpp"

namespace tessellane::updater {

struct PlatformRelease {
    std::string url;
    // Base64 text of the minisign signature file of the download.
    std::string signature;
};

// The release manifest ("latest.json") at the updater endpoint.
struct ReleaseManifest {
    Version version;
    std::string notes;
    // RFC 3339 text, as the manifest gave it.
    std::optional<std::string> pub_date;
    // Keyed "linux-x86_64", "linux-x86_64-deb", ...
    std::map<std::string, PlatformRelease> platforms;
};

Result<ReleaseManifest> parse_manifest(std::string_view json_text);

// What a check offers the page when the release is newer than the running program.
struct AvailableUpdate {
    Version version;
    std::string notes;
    std::optional<std::string> pub_date;
    std::string platform_key;
    PlatformRelease download;
};

// nullopt when the manifest's version is not greater than current (an older release is never
// offered); an error when it is greater but offers nothing for this kind of installation.
Result<std::optional<AvailableUpdate>> find_update(const ReleaseManifest& manifest, const Version& current,
                                                   BundleKind kind, std::string_view arch);

}  // namespace tessellane::updater
