#pragma once

#include <filesystem>
#include <string>

#include "db/sqlite.hpp"

namespace tessellane::commands {

// The name with its counter: `name` itself for 1, then "-2", "-3", … before its ".db".
std::string numbered_name(const std::string& name, unsigned number);

// Writes a synced copy of what `live` reads into `folder` under `name`, or under the first
// numbered form of it that no entry holds yet, and gives the path used. The name is claimed by
// creating the file exclusively, so two copies within one second never meet; a copy that fails
// is removed again, empty or partial.
Result<std::filesystem::path> write_safety_copy(sqlite3* live, const std::filesystem::path& folder,
                                                const std::string& name);

}  // namespace tessellane::commands
