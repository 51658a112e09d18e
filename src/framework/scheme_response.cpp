/*
 * Registers the app's own URI schemes with WebKit and ends their requests with a 200 response
 * carrying a body and extra headers.
 */
#include <libsoup/soup.h>

#include "framework/app_internal.hpp"

namespace tessellane::framework {

void register_own_scheme(AppHandle& app, WebKitWebContext* context, const char* scheme,
                         WebKitURISchemeRequestCallback answer) {
    // Each request callback gets &app as its data, which the callback casts back.
    webkit_web_context_register_uri_scheme(context, scheme, answer, &app, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marked secure and CORS-enabled so the page can fetch from the scheme and be let read replies
    // by their CORS headers.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

void finish_with_body(WebKitURISchemeRequest* request, GBytesPtr body, const std::string& content_type,
                      std::initializer_list<std::pair<const char*, const char*>> headers) {
    // The size is read before the reference to the bytes is released.
    const gsize size = g_bytes_get_size(body.get());
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
    // The memory stream holds its own reference to the bytes, so this one can go.
    body.reset();
    GObjectPtr<WebKitURISchemeResponse> owned(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
    stream.reset();
    WebKitURISchemeResponse* response = owned.get();
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    // Content-Type goes into both the response and its header list.
    SoupMessageHeaders* fields = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(fields, "Content-Type", content_type.c_str());
    for (const auto& [name, value] : headers) soup_message_headers_append(fields, name, value);
    webkit_uri_scheme_response_set_http_headers(response, fields);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace tessellane::framework
