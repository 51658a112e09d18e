#pragma once

#include <filesystem>
#include <string>

#include "db/sqlite.hpp"

namespace tessellane::commands {

// The name with its counter: `name` itself for 1, then "-2", "-3", … before its ".db".
std::string numbered_name(const std::string& name, unsigned number);

// Writes a synced copy of what `live` reads into `folder` under `name`, or under the first
// numbered form of it that no entry holds yet, and gives the path used. The copy is written
// under a temporary name and put under its name only when complete, never over an entry, so two
// copies within one second never meet and no copy is ever seen torn; a copy that fails is
// removed again.
Result<std::filesystem::path> write_safety_copy(sqlite3* live, const std::filesystem::path& folder,
                                                const std::string& name);

}  // namespace tessellane::commands
