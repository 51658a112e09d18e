#pragma once

#include <filesystem>

#include "db/sqlite.hpp"

namespace tessellane::db {

// Opens (creating folders and file as needed, private to the user) and migrates the data file.
Result<Connection> open_connection(const std::filesystem::path& path);

}  // namespace tessellane::db
