/*
 * Declares the calls that read one setting by key, store one setting's JSON text, and remove every
 * setting.
 */
#pragma once

#include <optional>
#include <string>

#include "db/db.hpp"

namespace tessellane::commands {

Result<std::optional<std::string>> get_setting(db::Db& db, const std::string& key);
Status set_setting(db::Db& db, const std::string& key, const std::string& value_json);
Status reset_settings(db::Db& db);

}  // namespace tessellane::commands
