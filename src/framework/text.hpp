#pragma once

#include <string>
#include <string_view>

namespace tessellane::framework {

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// Shell-style wildcard match where '*' matches any run of characters and '?' one character.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace tessellane::framework
