#pragma once

// The arguments of a posted call. A whole-study export posts its file as an array of byte
// numbers, which as JSON values would take 16 bytes each; here such an array, sent as the value
// of a top-level key, is held as binary, one byte per element. Everything else is as
// nlohmann::json::parse gives it, and the command table reads the binary as the integer array
// it was sent as.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessellane::framework {

// Nothing when the text is not exactly one JSON value.
std::optional<nlohmann::json> parse_call_arguments(std::string_view text);

}  // namespace tessellane::framework
