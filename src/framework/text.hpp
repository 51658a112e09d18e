#pragma once

#include <string>
#include <string_view>

namespace tessellane::framework {

// Shell-style wildcard match where '*' matches any run of characters and '?' one character.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace tessellane::framework
