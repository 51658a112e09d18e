#pragma once

#include <string_view>

namespace tessellane::config {

// The script the framework puts into every page before the page's own scripts, byte for
// byte: the asset table's global script hash is the SHA-256 of exactly this text.
// Its source is src/config/init_script.js: the bridge the page calls through.
std::string_view page_init_script();

}  // namespace tessellane::config
