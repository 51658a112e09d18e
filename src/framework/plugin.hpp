#pragma once

#include <string>
#include <vector>

#include "error/error.hpp"
#include "framework/call.hpp"
#include "framework/context.hpp"

namespace tessellane::framework {

class AppHandle;

// What initialising a plug-in decided: go on, or end start-up here with a status.
struct PluginStart {
    bool stop = false;
    int exit_code = 0;
};

class Plugin {
public:
    virtual ~Plugin() = default;
    // The module name in command keys: "plugin:<name>|<command>".
    virtual std::string name() const = 0;
    // Called in registration order while the application is built; an error ends start-up.
    virtual Result<PluginStart> initialize(AppHandle&) { return PluginStart{}; }
    // Scripts added to every page at document start, after the bridge.
    virtual std::vector<std::string> page_scripts() const { return {}; }
    // Answers the call (now or later) and returns true, or returns false for an unknown command.
    virtual bool handle(AppHandle& app, const std::string& command, Call& call, const CallOrigin& origin) = 0;
    // Called on the main thread before the process ends or restarts.
    virtual void shutdown(AppHandle&) {}
};

}  // namespace tessellane::framework
