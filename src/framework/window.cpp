#include <jsc/jsc.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/app_internal.hpp"
#include "framework/bridge_protocol.hpp"
#include "framework/navigation_guard.hpp"
#include "framework/page_end.hpp"
#include "framework/router.hpp"

namespace tessellane::framework {
namespace {

struct Bridge {
    AppHandle* app;
    WindowState* window;
};

struct WindowOwner {
    AppHandle* app;
    std::string label;
};

// The engine reads each message into a JavaScript context it shares among messages, and
// tears that context down itself once none came for ten seconds (WebKitGTK 2.50.6). A
// JavaScriptCore VM torn down in this process crashes there now and then under load (in
// StringImpl::destroy or in the allocator): an answer held past that time (a dialog left open,
// an answer after a reload) made our release the one that ended it. So each such context is
// kept until the process ends, and a trivial script result, which the engine reads into the
// same context, is asked for every few seconds: the engine never finds it idle, and one context
// serves the whole run. Both can go when the engine tears a VM down safely.
constexpr guint message_context_keep_seconds = 4;

JSCContext* kept_message_context(JSCContext* context) {
    static std::vector<JSCContext*> kept;  // never released, see above
    if (std::ranges::find(kept, context) == kept.end()) kept.push_back(JSC_CONTEXT(g_object_ref(context)));
    return context;
}

void keep_message_context_in_use(WebKitWebView* view) {
    const guint source = g_timeout_add_seconds(
        message_context_keep_seconds,
        [](gpointer data) -> gboolean {
            webkit_web_view_evaluate_javascript(
                WEBKIT_WEB_VIEW(data), "0", -1, "tessellane-keep", nullptr, nullptr,
                [](GObject* view, GAsyncResult* result, gpointer) {
                    GObjectPtr<JSCValue>(
                        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
                },
                nullptr);
            return G_SOURCE_CONTINUE;
        },
        view);
    g_signal_connect_swapped(view, "destroy", G_CALLBACK(+[](gpointer id) { g_source_remove(GPOINTER_TO_UINT(id)); }),
                             GUINT_TO_POINTER(source));
}

void return_text(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    GObjectPtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
}

// An answer goes to the document that asked or nowhere: not to one loaded since, nor to the
// page of an engine process that ended. Main thread.
bool still_shown(AppHandle& app, const std::string& owner, std::uint64_t page) {
    WindowState* window = app.impl().window(owner);
    return window != nullptr && window->page == page;
}

// Replies go back on the main thread, whoever answers. A large value does not ride in the
// message, which the engine copies and converts on both sides: the page fetches it once instead.
Responder make_responder(AppHandle& app, WebKitScriptMessageReply* reply, JSCContext* context, std::string owner,
                         std::uint64_t page) {
    std::shared_ptr<WebKitScriptMessageReply> shared =
        Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>(webkit_script_message_reply_ref(reply));
    auto send = [&app, shared, context, owner, page](std::string text) {
        app.run_on_main([&app, shared, context, owner, page, text = std::move(text)] {
            if (still_shown(app, owner, page)) return_text(shared.get(), context, text);
        });
    };
    auto resolve = [&app, send, shared, context, owner, page](std::string json_text) {
        if (json_text.size() < kept_reply_threshold) return send(bridge_reply_ok(json_text));
        app.run_on_main([&app, shared, context, owner, page, text = std::move(json_text)]() mutable {
            if (!still_shown(app, owner, page)) return;
            if (auto url = keep_reply(app, owner, std::move(text))) {
                return_text(shared.get(), context, bridge_reply_kept(*url));
            }
        });
    };
    return Responder(std::move(resolve), [send](nlohmann::json error) { send(bridge_reply_error(error)); });
}

CallOrigin origin_of(WindowState& window) {
    const char* uri = webkit_web_view_get_uri(window.view);
    std::string url = uri != nullptr ? uri : "";
    bool local = on_page_origin(url);
    return CallOrigin{window.label, window.label, local, url};
}

// The engine names no frame or origin with a message: every frame of the page can post to the
// channel. Only the top document is given the view's key (see create_window), so a message
// without it comes from a frame inside the page, and nothing answers it; nor does anything
// answer while the top document is not our own page. A message that cannot be read is refused,
// so the page's call ends with why rather than with an empty answer.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* bridge = static_cast<Bridge*>(data);
    AppHandle& app = *bridge->app;
    if (!origin_of(*bridge->window).local) return TRUE;
    std::optional<std::string> text;
    if (jsc_value_is_string(value)) {
        text = GCharsPtr(jsc_value_to_string(value)).get();
    }
    auto request = read_bridge_message(text, bridge->window->channel_key);
    if (request && !*request) return TRUE;
    const std::uint64_t page = bridge->window->page;
    Responder responder =
        make_responder(app, reply, kept_message_context(jsc_value_get_context(value)), bridge->window->label, page);
    if (!request) {
        responder.reject(request.error().display());
        return TRUE;
    }
    Call call{std::move((*request)->cmd), Payload(std::move((*request)->args)), responder};
    // The origin is taken now: the page may have moved on by the time a held call runs.
    route_page_call(app, std::move(call), origin_of(*bridge->window));
    return TRUE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* window = static_cast<WindowState*>(data);
    window->press_button = event->button;
    window->press_x = static_cast<gint>(std::lround(event->x_root));
    window->press_y = static_cast<gint>(std::lround(event->y_root));
    window->press_time = event->time;
    return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    static_cast<WindowState*>(data)->state = event->new_window_state;
    return FALSE;
}

void add_script(WebKitUserContentManager* manager, const std::string& source,
                WebKitUserContentInjectedFrames frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME) {
    Owned<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
}

void set_icon(GtkWindow* window, const Icon& icon) {
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4) {
        return;
    }
    GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
    GObjectPtr<GdkPixbuf> pixbuf(
        gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4));
    gtk_window_set_icon(window, pixbuf.get());
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* app = static_cast<AppHandle*>(data);
    WindowState* main = app->impl().window("main");
    if (main == nullptr && !app->impl().windows.empty()) main = app->impl().windows.begin()->second.get();
    return main != nullptr ? main->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* app = static_cast<AppHandle*>(data);
    Owned<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), app->config().product_name.c_str());
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), app);
}

