#pragma once

#include <cstdint>

#include "db/sqlite.hpp"

namespace tessellane::db {

// The stored schema version (PRAGMA user_version).
Result<std::int64_t> stored_version(sqlite3* c);

// Whether the version is one this program cannot read: above its own, or negative.
bool newer_than_ours(std::int64_t version);

// Nothing when the schema is the one the migrations build up to `version`: the same tables,
// columns with their types, NOT NULL, defaults and keys, foreign keys, indexes and statements,
// and nothing besides (no other table, column, index, view or trigger). Otherwise a Database
// condition that names the first difference.
Status check_schema(sqlite3* c, std::uint64_t version);
// The same for this program's own version.
Status check_schema(sqlite3* c);

}  // namespace tessellane::db
