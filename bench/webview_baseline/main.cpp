// The least a GTK window with a web view needs to do what the program does: serve a page from
// its own URI scheme and answer the page's messages with a reply. The start-up, memory and round
// trip of this program are the yardstick the program is measured against.
//
// Usage: webview_baseline --page=DIR [--automation]
// The page is read from DIR at baseline://localhost/<path>; a message posted to the handler
// "baseline" is answered with {"ok":true,"value":<the message>}.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string page_dir;
WebKitWebView* main_view = nullptr;

const char* content_type(const std::string& path) {
    auto ends = [&](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        return path.size() >= n && path.compare(path.size() - n, n, suffix) == 0;
    };
    if (ends(".html")) return "text/html";
    if (ends(".js")) return "text/javascript";
    if (ends(".css")) return "text/css";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    if (ends(".json")) return "application/json";
    return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    // Anything climbing out of the page's folder is not part of the page.
    gchar* contents = nullptr;
    gsize size = 0;
    if (path.find("..") != std::string::npos ||
        !g_file_get_contents((page_dir + path).c_str(), &contents, &size, nullptr)) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(size), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), content_type(path));
    g_object_unref(stream);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    gchar* text = jsc_value_to_string(value);
    std::string answer = std::string("{\"ok\":true,\"value\":") + text + "}";
    g_free(text);
    JSCValue* result = jsc_value_new_string(jsc_value_get_context(value), answer.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    return TRUE;
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer) { return main_view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "webview_baseline");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    bool automation = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) automation = true;
        if (std::strncmp(argv[i], "--page=", 7) == 0) page_dir = argv[i] + 7;
    }
    if (page_dir.empty()) {
        if (const char* env = g_getenv("WEBVIEW_BASELINE_PAGE")) page_dir = env;
    }
    if (page_dir.empty()) {
        std::fprintf(stderr, "usage: webview_baseline --page=DIR [--automation]\n");
        return 2;
    }
    // The same engine settings as the program, so that the comparison is of everything else.
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "baseline", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "baseline");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "baseline");
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
    }

    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    g_signal_connect(manager, "script-message-with-reply-received::baseline", G_CALLBACK(on_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "baseline", nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "webview_baseline");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    main_view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager,
                                     "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
    g_object_unref(manager);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(main_view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(main_view, "baseline://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
