/*
 * Splits a command name into plug-in module and command, then routes the call: plug-in calls pass
 * the permission check first, the application's own commands are taken only from local origins,
 * and refused or unknown calls are answered here.
 */
#include "framework/router.hpp"

namespace tessellane::framework {

// "plugin:dialog|open" gives module "dialog" and command "open"; split at the first bar, and with
// no bar the whole rest is the module and the command is empty.
std::optional<PluginKey> split_plugin_key(std::string_view name) {
    constexpr std::string_view prefix = "plugin:";
    if (!name.starts_with(prefix)) return std::nullopt;
    std::string_view rest = name.substr(prefix.size());
    std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) return PluginKey{std::string(rest), std::string()};
    return PluginKey{std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

std::string not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

void route_call(Call& call, const CallOrigin& origin, const Routes& routes) {
    if (auto key = split_plugin_key(call.name)) {
        // With no permission check set, every plug-in call is refused.
        std::optional<std::string> refusal =
            routes.permissions ? routes.permissions(call.name, origin)
                               : std::optional<std::string>("Command " + call.name + " not allowed by ACL");
        if (refusal) {
            call.responder.reject(*refusal);
            return;
        }
        // A missing plug-in handler, or one returning false, gives "Command … not found".
        if (!routes.plugin || !routes.plugin(*key, call, origin)) call.responder.reject(not_found_text(call.name));
        return;
    }
    // The application's own commands from our own pages need no grant.
    if (!origin.local) {
        call.responder.reject("Command " + call.name + " not allowed by ACL");
        return;
    }
    // Same for the command handler.
    if (!routes.command || !routes.command(call)) call.responder.reject(not_found_text(call.name));
}

}  // namespace tessellane::framework
