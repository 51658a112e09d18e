#pragma once

#include <optional>
#include <string>

#include "db/sqlite.hpp"

namespace tessellane::commands {

// The start time of a new session: the clock's text when it sorts above every stored
// started_at, else the stored maximum plus one millisecond in the maximum's own offset
// (or the clock's text when the maximum is no RFC 3339 date-time). Runs under the caller's lock.
Result<std::string> choose_start_time(sqlite3* connection, const std::string& now);

// The rule alone, for a maximum already read.
std::string next_start_time(const std::string& now, const std::optional<std::string>& stored_max);

}  // namespace tessellane::commands
