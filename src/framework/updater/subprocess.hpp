#pragma once

#include <string>
#include <vector>

#include <gio/gio.h>

namespace tessellane::updater {

// Starts command (looked up on PATH, no shell); null with *error set when it cannot start.
GSubprocess* start_subprocess(const std::vector<std::string>& command, GSubprocessFlags flags, GError** error);

}  // namespace tessellane::updater
