#pragma once

#include <string_view>

#include "error/error.hpp"

namespace tessellane {

// Success when the text is exactly one JSON value; else the reason, as
// "<description> at line L column C".
Status check_json(std::string_view text);

}  // namespace tessellane
