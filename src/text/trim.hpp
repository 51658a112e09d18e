#pragma once

#include <string>
#include <string_view>

namespace tessellane {

// Removes leading and trailing characters with the Unicode White_Space property
// (U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000). U+200B and U+FEFF are not white space and stay.
std::string trim_white_space(std::string_view text);

}  // namespace tessellane
