#pragma once

#include <functional>
#include <optional>

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "error/error.hpp"
#include "framework/updater/manifest.hpp"
#include "framework/updater/semver.hpp"
#include "framework/updater/settings.hpp"
#include "framework/updater/target.hpp"

namespace tessellane::updater {

// A release manifest larger than this is refused unread.
inline constexpr std::size_t max_manifest_bytes = 1024 * 1024;

using CheckDone = std::function<void(Result<std::optional<AvailableUpdate>>)>;

// Refuses the endpoints as check_endpoints does, then asks them in turn for the release manifest;
// the first that answers with a valid manifest decides (find_update for target and build_arch()).
// When none does, the last failure is reported. done runs once, from the caller's main loop.
void check_for_update_async(SoupSession* session, const UpdaterSettings& settings, const Version& current,
                            const InstallTarget& target, GCancellable* cancellable, CheckDone done);

}  // namespace tessellane::updater
