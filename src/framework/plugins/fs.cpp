#include <filesystem>
#include <set>

#include "framework/args.hpp"
#include "framework/plugins/plugins.hpp"
#include "text/glob.hpp"

namespace tessellane::framework::plugins {
namespace {

// A path is allowed only when an allowed scope pattern matches it and no denied one does.
bool path_in_scope(const Scope& scope, const std::string& path) {
    auto matches = [&path](const nlohmann::json& value) {
        const nlohmann::json* pattern = value.is_object() && value.contains("path") ? &value["path"] : &value;
        if (!pattern->is_string()) return false;
        // A pattern that does not compile matches nothing.
        auto glob = Glob::compile(pattern->get<std::string>());
        return glob && glob->matches(path);
    };
    for (const nlohmann::json& denied : scope.deny) {
        if (matches(denied)) return false;
    }
    for (const nlohmann::json& allowed : scope.allow) {
        if (matches(allowed)) return true;
    }
    return false;
}

class Fs final : public Plugin {
public:
    std::string name() const override { return "fs"; }

    bool handle(AppHandle& app, const std::string& command, Call& call, const CallOrigin&) override {
        static const std::set<std::string, std::less<>> path_commands{
            "exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines"};
        if (command == "read_text_file_lines_next") {
            // Only a read_text_file_lines call could have opened a reader, and none can pass the scope.
            call.responder.reject("no open file reader with that id");
            return true;
        }
        if (!path_commands.contains(command)) return false;
        auto path = string_arg(call, "path");
        if (!path) {
            call.responder.reject(missing_arg_text(call, "path", "a path"));
            return true;
        }
        std::string resolved = std::filesystem::path(*path).lexically_normal().string();
        Scope scope = app.context().scopes ? app.context().scopes("fs") : Scope{};
        if (!path_in_scope(scope, resolved)) {
            call.responder.reject("forbidden path: " + *path + " (the file-system scope allows no path)");
            return true;
        }
        // The program grants no path, so nothing beyond the scope check is offered.
        call.responder.reject(unsupported_text(call));
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> fs() { return std::make_unique<Fs>(); }

}  // namespace tessellane::framework::plugins