void load_start_page(WindowState& window) {
    gtk_stack_set_visible_child_name(window.stack, "page");
    expect_first_load(window.view);
    webkit_web_view_load_uri(window.view, window.start_url.c_str());
}

void show_ended_message(WindowState& window, WebKitWebProcessTerminationReason reason) {
    if (window.ended_label == nullptr) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
        gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
        gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
        window.ended_label = gtk_label_new(nullptr);
        gtk_label_set_line_wrap(GTK_LABEL(window.ended_label), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(window.ended_label), 60);
        gtk_label_set_selectable(GTK_LABEL(window.ended_label), TRUE);
        GtkWidget* retry = gtk_button_new_with_label(page_end_retry_label);
        gtk_widget_set_halign(retry, GTK_ALIGN_CENTER);
        g_signal_connect(
            retry, "clicked",
            G_CALLBACK(+[](GtkButton*, gpointer data) { load_start_page(*static_cast<WindowState*>(data)); }), &window);
        gtk_box_pack_start(GTK_BOX(box), window.ended_label, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), retry, FALSE, FALSE, 0);
        gtk_stack_add_named(window.stack, box, "ended");
        gtk_widget_show_all(box);
        g_object_set_data(G_OBJECT(box), "retry", retry);
    }
    gtk_label_set_text(GTK_LABEL(window.ended_label), page_end_message(reason).c_str());
    gtk_stack_set_visible_child_name(window.stack, "ended");
    GtkWidget* box = gtk_stack_get_child_by_name(window.stack, "ended");
    gtk_widget_grab_focus(GTK_WIDGET(g_object_get_data(G_OBJECT(box), "retry")));
}

// The engine's process behind the page ended (a crash, a kill, no memory left): the page and
// every call it made are gone. A window that kept its last frame would look alive and answer
// nothing, so the page is loaded again, and its start offers what it had journalled.
void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* owner = static_cast<WindowOwner*>(data);
    AppHandle::Impl& impl = owner->app->impl();
    WindowState* window = impl.window(owner->label);
    if (window == nullptr) return;
    ++window->page;
    impl.pending.drop_owner(owner->label);
    impl.saves.drop_owner(owner->label);
    // A run in full screen has no frame to close the window by; the page starts as configured.
    if (!window->settings.fullscreen) gtk_window_unfullscreen(window->window);
    const auto now = std::chrono::steady_clock::now();
    const PageEndAnswer answer = answer_page_end(window->page_ended, now);
    window->page_ended = now;
    if (answer == PageEndAnswer::Reload) {
        log(LogLevel::Error, "window",
            "the page's web process ended (" + page_end_reason(reason) + "); loading the page again");
        load_start_page(*window);
    } else {
        log(LogLevel::Error, "window",
            "the page's web process ended again (" + page_end_reason(reason) +
                "); showing a message with a way to try again");
        show_ended_message(*window, reason);
    }
}

}  // namespace

void enable_automation(AppHandle& app, WebKitWebContext* context) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
}

