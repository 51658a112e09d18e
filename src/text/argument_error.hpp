#pragma once

// The refusal of a call whose argument is missing or wrong, the same text whichever layer
// took the argument.

#include <string>
#include <string_view>

namespace tessellane {

// "invalid args `key` for command `command`: " + reason
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

}  // namespace tessellane
