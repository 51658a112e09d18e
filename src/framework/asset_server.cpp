#include <libsoup/soup.h>

#include "framework/app_internal.hpp"
#include "framework/content_type.hpp"

namespace tessellane::framework {
namespace {

void answer(WebKitURISchemeRequest* request, gpointer data) {
    auto* app = static_cast<AppHandle*>(data);
    const Context& context = app->context();
    const char* path = webkit_uri_scheme_request_get_path(request);
    const char* request_path = path != nullptr ? path : "/";
    std::optional<ServedFile> asset;
    if (context.asset_rules) asset = context.asset_rules(request_path);
    if (!asset) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", path);
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const std::string content_type = content_type_for(asset->path);
    const gsize size = asset->body.size();
    auto* owned = new std::vector<std::uint8_t>(std::move(asset->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), size, [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    if (asset->csp) soup_message_headers_append(headers, "Content-Security-Policy", asset->csp->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace

void register_asset_scheme(AppHandle& app, WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, page_scheme, answer, &app, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, page_scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, page_scheme);
}

}  // namespace tessellane::framework