void dispatch_event(WebKitWebView* view, const std::string& event, const nlohmann::json& payload) {
    const auto replace = nlohmann::json::error_handler_t::replace;
    std::string script = "window.__TESSELLANE__ && window.__TESSELLANE__.__dispatch(" +
                         nlohmann::json(event).dump(-1, ' ', false, replace) + "," +
                         payload.dump(-1, ' ', false, replace) + ");";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void route_page_call(AppHandle& app, Call call, CallOrigin origin) {
    WindowState* window = app.impl().window(origin.window_label);
    const std::uint64_t page = window != nullptr ? window->page : 0;
    auto route = [&app, call = std::move(call), origin = std::move(origin), page]() mutable {
        // A call held for a page that has gone since is not made at all.
        if (!still_shown(app, origin.window_label, page)) return;
        Routes routes{
            app.context().permissions,
            [&app](const PluginKey& key, Call& call, const CallOrigin& origin) {
                Plugin* module = app.impl().module(key.module);
                return module != nullptr && module->handle(app, key.command, call, origin);
            },
            [&app](Call& call) { return app.impl().handler && app.impl().handler(app, call); },
        };
        route_call(call, origin, routes);
    };
    if (app.impl().setup_done) {
        route();
    } else {
        app.impl().held_calls.emplace_back(std::move(route));
    }
}

namespace {

// A toplevel is GTK's own until it is destroyed.
using ToplevelPtr = Owned<GtkWidget, gtk_widget_destroy>;
using ContentManagerPtr = GObjectPtr<WebKitUserContentManager>;

// The toplevel window with the size, limits, flags, place and icon its settings give.
ToplevelPtr new_toplevel(AppHandle& app, const WindowSettings& settings) {
    ToplevelPtr widget(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    if (widget == nullptr) return nullptr;
    GtkWindow* window = GTK_WINDOW(widget.get());
    gtk_window_set_title(window, settings.title.c_str());
    gtk_window_set_default_size(window, static_cast<gint>(settings.width), static_cast<gint>(settings.height));
    GdkGeometry hints{};
    int mask = 0;
    if (settings.min_width || settings.min_height) {
        hints.min_width = static_cast<gint>(settings.min_width.value_or(0));
        hints.min_height = static_cast<gint>(settings.min_height.value_or(0));
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (settings.max_width || settings.max_height) {
        hints.max_width = static_cast<gint>(settings.max_width.value_or(G_MAXSHORT));
        hints.max_height = static_cast<gint>(settings.max_height.value_or(G_MAXSHORT));
        mask |= GDK_HINT_MAX_SIZE;
    }
    if (mask != 0) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
    gtk_window_set_resizable(window, settings.resizable);
    gtk_window_set_decorated(window, settings.decorations);
    gtk_window_set_deletable(window, settings.closable);
    gtk_window_set_keep_above(window, settings.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
    if (settings.center) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    } else if (settings.x && settings.y) {
        gtk_window_move(window, static_cast<gint>(*settings.x), static_cast<gint>(*settings.y));
    }
    if (app.context().icon) set_icon(window, *app.context().icon);
    return widget;
}

// The page's scripts (the view's key first) and the channel its calls come by.
Result<ContentManagerPtr> new_content_manager(AppHandle& app, WindowState& w) {
    AppHandle::Impl& impl = app.impl();
    ContentManagerPtr owned(webkit_user_content_manager_new());
    WebKitUserContentManager* manager = owned.get();
    w.channel_key = random_token();
    add_script(manager, "Object.defineProperty(window, '__TESSELLANE_KEY__', {value: '" + w.channel_key +
                            "', configurable: true});");
    add_script(manager, posted_body_script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    add_script(manager, app.config().init_script);
    for (const auto& list : {&impl.builtins, &impl.plugins}) {
        for (const auto& plugin : *list) {
            for (const std::string& script : plugin->page_scripts()) add_script(manager, script);
        }
    }
    auto* bridge = new Bridge{&app, &w};
    g_signal_connect_data(
        manager, "script-message-with-reply-received::tessellane", G_CALLBACK(on_message), bridge,
        [](gpointer data, GClosure*) { delete static_cast<Bridge*>(data); }, static_cast<GConnectFlags>(0));
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager, "tessellane", nullptr)) {
        return fail(Error::invalid("the IPC channel could not be registered"));
    }
    return owned;
}

void connect_owned(gpointer instance, const char* signal, GCallback handler, AppHandle& app, const std::string& label) {
    g_signal_connect_data(
        instance, signal, handler, new WindowOwner{&app, label},
        [](gpointer data, GClosure*) { delete static_cast<WindowOwner*>(data); }, static_cast<GConnectFlags>(0));
}

// The web view over the manager, locked down, and what its page's loads, closes and ends do.
GtkWidget* new_web_view(AppHandle& app, WindowState& w, ContentManagerPtr manager, GtkWidget* toplevel) {
    AppHandle::Impl& impl = app.impl();
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl.web_context, "user-content-manager",
                                manager.get(), "is-controlled-by-automation", impl.automation ? TRUE : FALSE, nullptr));
    w.view = WEBKIT_WEB_VIEW(view);
    WebKitSettings* web_settings = webkit_web_view_get_settings(w.view);
    webkit_settings_set_enable_developer_extras(web_settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(web_settings, FALSE);
    guard_navigation(w.view, impl.automation);
    keep_message_context_in_use(w.view);
    g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), &w);
    g_signal_connect(toplevel, "window-state-event", G_CALLBACK(on_window_state), &w);
    // Replies kept for a page that loads again would wait for a reader that is gone.
    connect_owned(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                      auto* owner = static_cast<WindowOwner*>(data);
                      if (event != WEBKIT_LOAD_STARTED) return;
                      AppHandle::Impl& impl = owner->app->impl();
                      impl.pending.drop_owner(owner->label);
                      impl.saves.drop_owner(owner->label);
                      if (WindowState* window = impl.window(owner->label)) ++window->page;
                  }),
                  app, w.label);
    // The engine asks its view to close (an automation session ending, or window.close());
    // closing the window then ends the program the same way the user closing it does.
    g_signal_connect(view, "close",
                     G_CALLBACK(+[](WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }),
                     toplevel);
    connect_owned(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), app, w.label);
    return view;
}

