/*
 * Reads, stores and clears settings; each call takes the database lock and works on the guard's
 * connection.
 */
#include "commands/settings.hpp"

#include "commands/text_check.hpp"
#include "db/settings.hpp"

namespace tessellane::commands {

Result<std::optional<std::string>> get_setting(db::Db& db, const std::string& key) {
    auto guard = db.lock();
    return db::settings::get(guard.connection(), key);
}

Status set_setting(db::Db& db, const std::string& key, const std::string& value_json) {
    auto guard = db.lock();
    // Both texts are checked before the write, so text that is not valid UTF-8 is refused before
    // anything is stored.
    TESSELLANE_CHECK(require_utf8("key", key));
    TESSELLANE_CHECK(require_utf8("valueJson", value_json));
    return db::settings::set(guard.connection(), key, value_json);
}

Status reset_settings(db::Db& db) {
    auto guard = db.lock();
    return db::exec(guard.connection(), "DELETE FROM settings");
}

}  // namespace tessellane::commands
