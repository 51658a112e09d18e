#pragma once

// The application's insides, shared by the framework's own files only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "error/error.hpp"
#include "framework/app.hpp"
#include "framework/call.hpp"
#include "framework/gobject.hpp"
#include "framework/pending_bodies.hpp"
#include "framework/pending_parts.hpp"
#include "framework/pending_saves.hpp"
#include "framework/router.hpp"

namespace tessellane::framework {

struct WindowState {
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WindowSettings settings;
    // The last button press in the page, for starting a move by drag.
    guint press_button = 0;
    gint press_x = 0;
    gint press_y = 0;
    guint32 press_time = 0;
    GdkWindowState state = static_cast<GdkWindowState>(0);
    bool always_on_top = false;
    // Given to the top document only; the page's messages carry it.
    std::string channel_key;
    // The page's address at creation, loaded again when the engine's process behind it ends.
    std::string start_url;
    // Counts the documents the view has shown: an answer for an earlier one is dropped.
    std::uint64_t page = 0;
    std::optional<std::chrono::steady_clock::time_point> page_ended;
    // The page, or the message shown in its place after it ended again and again.
    GtkStack* stack = nullptr;
    GtkWidget* ended_label = nullptr;
};

struct AppHandle::Impl {
    Context context;
    std::vector<std::string> arguments;
    bool automation = false;
    std::vector<std::unique_ptr<Plugin>> builtins;
    std::vector<std::unique_ptr<Plugin>> plugins;
    SetupHook setup;
    CommandHandler handler;
    StateRegistry state;
    WebKitWebContext* web_context = nullptr;
    bool loop_running = false;
    // The page's calls wait until the setup hook has returned: while it runs (a fatal dialog
    // included, whose own loop still delivers messages) no call is answered. Main thread only.
    bool setup_done = false;
    std::vector<std::move_only_function<void()>> held_calls;
    // Large replies waiting for the page to fetch them, and the timer that drops stale ones.
    // Main thread only.
    PendingBodies pending;
    guint pending_sweep = 0;
    // Calls posted in parts, waiting for their last. Main thread only; swept with the replies.
    PendingParts parts;
    // Files the page saves as it makes them. Main thread only; swept with the replies.
    SaveOpener save_opener;
    PendingSaves saves;
    int exit_code = 0;

    // Main thread only.
    std::map<std::string, std::unique_ptr<WindowState>, std::less<>> windows;
    // Labels, for look-ups from other threads.
    mutable std::mutex labels_mutex;
    std::set<std::string, std::less<>> labels;

    WindowState* window(std::string_view label) {
        auto it = windows.find(label);
        return it == windows.end() ? nullptr : it->second.get();
    }
    WindowState* window_of(const WebKitWebView* view) {
        for (auto& [label, state] : windows) {
            if (state->view == view) return state.get();
        }
        return nullptr;
    }
    Plugin* module(std::string_view name) const;
};

// Window creation and the page's side of it (window.cpp).
Status create_window(AppHandle& app, const WindowSettings& settings);
// Routes a call of the page as its script messages are routed, held until setup is done (window.cpp).
void route_page_call(AppHandle& app, Call call, CallOrigin origin);
// Registers the page scheme on the web context (asset_server.cpp).
void register_asset_scheme(AppHandle& app, WebKitWebContext* context);
inline constexpr const char* page_scheme = "tessellane";
inline constexpr const char* page_origin = "tessellane://localhost";
inline bool on_page_origin(std::string_view uri) { return uri.starts_with(std::string(page_origin) + "/"); }

// Registers a scheme of ours on the web context: secure, and open to the page's CORS requests.
void register_own_scheme(AppHandle& app, WebKitWebContext* context, const char* scheme,
                         WebKitURISchemeRequestCallback answer);
// Bytes that own `body`, moved in, so the engine reads it without a copy.
template <typename Container>
GBytesPtr bytes_owning(Container&& body) {
    auto* owned = new std::remove_cvref_t<Container>(std::move(body));
    return GBytesPtr(g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<decltype(owned)>(data); }, owned));
}
// Answers a scheme request with 200, body and the extra headers.
void finish_with_body(WebKitURISchemeRequest* request, GBytesPtr body, const std::string& content_type,
                      std::initializer_list<std::pair<const char*, const char*>> headers);

// The "ipc" scheme that serves kept replies (reply_server.cpp).
void register_reply_scheme(AppHandle& app, WebKitWebContext* context);
// Keeps a reply of the window's page for one fetch; its address, or nothing once the window is gone.
std::optional<std::string> keep_reply(AppHandle& app, const std::string& owner, std::string body);
// Injected into every frame of the page: reads what it posts to the program into bytes
// (posted_body_script.cpp).
extern const char* const posted_body_script;

// The built-in modules: window, app, event and the unsupported rest (builtin_modules.cpp).
std::vector<std::unique_ptr<Plugin>> make_builtin_modules();

// Lets a WebDriver session drive the main web view.
void enable_automation(AppHandle& app, WebKitWebContext* context);

// Sends JSON text to the page's listeners in one web view.
void dispatch_event(WebKitWebView* view, const std::string& event, const nlohmann::json& payload);

}  // namespace tessellane::framework
