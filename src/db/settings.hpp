/*
 * Declares lookup and upsert of one settings value by key, each on a connection the caller
 * supplies.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"

namespace tessellane::db::settings {

Result<std::optional<std::string>> get(sqlite3* connection, std::string_view key);
Status set(sqlite3* connection, std::string_view key, std::string_view value);

}  // namespace tessellane::db::settings
