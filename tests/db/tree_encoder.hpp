#pragma once

// The former tree encoder of the records (build an ordered JSON tree, then dump it), kept as
// the reference that the text writer must match byte for byte.

#include <string>

#include <nlohmann/json.hpp>

#include "db/patients.hpp"
#include "db/protocols.hpp"
#include "db/sessions.hpp"
#include "db/trials.hpp"

namespace tessellane::db::reference {

using Json = nlohmann::ordered_json;

Json to_json(const patients::Patient& p);
Json to_json(const protocols::Protocol& p);
Json to_json(const sessions::Session& s);
Json to_json(const trials::Trial& t);
Json to_json(const sessions::SessionWithTrials& s);

// Compact text with the page's escapes; invalid UTF-8 replaced by U+FFFD.
std::string tree_text(const Json& value);

}  // namespace tessellane::db::reference
