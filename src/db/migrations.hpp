#pragma once

#include <array>
#include <cstdint>

#include "error/error.hpp"
#include "db/sqlite.hpp"

namespace tessellane::db::migrations {

inline constexpr std::size_t current_version = 4;

// The migration texts, migration n at index n - 1.
const std::array<const char*, current_version>& all();

// Runs every migration above the stored user_version, each in a batch of its own.
Status migrate(sqlite3* connection);
// The same up to and including migration `up_to` only.
Status migrate(sqlite3* connection, std::uint64_t up_to);

}  // namespace tessellane::db::migrations
