/* A stand-in for the desktop's settings portal on the test's session bus: publishes
 * org.freedesktop.appearance color-scheme with the value given as the first argument, prints
 * "ready" once it owns the portal's name, and for each number read from standard input changes
 * the value and announces the change. */
#include <gio/gio.h>
#include <stdio.h>
#include <stdlib.h>

/* Declares Read and ReadOne, which both take a namespace and a key and return a variant, plus the
   SettingChanged signal and a read-only version property. Only interfaces[0] is registered, so
   this interface must stay the first in the XML. */
static const char* introspection =
    "<node><interface name='org.freedesktop.portal.Settings'>"
    "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='v' "
    "direction='out'/></method>"
    "<method name='ReadOne'><arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='v' "
    "direction='out'/></method>"
    "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
    "<property name='version' type='u' access='read'/>"
    "</interface></node>";

/* The current color-scheme value. It is set once from argv and replaced by each line read from
   standard input, and on_method reads it when answering. */
static guint32 scheme;
/* Kept global so that on_input can emit the signal on the same connection that owns the portal's
   name. */
static GDBusConnection* bus;

static void on_method(GDBusConnection* c, const gchar* sender, const gchar* path, const gchar* iface,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* call, gpointer data) {
    (void)c;
    (void)sender;
    (void)path;
    (void)iface;
    (void)data;
    const gchar *ns, *key;
    g_variant_get(params, "(&s&s)", &ns, &key);
    /* Only this one namespace/key pair is known; any other pair gets the NotFound D-Bus error. */
    if (g_strcmp0(ns, "org.freedesktop.appearance") != 0 || g_strcmp0(key, "color-scheme") != 0) {
        g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.portal.Error.NotFound", "no such setting");
        return;
    }
    GVariant* value = g_variant_new_uint32(scheme);
    /* Read wraps the value in one more variant, while ReadOne returns the bare uint32 inside the
       (v). For example, with scheme 1, ReadOne replies (<uint32 1>) and Read replies (<<uint32
       1>>). */
    if (g_strcmp0(method, "Read") == 0) value = g_variant_new_variant(value);
    g_dbus_method_invocation_return_value(call, g_variant_new("(v)", value));
}

static GVariant* on_get(GDBusConnection* c, const gchar* sender, const gchar* path, const gchar* iface,
                        const gchar* name, GError** error, gpointer data) {
    (void)c;
    (void)sender;
    (void)path;
    (void)iface;
    (void)name;
    (void)error;
    (void)data;
    /* The version property always reports 2, whatever name is asked for. */
    return g_variant_new_uint32(2);
}

static const GDBusInterfaceVTable vtable = {on_method, on_get, NULL, {0}};

static void on_acquired(GDBusConnection* c, const gchar* name, gpointer data) {
    (void)c;
    (void)name;
    (void)data;
    /* "ready" is printed only once the name is owned, so a test that waits for this line knows
       that calls will reach this process. */
    printf("ready\n");
    fflush(stdout);
}

static void on_lost(GDBusConnection* c, const gchar* name, gpointer data) {
    (void)c;
    (void)name;
    (void)data;
    fprintf(stderr, "could not own the portal's name\n");
    exit(1);
}

static gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
    (void)condition;
    (void)data;
    gchar* line = NULL;
    /* End of input or a read error makes the status differ from NORMAL, so closing standard input
       ends the portal with status 0. */
    if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) exit(0);
    /* strtoul stops at the newline, and text that is not a number gives 0. */
    scheme = (guint32)strtoul(line, NULL, 10);
    g_free(line);
    g_dbus_connection_emit_signal(
        bus, NULL, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged",
        g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(scheme)), NULL);
    /* The flush runs before "changed" is printed, so by the time the test sees the line the signal
       has already been written to the bus. */
    g_dbus_connection_flush_sync(bus, NULL, NULL);
    printf("changed %u\n", scheme);
    fflush(stdout);
    return TRUE;
}

int main(int argc, char** argv) {
    /* With no argument, the initial scheme is 0. */
    scheme = argc > 1 ? (guint32)strtoul(argv[1], NULL, 10) : 0;
    GError* error = NULL;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, &error);
    if (bus == NULL) {
        fprintf(stderr, "no session bus: %s\n", error->message);
        return 1;
    }
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(introspection, NULL);
    g_dbus_connection_register_object(bus, "/org/freedesktop/portal/desktop", info->interfaces[0], &vtable, NULL, NULL,
                                      NULL);
    g_bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE, on_acquired,
                                 on_lost, NULL, NULL);
    GIOChannel* in = g_io_channel_unix_new(0);
    /* G_IO_HUP is watched as well, so a closed input still wakes on_input, whose failed read then
       exits. */
    g_io_add_watch(in, G_IO_IN | G_IO_HUP, on_input, NULL);
    g_main_loop_run(g_main_loop_new(NULL, FALSE));
    return 0;
}
