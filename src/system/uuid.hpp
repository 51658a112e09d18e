#pragma once

#include <string>

namespace tessellane {

// A random version-4 UUID, 36 lower-case characters in the hyphenated form.
std::string new_uuid();

}  // namespace tessellane
