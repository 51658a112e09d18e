#pragma once

// The JSON text the page receives for a command's value, and the value of a rejection.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/patients.hpp"
#include "db/protocols.hpp"
#include "db/sessions.hpp"
#include "error/error.hpp"

namespace tessellane::shell {

// What a command that returns nothing answers.
inline constexpr std::string_view null_json = "null";

std::string page_json(const db::patients::Patient& patient);
std::string page_json(const db::protocols::Protocol& protocol);
std::string page_json(const db::sessions::Session& session);
// Flat: the session's fourteen keys, then "trials".
std::string page_json(const db::sessions::SessionWithTrials& session);
std::string page_json(const std::vector<db::patients::Patient>& patients);
std::string page_json(const std::vector<db::protocols::Protocol>& protocols);
std::string page_json(const std::vector<db::sessions::Session>& sessions);
std::string page_json(const std::optional<db::sessions::Session>& session);
// A text as a JSON string, never parsed.
std::string page_json(const std::string& text);
std::string page_json(const std::optional<std::string>& text);

// A refusal as the page receives it: one JSON string (invalid UTF-8 replaced, so that writing
// it cannot fail).
nlohmann::json rejection(std::string_view text);
// A failed command's Error: its display text as one JSON string, never an object.
nlohmann::json rejection(const Error& error);

}  // namespace tessellane::shell
