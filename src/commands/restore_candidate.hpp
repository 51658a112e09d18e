#pragma once

#include <string>

#include "db/sqlite.hpp"
#include "error/error.hpp"

namespace tessellane::commands {

// The chosen backup on a read-only connection of its own that leaves every file beside it as it
// was, once it passed the checks a restore makes before anything is replaced; otherwise the
// refusal the page is shown.
Result<db::Connection> accept_restore_candidate(const std::string& src);

// What a restore asks of the file it restored, once opened and migrated, and its refusal.
Status check_restored_schema(sqlite3* restored);

}  // namespace tessellane::commands