// A closed window forgets its label and its replies; the last one ends the program.
void forget_on_destroy(AppHandle& app, GtkWidget* toplevel, const std::string& label) {
    connect_owned(toplevel, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                      auto* closing = static_cast<WindowOwner*>(data);
                      AppHandle::Impl& impl = closing->app->impl();
                      {
                          std::lock_guard lock(impl.labels_mutex);
                          impl.labels.erase(closing->label);
                      }
                      impl.pending.drop_owner(closing->label);
                      impl.saves.drop_owner(closing->label);
                      impl.windows.erase(closing->label);
                      if (impl.windows.empty()) closing->app->exit(0);
                  }),
                  app, label);
}

// A path without a scheme is one of our own assets.
std::string start_url_of(std::string url) {
    if (url.find("://") == std::string::npos) {
        while (!url.empty() && url.front() == '/') url.erase(0, 1);
        url = std::string(page_origin) + "/" + url;
    }
    return url;
}

void show(WindowState& w, GtkWidget* toplevel, GtkWidget* view) {
    const WindowSettings& settings = w.settings;
    if (settings.maximized) gtk_window_maximize(w.window);
    if (settings.fullscreen) gtk_window_fullscreen(w.window);
    if (settings.visible) {
        gtk_widget_show_all(toplevel);
        if (settings.focus) gtk_window_present(w.window);
    } else {
        gtk_widget_show(view);
        gtk_widget_show(GTK_WIDGET(w.stack));
    }
}

}  // namespace

Status create_window(AppHandle& app, const WindowSettings& settings) {
    AppHandle::Impl& impl = app.impl();
    if (impl.windows.contains(settings.label)) {
        return fail(Error::invalid("a window labelled " + settings.label + " exists already"));
    }
    auto state = std::make_unique<WindowState>();
    WindowState* w = state.get();
    w->label = settings.label;
    w->settings = settings;
    w->always_on_top = settings.always_on_top;

    ToplevelPtr toplevel = new_toplevel(app, settings);
    if (toplevel == nullptr) return fail(Error::invalid("the toolkit could not create a window"));
    auto manager = new_content_manager(app, *w);
    if (!manager) return std::unexpected(std::move(manager.error()));
    GtkWidget* widget = toplevel.release();  // from here on GTK's, destroyed with the window
    w->window = GTK_WINDOW(widget);
    GtkWidget* view = new_web_view(app, *w, std::move(*manager), widget);
    w->stack = GTK_STACK(gtk_stack_new());
    gtk_stack_add_named(w->stack, view, "page");
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(w->stack));
    forget_on_destroy(app, widget, settings.label);

    impl.windows.emplace(settings.label, std::move(state));
    {
        std::lock_guard lock(impl.labels_mutex);
        impl.labels.insert(settings.label);
    }
    w->start_url = start_url_of(settings.url);
    webkit_web_view_load_uri(w->view, w->start_url.c_str());
    show(*w, widget, view);
    return {};
}

}  // namespace tessellane::framework
