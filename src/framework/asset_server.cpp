/*
 * Serves the page's files on the page scheme. The context's asset rules pick the file for each
 * request path, and it is answered with a content type taken from its stored path and, when the
 * rules gave one, its own Content-Security-Policy header; with no rules or no match the request
 * fails as not found.
 */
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
        GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", path));
        webkit_uri_scheme_request_finish_error(request, error.get());
        return;
    }
    GBytesPtr bytes = bytes_owning(std::move(asset->body));
    // The type follows the stored path that answered, not the request path, so "/" answered by
    // index.html goes out as text/html.
    const std::string type = content_type_for(asset->path);
    if (asset->csp) {
        return finish_with_body(request, std::move(bytes), type, {{"Content-Security-Policy", asset->csp->c_str()}});
    }
    finish_with_body(request, std::move(bytes), type, {});
}

}  // namespace

void register_asset_scheme(AppHandle& app, WebKitWebContext* context) {
    register_own_scheme(app, context, page_scheme, answer);
}

}  // namespace tessellane::framework
