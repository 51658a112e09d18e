#pragma once

#include <string>

namespace tessellane::commands {

// A random version-4 UUID, 36 lower-case characters in the hyphenated form.
std::string new_uuid();

}  // namespace tessellane::commands
