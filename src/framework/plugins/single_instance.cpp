/*
 * Keeps one running instance per app identifier by holding a name on the D-Bus session bus.
 * initialize serves an object with ExecuteCallback, then asks for the name without queueing. The
 * first instance owns the name and runs the callback whenever a later launch calls
 * ExecuteCallback. A later instance finds the name taken, sends its arguments and working folder
 * to the owner, and ends. Automation sessions, a missing bus and failed requests all start as an
 * ordinary instance. shutdown releases the name only if this instance owned it.
 */
#include <gio/gio.h>
#include <unistd.h>

#include <climits>
#include <iostream>

#include "framework/app.hpp"
#include "framework/gobject.hpp"
#include "framework/plugins/plugins.hpp"
#include "text/utf8.hpp"

namespace tessellane::framework::plugins {
namespace {

// This must equal the interface name in the introspection XML, because register_object looks the
// interface up by it.
constexpr const char* interface_name = "org.SingleInstance.DBus";
constexpr const char* introspection =
    "<node><interface name='org.SingleInstance.DBus'>"
    "<method name='ExecuteCallback'><arg type='as' name='argv' direction='in'/>"
    "<arg type='s' name='cwd' direction='in'/></method>"
    "</interface></node>";

// Object paths allow only letters, digits, underscores and slashes. Example:
// "org.demo.my-app.SingleInstance" becomes "/org/demo/my_app/SingleInstance".
std::string object_path_for(const std::string& bus_name) {
    std::string path = "/" + bus_name;
    for (char& c : path) {
        if (c == '.') c = '/';
        if (c == '-') c = '_';
    }
    return path;
}

std::string working_folder() {
    char buffer[PATH_MAX];
    // A folder whose path is too long, or that has been removed, gives an empty string, which is
    // then sent as the cwd.
    if (getcwd(buffer, sizeof buffer) == nullptr) return {};
    // D-Bus strings must be valid UTF-8, so a folder whose name is not is sent as empty.
    if (!g_utf8_validate(buffer, -1, nullptr)) return {};
    return buffer;
}

class SingleInstance final : public Plugin {
public:
    explicit SingleInstance(SecondLaunch callback) : callback_(std::move(callback)) {}

    std::string name() const override { return "single-instance"; }

    Result<PluginStart> initialize(AppHandle& app) override {
        // A WebDriver session must get its own instance.
        if (app.automation()) return PluginStart{};
        // Under automation app_ stays null and no object is registered, so on_method never runs.
        app_ = &app;
        bus_name_ = app.config().identifier + ".SingleInstance";
        object_path_ = object_path_for(bus_name_);
        GError* error = nullptr;
        connection_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        if (connection_ == nullptr) {
            // No session bus: run without the guarantee of a single instance.
            log(LogLevel::Warn, "single-instance", std::string("no session bus: ") + GErrorPtr(error)->message);
            return PluginStart{};
        }
        // If the object cannot be served, the name is never requested, so no later launch hands
        // over to this instance.
        if (!register_object()) return PluginStart{};
        switch (request_name()) {
            case Owner::Primary:
                return PluginStart{};
            case Owner::Taken:
                hand_over();
                // hand_over has already delivered this launch's arguments before the start result
                // tells the app to end.
                return PluginStart{true, 0};
            case Owner::Failed:
                return PluginStart{};
        }
        return PluginStart{};
    }

    bool handle(AppHandle&, const std::string&, Call&, const CallOrigin&) override { return false; }

