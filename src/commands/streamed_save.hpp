#pragma once

// A file the page saves as it is made, in parts: the same target rules as save_binary_file.

#include <string>

#include "commands/app_handle.hpp"
#include "files/streamed_file.hpp"

namespace tessellane::commands {

// Begins the file at `path`; refuses the data file in use and its side files.
Result<files::StreamedFile> begin_file_save(const AppHandle& app, const std::string& path);

}  // namespace tessellane::commands
