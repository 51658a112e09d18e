#pragma once

#include <string>

#include "db/sqlite.hpp"
#include "error/error.hpp"

namespace tessellane::commands {

inline constexpr const char* not_a_backup = "that file is not a Tessellane backup";

// The chosen backup on a read-only connection of its own that leaves every file beside it as it
// was, once it passed every check a restore makes before anything is replaced: a regular file
// SQLite can read, with a patients table, of this version or an older one, whose schema is the
// one the migrations build at its version, and whose contents pass SQLite's integrity and
// foreign-key checks. Otherwise the refusal the page is shown. The preview and the restore both
// take their verdict from here.
Result<db::Connection> accept_restore_candidate(const std::string& src);

// The refusal of a file whose schema check failed with `e`.
Error schema_refusal(const Error& e);

}  // namespace tessellane::commands
