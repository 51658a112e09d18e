/*
 * Answers window commands by driving or querying a GTK window. handle claims only names from a
 * fixed set and picks the target WindowState by the call's "label" argument, or else the calling
 * window's label. It then passes the call to act. act either changes the window and resolves the
 * call with null, or reads a value and resolves with it. theme_of and physical_size supply the
 * theme name and sizes in device pixels. Names in the set that act has no branch for are rejected
 * as unsupported rather than left unclaimed.
 */
#include <cctype>

#include "framework/app_internal.hpp"
#include "framework/args.hpp"

namespace tessellane::framework {
namespace {

bool has(const WindowState& w, GdkWindowState flag) { return (w.state & flag) != 0; }

// Reports "dark" when the GTK settings ask for a dark variant, or when the theme name contains
// "dark" in any letter case: "Adwaita-Dark" lowercases to "adwaita-dark" and matches. Otherwise,
// including when no theme name is set, it reports "light".
std::string theme_of(GtkWidget* widget) {
    GtkSettings* settings = gtk_widget_get_settings(widget);
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
    // Holds the string that g_object_get returned; name copies its text on the next line, before
    // owned leaves scope.
    GCharsPtr owned(theme);
    std::string name = theme != nullptr ? theme : "";
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return prefer_dark || name.find("dark") != std::string::npos ? "dark" : "light";
}

// Turns logical sizes into device pixels with the widget's scale factor: 800 by 600 at scale 2
// becomes 1600 by 1200.
nlohmann::json physical_size(GtkWidget* widget, int width, int height) {
    int scale = gtk_widget_get_scale_factor(widget);
    return {{"width", width * scale}, {"height", height * scale}};
}

class WindowModule final : public Plugin {
public:
    std::string name() const override { return "window"; }

    // Returns false only for commands outside the set. Every known command is claimed with true,
    // even when it ends in a rejection.
    bool handle(AppHandle& app, const std::string& command, Call& call, const CallOrigin& origin) override {
        if (!known(command)) return false;
        // An explicit "label" argument targets another window; without it, the command applies to
        // the window the call came from.
        std::string label = string_arg(call, "label").value_or(origin.window_label);
        WindowState* w = app.impl().window(label);
        if (w == nullptr) {
            call.responder.reject("window not found");
            return true;
        }
        act(*w, command, call);
        return true;
    }

private:
    static bool known(const std::string& command) {
        // Lists every command the module claims. Several, such as the monitor and cursor queries,
        // have no branch in act and reach the unsupported rejection.
        static const std::set<std::string, std::less<>> commands{"activity_name",
                                                                 "available_monitors",
                                                                 "close",
                                                                 "current_monitor",
                                                                 "cursor_position",
                                                                 "get_all_windows",
                                                                 "inner_position",
                                                                 "inner_size",
                                                                 "internal_toggle_maximize",
                                                                 "is_always_on_top",
                                                                 "is_closable",
                                                                 "is_decorated",
                                                                 "is_enabled",
                                                                 "is_focused",
                                                                 "is_fullscreen",
                                                                 "is_maximizable",
                                                                 "is_maximized",
                                                                 "is_minimizable",
                                                                 "is_minimized",
                                                                 "is_resizable",
                                                                 "is_visible",
                                                                 "maximize",
                                                                 "minimize",
                                                                 "monitor_from_point",
                                                                 "outer_position",
                                                                 "outer_size",
                                                                 "primary_monitor",
                                                                 "scale_factor",
                                                                 "scene_identifier",
                                                                 "set_always_on_top",
                                                                 "set_fullscreen",
                                                                 "start_dragging",
                                                                 "theme",
                                                                 "title",
                                                                 "toggle_maximize",
                                                                 "unmaximize"};
        return commands.contains(command);
    }

