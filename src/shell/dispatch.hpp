#pragma once

// The command table: the one entry through which the page reaches the commands.

#include <string>
#include <string_view>

#include "framework/call.hpp"
#include "shell/dispatch_context.hpp"

namespace tessellane::shell {

// Whether name is one of the 28 commands (whole name, byte for byte).
bool is_command(std::string_view name);

// Runs the named command and answers the call once. False, with the call unanswered, for a
// name outside the table: the framework then refuses it with command_not_found_text.
bool dispatch_command(const framework::Call& call, const DispatchContext& context);

// "Command " + name + " not found"
std::string command_not_found_text(std::string_view name);

}  // namespace tessellane::shell
