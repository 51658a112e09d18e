#pragma once

#include <optional>
#include <string_view>

namespace tessellane::framework {

// Semantic-version precedence: negative, zero or positive as a is older, equal or newer than b.
// Build metadata is ignored; none when either text is not a version ("v" prefix allowed).
std::optional<int> compare_versions(std::string_view a, std::string_view b);

}  // namespace tessellane::framework
