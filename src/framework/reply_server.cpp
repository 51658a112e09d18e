#include "framework/app_internal.hpp"

namespace tessellane::framework {
namespace {

constexpr const char* reply_scheme = "ipc";
constexpr const char* reply_origin = "ipc://localhost/";
constexpr guint sweep_seconds = 10;

void refuse(WebKitURISchemeRequest* request, const char* why) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, why);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void answer(WebKitURISchemeRequest* request, gpointer data) {
    AppHandle::Impl& impl = static_cast<AppHandle*>(data)->impl();
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (method == nullptr || std::string_view(method) != "GET") return refuse(request, "only GET is served");
    // Only our own page may read its replies: not another view, not a page it was led to.
    WindowState* window = impl.window_of(webkit_uri_scheme_request_get_web_view(request));
    const char* shown = window != nullptr ? webkit_web_view_get_uri(window->view) : nullptr;
    if (shown == nullptr || !on_page_origin(shown)) return refuse(request, "not asked by the page");
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string_view address = uri != nullptr ? uri : "";
    if (!address.starts_with(reply_origin)) return refuse(request, "no such reply");
    auto body = impl.pending.take(address.substr(std::string_view(reply_origin).size()), window->label,
                                  PendingBodies::Clock::now());
    if (!body) return refuse(request, "no such reply");

    finish_with_body(request, bytes_owning(std::move(*body)), "application/json; charset=utf-8",
                     {{"Access-Control-Allow-Origin", page_origin}, {"Cache-Control", "no-store"}});
}

gboolean sweep(gpointer data) {
    AppHandle::Impl& impl = static_cast<AppHandle*>(data)->impl();
    impl.pending.drop_expired(PendingBodies::Clock::now());
    if (!impl.pending.empty()) return G_SOURCE_CONTINUE;
    impl.pending_sweep = 0;
    return G_SOURCE_REMOVE;
}

}  // namespace

void register_reply_scheme(AppHandle& app, WebKitWebContext* context) {
    register_own_scheme(app, context, reply_scheme, answer);
}

std::optional<std::string> keep_reply(AppHandle& app, const std::string& owner, std::string body) {
    AppHandle::Impl& impl = app.impl();
    if (impl.window(owner) == nullptr) return std::nullopt;
    std::string token = impl.pending.keep(owner, std::move(body), PendingBodies::Clock::now());
    if (impl.pending_sweep == 0) impl.pending_sweep = g_timeout_add_seconds(sweep_seconds, sweep, &app);
    return reply_origin + token;
}

}  // namespace tessellane::framework
