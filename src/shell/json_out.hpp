#pragma once

// The JSON text the page receives for a command's value, and the value of a rejection.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/record_text.hpp"
#include "error/error.hpp"

namespace tessellane::shell {

// What a command that returns nothing answers.
inline constexpr std::string_view null_json = "null";

// A text as a JSON string, never parsed.
std::string page_json(const std::string& text);
// A record or a list of them as db/record_text.hpp writes it.
template <class Value>
std::string page_json(const Value& value) {
    return db::json_text(value);
}
// An absent value as null.
template <class Value>
std::string page_json(const std::optional<Value>& value) {
    return value ? page_json(*value) : std::string(null_json);
}

// A refusal as the page receives it: one JSON string (invalid UTF-8 replaced, so that writing
// it cannot fail).
nlohmann::json rejection(std::string_view text);
// A failed command's Error: its display text as one JSON string, never an object.
nlohmann::json rejection(const Error& error);

}  // namespace tessellane::shell
