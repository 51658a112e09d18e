#pragma once

#include <string>
#include <string_view>

namespace tessellane {

bool is_valid_utf8(std::string_view bytes);
// Each maximal invalid sequence becomes U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace tessellane
