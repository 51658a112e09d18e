#pragma once

// The command table: the one entry through which the page reaches the commands.

#include "framework/call.hpp"
#include "shell/dispatch_context.hpp"

namespace tessellane::shell {

// Runs the named command and answers the call once. False, with the call unanswered, for a
// name outside the table: the framework then refuses it.
bool dispatch_command(const framework::Call& call, const DispatchContext& context);

}  // namespace tessellane::shell
