/*
 * Mirrors the desktop's colour-scheme setting, read from the settings portal over the session bus,
 * into GTK's prefer-dark-theme setting. follow_desktop_appearance records the theme's own choice
 * and then asks for the bus. on_bus keeps the connection, subscribes to SettingChanged and asks
 * for the current value with ReadOne; on_read falls back to Read when ReadOne is unknown. The
 * reply and each signal both end in apply_color_scheme, which takes its fallback from the one
 * shared Follower. Every step is asynchronous, so nothing changes until the main loop runs.
 */
#include "framework/desktop_appearance.hpp"

#include <gtk/gtk.h>

#include "framework/gobject.hpp"

namespace tessellane::framework {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
struct Follower {
    GObjectPtr<GDBusConnection> bus;
    gboolean toolkit_default = FALSE;  // what the theme itself asked for, used when the desktop has no preference
};

Follower& follower() {
    static Follower instance;
    return instance;
}

void apply_color_scheme(GVariant* value) {
    // Read wraps the value in one more variant than ReadOne; unwrap whatever arrives.
    GVariantPtr inner(g_variant_ref(value));
    while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) inner.reset(g_variant_get_variant(inner.get()));
    // A value of any other type leaves GTK's setting as it is.
    if (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_UINT32)) {
        guint32 scheme = g_variant_get_uint32(inner.get());
        // Any value but 1 or 2, such as 0 for no preference, restores the theme's own choice
        // instead of forcing light.
        gboolean dark = scheme == 1 ? TRUE : scheme == 2 ? FALSE : follower().toolkit_default;
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
    }
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                        gpointer) {
    const gchar* name_space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // The strings are borrowed from parameters; the value comes back as a new reference, which
    // owned releases on every path.
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    GVariantPtr owned(value);
    if (g_strcmp0(name_space, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) apply_color_scheme(value);
}

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    // The data is 1 after ReadOne and 0 after Read, so the fallback to Read is tried at most once
    // and a failed Read ends quietly.
    const bool read_one = GPOINTER_TO_INT(data) != 0;
    GError* error = nullptr;
    GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
    GErrorPtr owned_error(error);
    if (reply == nullptr) {
        // Portals before version 2 have Read only.
        if (read_one && g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD)) {
            g_dbus_connection_call(G_DBUS_CONNECTION(source), kPortal, kPath, kSettings, "Read",
                                   g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_read, GINT_TO_POINTER(0));
        }
        return;
    }
    apply_color_scheme(GVariantPtr(g_variant_get_child_value(reply.get(), 0)).get());
}

void on_bus(GObject*, GAsyncResult* result, gpointer) {
    // Without a session bus the error is dropped and the setting keeps what the theme chose.
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (bus == nullptr) return;
    Follower& f = follower();
    // Kept in the shared Follower so the connection the subscription uses stays open.
    f.bus.reset(bus);
    // The bus matches the namespace against the signal's first argument; the key is still checked
    // in on_setting_changed.
    g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPath, kNamespace,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed, nullptr, nullptr);
    g_dbus_connection_call(bus, kPortal, kPath, kSettings, "ReadOne", g_variant_new("(ss)", kNamespace, kKey),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_read, GINT_TO_POINTER(1));
}

}  // namespace

void follow_desktop_appearance() {
    // Read before anything is applied: once apply_color_scheme has run, this setting holds the
    // portal's choice and no longer the theme's.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &follower().toolkit_default, nullptr);
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, nullptr);
}

}  // namespace tessellane::framework
