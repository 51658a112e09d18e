#include "framework/args.hpp"
#include "framework/plugins/plugins.hpp"

namespace tessellane::framework::plugins {
namespace {

class Updater final : public Plugin {
public:
    std::string name() const override { return "updater"; }
    bool handle(AppHandle&, const std::string& command, Call& call, const CallOrigin&) override {
        if (command != "check" && command != "download" && command != "install" && command != "download_and_install") {
            return false;
        }
        call.responder.reject("updates are not available in this build");
        return true;
    }
};

}  // namespace

std::unique_ptr<Plugin> updater() { return std::make_unique<Updater>(); }

}  // namespace tessellane::framework::plugins
