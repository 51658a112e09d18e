#pragma once

#include <filesystem>

#include "error/error.hpp"

namespace tessellane::commands {

// What a command needs of the running application. The shell implements it over the
// framework; tests implement it over temporary folders.
class AppHandle {
public:
    virtual ~AppHandle() = default;
    // The per-user configuration folder (holds data_location); not created here.
    virtual Result<std::filesystem::path> app_config_dir() const = 0;
    // The per-user data folder, the default home of the data file; not created here.
    virtual Result<std::filesystem::path> app_data_dir() const = 0;
};

}  // namespace tessellane::commands
