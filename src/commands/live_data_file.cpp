/*
 * Asks SQLite for the main database's file name while holding Db's lock; a null name becomes an
 * empty path.
 */
#include "commands/live_data_file.hpp"

namespace tessellane::commands {

std::filesystem::path live_data_file(db::Db& db) {
    auto guard = db.lock();
    const char* name = sqlite3_db_filename(guard.connection(), "main");
    if (name == nullptr) {
        return {};
    }
    return std::filesystem::path(name);
}

}  // namespace tessellane::commands
