/*
 * Declares the protocol commands and BuiltinDefinition, the fixed triple of name, test type and
 * parameters JSON that seed_builtin_protocols takes; Protocol and ProtocolInput come from
 * db::protocols.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "db/protocols.hpp"

namespace tessellane::commands {

using db::protocols::Protocol;
using db::protocols::ProtocolInput;

// name, test type, parameters JSON text
using BuiltinDefinition = std::array<std::string, 3>;

Result<Protocol> get_protocol(db::Db& db, const std::string& id);
Result<std::vector<Protocol>> list_protocols(db::Db& db);
Result<Protocol> save_protocol(db::Db& db, const std::optional<std::string>& id, const ProtocolInput& input);
Status archive_protocol(db::Db& db, const std::string& id);
Status seed_builtin_protocols(db::Db& db, const std::vector<BuiltinDefinition>& defs);

}  // namespace tessellane::commands
