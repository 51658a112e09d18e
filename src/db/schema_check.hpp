#pragma once

#include <cstdint>

#include "db/sqlite.hpp"

namespace tessellane::db {

// The stored schema version (PRAGMA user_version).
Result<std::int64_t> stored_version(sqlite3* c);

// Whether the version is one this program cannot read: above its own, or negative.
bool newer_than_ours(std::int64_t version);

// Nothing when every table and column that the migrations create is present; otherwise a
// Database error naming the first one missing. Extra tables and columns are no fault.
Status check_schema(sqlite3* c);

}  // namespace tessellane::db