    void shutdown(AppHandle&) override {
        // Nothing is released when the name was never owned, so a second instance leaves the
        // owner's name alone.
        if (connection_ == nullptr || !owned_) return;
        owned_ = false;
        GVariantPtr(g_dbus_connection_call_sync(
            connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
            g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
        // The flush makes the release leave before the process exits, so the next launch can
        // become the owner at once.
        g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
    }

private:
    enum class Owner { Primary, Taken, Failed };

    static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<SingleInstance*>(data);
        // Only ExecuteCallback is served; any other method gets a D-Bus error.
        if (g_strcmp0(method, "ExecuteCallback") != 0) {
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                                  "unknown method %s", method);
            return;
        }
        std::vector<std::string> argv;
        GVariantIter* iter = nullptr;
        const gchar* cwd = nullptr;
        // "&s" borrows cwd from parameters, and it is copied into folder below.
        g_variant_get(parameters, "(as&s)", &iter, &cwd);
        Owned<GVariantIter, g_variant_iter_free> owned_iter(iter);
        const gchar* item = nullptr;
        while (g_variant_iter_next(iter, "&s", &item)) argv.emplace_back(item);
        std::string folder = cwd != nullptr ? cwd : "";
        // The reply is sent before the callback runs, so the second launch's synchronous call does
        // not wait for the callback's work.
        g_dbus_method_invocation_return_value(invocation, nullptr);
        if (self->callback_) self->callback_(*self->app_, argv, folder);
    }

    bool register_object() {
        GError* error = nullptr;
        Owned<GDBusNodeInfo, g_dbus_node_info_unref> node(g_dbus_node_info_new_for_xml(introspection, &error));
        if (node == nullptr) {
            GErrorPtr owned(error);
            return false;
        }
        // The vtable is static because GDBus keeps the pointer for as long as the object stays
        // registered.
        static const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
        GDBusInterfaceInfo* info = g_dbus_node_info_lookup_interface(node.get(), interface_name);
        guint id = g_dbus_connection_register_object(connection_.get(), object_path_.c_str(), info, &vtable, this,
                                                     nullptr, &error);
        if (id == 0) {
            log(LogLevel::Warn, "single-instance",
                std::string("cannot serve the instance object: ") + GErrorPtr(error)->message);
            return false;
        }
        return true;
    }

    Owner request_name() {
        GError* error = nullptr;
        // Neither queue for the name nor let a later process take it.
        GVariantPtr reply(g_dbus_connection_call_sync(
            connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", bus_name_.c_str(), static_cast<guint32>(G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE)),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error));
        if (reply == nullptr) {
            log(LogLevel::Warn, "single-instance",
                std::string("cannot ask for the instance name: ") + GErrorPtr(error)->message);
            return Owner::Failed;
        }
        guint32 answer = 0;
        g_variant_get(reply.get(), "(u)", &answer);
        if (answer == 1 || answer == 4) {  // primary owner, or already the owner
            owned_ = true;
            return Owner::Primary;
        }
        return answer == 3 ? Owner::Taken : Owner::Failed;  // 3: exists
    }

    void hand_over() {
        GVariantBuilder args;
        g_variant_builder_init(&args, G_VARIANT_TYPE("as"));
        for (const std::string& arg : app_->arguments()) {
            // Arguments that are not valid UTF-8 are converted, because D-Bus strings must be
            // UTF-8.
            g_variant_builder_add(&args, "s", replace_invalid_utf8(arg).c_str());
        }
        std::string cwd = working_folder();
        // The outcome does not matter: the running instance has had its chance.
        GVariantPtr(g_dbus_connection_call_sync(
            connection_.get(), bus_name_.c_str(), object_path_.c_str(), interface_name, "ExecuteCallback",
            g_variant_new("(ass)", &args, cwd.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
    }

    SecondLaunch callback_;
    AppHandle* app_ = nullptr;
    GObjectPtr<GDBusConnection> connection_;
    std::string bus_name_;
    std::string object_path_;
    // True only once RequestName has granted the name, and reset when shutdown releases it.
    bool owned_ = false;
};

}  // namespace

std::unique_ptr<Plugin> single_instance(SecondLaunch callback) {
    return std::make_unique<SingleInstance>(std::move(callback));
}

}  // namespace tessellane::framework::plugins
