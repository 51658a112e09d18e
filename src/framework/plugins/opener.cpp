/*
 * Provides the "opener" plug-in, which opens URLs with the desktop's default handler and shows
 * files in the file manager. A page script turns new-window clicks on web, mail and phone links
 * into open_url calls. handle checks each URL against the "opener" scope before launching it
 * asynchronously. reveal_item_in_dir asks the session bus FileManager1 service to show the items.
 * When there is no bus or that call fails, it opens the first item's parent folder instead. Each
 * asynchronous step carries a copy of the responder in a heap object that its completion callback
 * takes back and frees.
 */
#include <gio/gio.h>

#include <filesystem>

#include "framework/args.hpp"
#include "framework/gobject.hpp"
#include "framework/plugins/plugins.hpp"
#include "text/glob.hpp"

namespace tessellane::framework::plugins {
namespace {

// A new-window click on an http(s), mailto or tel link goes to the system's handler.
constexpr const char* link_script = R"js((function () {
  'use strict';
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    var path = event.composedPath ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      if (path[i] instanceof HTMLAnchorElement) {
        anchor = path[i];
        break;
      }
    }
    if (!anchor || !anchor.href) {
      return;
    }
    var newWindow = anchor.target === '_blank' || event.ctrlKey || event.shiftKey;
    var url;
    try {
      url = new URL(anchor.href);
    } catch (error) {
      return;
    }
    var scheme = url.protocol;
    if (!newWindow || ['http:', 'https:', 'mailto:', 'tel:'].indexOf(scheme) === -1) {
      return;
    }
    event.preventDefault();
    window.__TESSELLANE__.invoke('plugin:opener|open_url', { url: url.toString() });
  });
})();)js";

// Deny patterns are checked first, so a URL that matches both lists is refused. Only objects with
// a string "url" key count, and with no allow entry nothing is allowed.
bool url_in_scope(const Scope& scope, const std::string& url) {
    auto matches = [&url](const nlohmann::json& value) {
        if (!value.is_object() || !value.contains("url") || !value["url"].is_string()) return false;
        // A pattern that does not compile matches nothing.
        auto pattern = Glob::compile(value["url"].get<std::string>());
        return pattern && pattern->matches(url);
    };
    for (const nlohmann::json& denied : scope.deny) {
        if (matches(denied)) return false;
    }
    for (const nlohmann::json& allowed : scope.allow) {
        if (matches(allowed)) return true;
    }
    return false;
}

// The responder is copied into a heap Pending because the call may be gone by the time GIO
// finishes.
void open_uri_async(const Call& call, const std::string& uri) {
    struct Pending {
        Responder responder;
    };
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            // Taking ownership first frees Pending whichever branch runs.
            std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
            GError* error = nullptr;
            const bool launched = g_app_info_launch_default_for_uri_finish(result, &error);
            // The error is freed at the end of the callback, after the reject below has read its
            // message.
            GErrorPtr owned(error);
            if (launched) {
                pending->responder.resolve("null");
            } else {
                pending->responder.reject(std::string("failed to open: ") + error->message);
            }
        },
        new Pending{call.responder});
}

class Opener final : public Plugin {
public:
    std::string name() const override { return "opener"; }
    std::vector<std::string> page_scripts() const override { return {link_script}; }

    bool handle(AppHandle& app, const std::string& command, Call& call, const CallOrigin&) override {
        if (command == "open_url") {
            auto url = string_arg(call, "url");
            if (!url) {
                call.responder.reject(missing_arg_text(call, "url", "a string"));
                return true;
            }
            // Any "with" string is refused before the scope is checked, even for an allowed URL.
            if (auto with = string_arg(call, "with")) {
                call.responder.reject("opening a URL with a chosen program is not supported");
                return true;
            }
            // Without a scopes provider the empty Scope allows nothing, so every URL is refused.
            Scope scope = app.context().scopes ? app.context().scopes("opener") : Scope{};
            if (!url_in_scope(scope, *url)) {
                call.responder.reject("Not allowed to open url " + *url);
                return true;
            }
            open_uri_async(call, *url);
            return true;
        }
        if (command == "reveal_item_in_dir") {
            reveal(call);
            return true;
        }
        return false;
    }

private:
    static void reveal(Call& call) {
        std::vector<std::string> paths;
        // A "paths" array takes precedence over "path". Non-string items are skipped; if none
        // remain, the call is rejected as if paths were missing.
        if (const nlohmann::json* list = arg(call, "paths"); list != nullptr && list->is_array()) {
            for (const auto& item : *list) {
                if (item.is_string()) paths.push_back(item.get<std::string>());
            }
        } else if (auto path = string_arg(call, "path")) {
            paths.push_back(*path);
        }
        if (paths.empty()) {
            call.responder.reject(missing_arg_text(call, "paths", "a list of paths"));
            return;
        }
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        for (const std::string& path : paths) {
            std::error_code ec;
            // A relative path is resolved against the process's current folder.
            std::filesystem::path absolute = std::filesystem::absolute(path, ec);
            // One missing path rejects the whole call and nothing is shown. The builder is cleared
            // because g_variant_new will never take it.
            if (ec || !std::filesystem::exists(absolute, ec)) {
                g_variant_builder_clear(&uris);
                call.responder.reject("path does not exist: " + path);
                return;
            }
            GCharsPtr uri(g_filename_to_uri(absolute.c_str(), nullptr, nullptr));
            // A path that g_filename_to_uri cannot convert is left out without notice.
            if (uri != nullptr) g_variant_builder_add(&uris, "s", uri.get());
        }
        // Only the first item's folder is the fallback: for ["/a/b.txt", "/c/d.txt"] it is "/a".
        std::string parent = std::filesystem::absolute(paths.front()).parent_path().string();
        struct Pending {
            Responder responder;
            std::string parent;
        };
        GError* error = nullptr;
        GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        GErrorPtr owned_error(error);
        if (bus == nullptr) {
            // The builder would otherwise leak, since the D-Bus call that consumes it is not made.
            g_variant_builder_clear(&uris);
            open_folder(call.responder, parent);
            return;
        }
        // g_variant_new consumes the builder. The empty second argument is the startup id, and the
        // timeout is in milliseconds.
        g_dbus_connection_call(
            bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
            "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                GError* error = nullptr;
                GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error));
                GErrorPtr owned_error(error);
                // Any failed reply, not only a missing file manager, leads to opening the folder.
                if (reply != nullptr) {
                    pending->responder.resolve("null");
                } else {
                    // No file manager on the bus: open the folder instead.
                    open_folder(pending->responder, pending->parent);
                }
            },
            new Pending{call.responder, parent});
    }

    static void open_folder(const Responder& responder, const std::string& folder) {
        GCharsPtr uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
        // This Call exists only to carry the responder, because open_uri_async reads nothing else
        // from it.
        Call call{"plugin:opener|reveal_item_in_dir", Payload(nlohmann::json::object()), responder};
        // A folder that cannot become a URI is passed as a bare path.
        open_uri_async(call, uri != nullptr ? uri.get() : folder);
    }
};

}  // namespace

std::unique_ptr<Plugin> opener() { return std::make_unique<Opener>(); }

}  // namespace tessellane::framework::plugins
