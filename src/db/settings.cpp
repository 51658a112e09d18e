/*
 * Reads and writes single values of the settings table, which holds one JSON text per key. get
 * reports an absent key as an empty optional, not as an error.
 */
#include "db/settings.hpp"

namespace tessellane::db::settings {

Result<std::optional<std::string>> get(sqlite3* connection, std::string_view key) {
    TESSELLANE_TRY(auto stmt, Statement::prepare(connection, "SELECT value_json FROM settings WHERE key = ?1"));
    TESSELLANE_CHECK(stmt.bind_text(1, key));
    TESSELLANE_TRY(bool has_row, stmt.step());
    if (!has_row) {
        return std::optional<std::string>();
    }
    // Fails if value_json is NULL or not TEXT, because Row::text accepts TEXT only.
    TESSELLANE_TRY(std::string value, Row(stmt.get()).text("value_json"));
    return std::optional<std::string>(std::move(value));
}

Status set(sqlite3* connection, std::string_view key, std::string_view value) {
    // An upsert: a new key inserts a row, and an existing key has only its value_json replaced.
    TESSELLANE_TRY(auto stmt,
                   Statement::prepare(connection,
                                      "INSERT INTO settings (key, value_json) VALUES (?1, ?2)\n"
                                      "         ON CONFLICT(key) DO UPDATE SET value_json = excluded.value_json"));
    TESSELLANE_CHECK(stmt.bind_text(1, key));
    TESSELLANE_CHECK(stmt.bind_text(2, value));
    return stmt.run();
}

}  // namespace tessellane::db::settings