    void act(WindowState& w, const std::string& command, Call& call) {
        GtkWindow* window = w.window;
        GtkWidget* widget = GTK_WIDGET(window);
        // Read once from the recorded w.state before any branch; both toggles choose their
        // direction from this value.
        const bool maximized = has(w, GDK_WINDOW_STATE_MAXIMIZED);
        if (command == "minimize") {
            gtk_window_iconify(window);
        } else if (command == "maximize") {
            gtk_window_maximize(window);
        } else if (command == "unmaximize") {
            gtk_window_unmaximize(window);
        } else if (command == "toggle_maximize") {
            maximized ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
        } else if (command == "internal_toggle_maximize") {
            // The title bar's double click: only a resizable window changes.
            if (gtk_window_get_resizable(window))
                maximized ? gtk_window_unmaximize(window) : gtk_window_maximize(window);
        } else if (command == "close") {
            gtk_window_close(window);
        } else if (command == "start_dragging") {
            // A press_button of zero is taken to mean no recorded press. A move drag needs the
            // press's button, root coordinates and time.
            if (w.press_button == 0) {
                call.responder.reject("no pointer press to start dragging from");
                return;
            }
            gtk_window_begin_move_drag(window, static_cast<gint>(w.press_button), w.press_x, w.press_y, w.press_time);
        } else if (command == "set_fullscreen" || command == "set_always_on_top") {
            auto value = bool_arg(call, "value");
            // When bool_arg yields nothing, the call is rejected and the window is left untouched.
            if (!value) {
                call.responder.reject(missing_arg_text(call, "value", "a boolean"));
                return;
            }
            if (command == "set_fullscreen") {
                *value ? gtk_window_fullscreen(window) : gtk_window_unfullscreen(window);
            } else {
                // Kept in WindowState because is_always_on_top answers from this field, not from
                // GTK.
                w.always_on_top = *value;
                gtk_window_set_keep_above(window, *value);
            }
        } else if (command == "is_fullscreen") {
            // Queries return from their branch with a value. Only commands that change the window
            // fall through to the null resolution at the end.
            return resolve_json(call, has(w, GDK_WINDOW_STATE_FULLSCREEN));
        } else if (command == "is_maximized") {
            return resolve_json(call, maximized);
        } else if (command == "is_minimized") {
            return resolve_json(call, has(w, GDK_WINDOW_STATE_ICONIFIED));
        } else if (command == "is_focused") {
            return resolve_json(call, static_cast<bool>(gtk_window_is_active(window)));
        } else if (command == "is_decorated") {
            return resolve_json(call, static_cast<bool>(gtk_window_get_decorated(window)));
        } else if (command == "is_resizable" || command == "is_maximizable") {
            // Maximizable is answered by resizability, which matches internal_toggle_maximize
            // acting only on resizable windows.
            return resolve_json(call, static_cast<bool>(gtk_window_get_resizable(window)));
        } else if (command == "is_minimizable" || command == "is_enabled") {
            // Both always answer true, whatever the window.
            return resolve_json(call, true);
        } else if (command == "is_closable") {
            return resolve_json(call, static_cast<bool>(gtk_window_get_deletable(window)));
        } else if (command == "is_visible") {
            return resolve_json(call, static_cast<bool>(gtk_widget_get_visible(widget)));
        } else if (command == "is_always_on_top") {
            return resolve_json(call, w.always_on_top);
        } else if (command == "inner_size") {
            // Inner size is the web view's allocation and outer size is the window's own size,
            // both scaled to device pixels.
            GtkWidget* view = GTK_WIDGET(w.view);
            return resolve_json(call, physical_size(widget, gtk_widget_get_allocated_width(view),
                                                    gtk_widget_get_allocated_height(view)));
        } else if (command == "outer_size") {
            int width = 0, height = 0;
            gtk_window_get_size(window, &width, &height);
            return resolve_json(call, physical_size(widget, width, height));
        } else if (command == "inner_position" || command == "outer_position") {
            int x = 0, y = 0;
            gtk_window_get_position(window, &x, &y);
            int scale = gtk_widget_get_scale_factor(widget);
            return resolve_json(call, nlohmann::json{{"x", x * scale}, {"y", y * scale}});
        } else if (command == "scale_factor") {
            // Sent as a double, though GTK's factor is an integer.
            return resolve_json(call, static_cast<double>(gtk_widget_get_scale_factor(widget)));
        } else if (command == "theme") {
            return resolve_json(call, theme_of(widget));
        } else if (command == "title") {
            const char* title = gtk_window_get_title(window);
            return resolve_json(call, std::string(title != nullptr ? title : ""));
        } else if (command == "get_all_windows") {
            // Lists only this window's label, as a one-element array.
            return resolve_json(call, nlohmann::json::array({w.label}));
        } else {
            // Known names without a branch end here.
            return call.responder.reject(unsupported_text(call));
        }
        // Commands that change the window report null once the GTK call is made.
        resolve_json(call, nullptr);
    }
};

}  // namespace

std::unique_ptr<Plugin> make_window_module() { return std::make_unique<WindowModule>(); }

}  // namespace tessellane::framework
