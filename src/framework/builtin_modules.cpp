#include "framework/app_internal.hpp"
#include "framework/args.hpp"

namespace tessellane::framework {

std::unique_ptr<Plugin> make_window_module();

namespace {

class AppModule final : public Plugin {
public:
    std::string name() const override { return "app"; }
    // Each value is resolved as its JSON text; bundle_type answers null, and the listener commands
    // are refused by name.
    bool handle(AppHandle& app, const std::string& command, Call& call, const CallOrigin&) override {
        const AppConfig& config = app.config();
        if (command == "version") {
            resolve_json(call, config.version);
        } else if (command == "name") {
            resolve_json(call, config.product_name);
        } else if (command == "identifier") {
            resolve_json(call, config.identifier);
        } else if (command == "toolkit_version") {
            resolve_json(call, "1.0.0");
        } else if (command == "supports_multiple_windows") {
            resolve_json(call, false);
        } else if (command == "bundle_type") {
            resolve_json(call, nullptr);
        } else if (command == "register_listener" || command == "remove_listener") {
            call.responder.reject(unsupported_text(call));
        } else {
            return false;
        }
        return true;
    }
};

// Accepts ASCII letters, digits, "-", "/", ":" and "_": "file-drop" and "app:ready" pass, while ""
// or "a b" fails.
bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
                  c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

class EventModule final : public Plugin {
public:
    std::string name() const override { return "event"; }
    bool handle(AppHandle& app, const std::string& command, Call& call, const CallOrigin&) override {
        // Commands outside these four return false so that another handler may take them.
        if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to") return false;
        auto event = string_arg(call, "event");
        if (!event || !valid_event_name(*event)) {
            call.responder.reject("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
            return true;
        }
        if (command == "emit" || command == "emit_to") {
            const nlohmann::json* payload = arg(call, "payload");
            // An absent payload and a null one both go out as null, because arg treats a null
            // value as missing.
            nlohmann::json value = payload != nullptr ? *payload : nlohmann::json(nullptr);
            if (command == "emit_to") {
                auto target = string_arg(call, "target");
                if (!target) {
                    call.responder.reject(missing_arg_text(call, "target", "a window label"));
                    return true;
                }
                // The label, event and payload are copied into the task, since the locals are gone
                // by the time it runs on the main thread. The call is resolved before delivery
                // happens, and a label with no window sends nothing.
                app.run_on_main([&app, target = *target, event = *event, value] {
                    if (WindowState* w = app.impl().window(target)) dispatch_event(w->view, event, value);
                });
            } else {
                app.emit(*event, value);
            }
        }
        // Listeners live in the page; the native side only vets the name.
        resolve_json(call, nullptr);
        return true;
    }
};

// Modules whose commands are granted but that this program does not offer.
class UnsupportedModule final : public Plugin {
public:
    explicit UnsupportedModule(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    // Claims every command by returning true, answering each with "Command <name> is not
    // supported".
    bool handle(AppHandle&, const std::string&, Call& call, const CallOrigin&) override {
        call.responder.reject(unsupported_text(call));
        return true;
    }

private:
    std::string name_;
};

}  // namespace

// Each of the six names below gets its own UnsupportedModule, which reports that name.
std::vector<std::unique_ptr<Plugin>> make_builtin_modules() {
    std::vector<std::unique_ptr<Plugin>> modules;
    modules.push_back(make_window_module());
    modules.push_back(std::make_unique<AppModule>());
    modules.push_back(std::make_unique<EventModule>());
    for (const char* name : {"image", "menu", "path", "resources", "tray", "webview"}) {
        modules.push_back(std::make_unique<UnsupportedModule>(name));
    }
    return modules;
}

}  // namespace tessellane::framework
