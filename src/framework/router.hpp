#pragma once

// Where a call of the page goes: a plug-in behind the permission check, or the command handler.

#include <functional>
#include <string>
#include <string_view>

#include "framework/call.hpp"
#include "framework/context.hpp"

namespace tessellane::framework {

struct PluginKey {
    std::string module;
    std::string command;
};

// "plugin:<module>|<command>"; none for the application's own commands.
std::optional<PluginKey> split_plugin_key(std::string_view name);

struct Routes {
    PermissionCheck permissions;
    // Hands an allowed plug-in call over; false when no plug-in knows it.
    std::function<bool(const PluginKey&, Call&, const CallOrigin&)> plugin;
    std::function<bool(Call&)> command;
};

// Answers the call itself when it is refused or unknown.
void route_call(Call& call, const CallOrigin& origin, const Routes& routes);

std::string not_found_text(std::string_view name);

}  // namespace tessellane::framework
