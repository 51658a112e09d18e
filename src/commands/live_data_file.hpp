#pragma once

#include <filesystem>

#include "db/db.hpp"

namespace tessellane::commands {

// The file behind Db's connection as SQLite opened it; empty for an in-memory database.
// Takes the lock for the look-up only.
std::filesystem::path live_data_file(db::Db& db);

}  // namespace tessellane::commands
