#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tessellane::commands {

// Success when the text is exactly one JSON value; else the reason, as
// "<description> at line L column C".
std::expected<void, std::string> check_json(std::string_view text);

}  // namespace tessellane::commands
