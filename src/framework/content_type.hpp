#pragma once

#include <string>
#include <string_view>

namespace tessellane::framework {

// The Content-Type of a served page file, by its extension.
std::string content_type_for(std::string_view path);

}  // namespace tessellane::framework
