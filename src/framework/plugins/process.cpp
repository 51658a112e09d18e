/*
 * Provides the "process" plug-in, which lets the page end or restart the program. Both commands
 * resolve the call before acting, so the page gets its answer while the app is still running.
 */
#include "framework/args.hpp"
#include "framework/plugins/plugins.hpp"

namespace tessellane::framework::plugins {
namespace {

class Process final : public Plugin {
public:
    std::string name() const override { return "process"; }
    bool handle(AppHandle& app, const std::string& command, Call& call, const CallOrigin&) override {
        if (command == "exit") {
            const nlohmann::json* code = arg(call, "code");
            // A missing code means 0; a code that is present but not an integer, such as 1.5 or
            // "1", is rejected.
            if (code != nullptr && !code->is_number_integer()) {
                call.responder.reject(missing_arg_text(call, "code", "an integer exit code"));
                return true;
            }
            resolve_json(call, nullptr);
            // The 64-bit value is narrowed to int.
            app.exit(code != nullptr ? static_cast<int>(code->get<std::int64_t>()) : 0);
            return true;
        }
        if (command == "restart") {
            resolve_json(call, nullptr);
            // The restart runs later on the main thread; app is captured by reference, so it must
            // outlive that task.
            app.run_on_main([&app] { app.restart(); });
            return true;
        }
        return false;
    }
};

}  // namespace

std::unique_ptr<Plugin> process() { return std::make_unique<Process>(); }

}  // namespace tessellane::framework::plugins
