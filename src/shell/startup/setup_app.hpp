#pragma once

#include <string>

#include "framework/app.hpp"

namespace tessellane::shell {

// Opens the data file in the resolved data folder and registers Db, or ends the process with
// a fatal dialog and status 1.
void setup_app(framework::AppHandle& app);

// Shows the modal error dialog, then ends the process with status 1, however it was dismissed.
[[noreturn]] void fatal_startup_error(const std::string& title, const std::string& message);

// The second-launch callback: brings the window labelled "main" to the front.
void focus_main_window(framework::AppHandle& app, const std::vector<std::string>& argv, const std::string& cwd);

}  // namespace tessellane::shell
