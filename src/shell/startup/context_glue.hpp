#pragma once

// The application's configuration and command table, in the framework's terms.

#include "framework/app.hpp"
#include "framework/context.hpp"

namespace tessellane::shell {

// The embedded page, built on the main thread and handed to the start-up thread.
struct StartupInput;
std::shared_ptr<StartupInput> build_startup_input();

// Runs on the start-up thread.
framework::Context build_framework_context(std::shared_ptr<StartupInput> input);

framework::CommandHandler command_table();
// The files the page saves as it makes them (study exports), with save_binary_file's target rules.
framework::SaveOpener file_saves();

}  // namespace tessellane::shell
