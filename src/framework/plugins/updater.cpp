#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/minisign.hpp"
#include "framework/plugins/plugins.hpp"
#include "framework/semver.hpp"

namespace tessellane::framework::plugins {
namespace {

constexpr const char* insecure_endpoint = "The configured updater endpoint must use a secure protocol like `https`.";
constexpr const char* no_endpoints = "Updater does not have any endpoints set.";
constexpr const char* progress_event = "updater://download-progress";

enum class Bundle { AppImage, Deb, Rpm };

Bundle running_bundle() {
    if (const char* appimage = std::getenv("APPIMAGE"); appimage != nullptr && appimage[0] == '/') return Bundle::AppImage;
    if (g_file_test("/usr/bin/dpkg", G_FILE_TEST_IS_EXECUTABLE)) return Bundle::Deb;
    return Bundle::Rpm;
}

const char* bundle_name(Bundle bundle) {
    switch (bundle) {
        case Bundle::AppImage: return "appimage";
        case Bundle::Deb: return "deb";
        case Bundle::Rpm: return "rpm";
    }
    return "appimage";
}

bool is_https(const std::string& url) {
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) return false;
    bool secure = g_strcmp0(g_uri_get_scheme(uri), "https") == 0;
    g_uri_unref(uri);
    return secure;
}

struct Release {
    std::string version;
    std::string url;
    std::string signature;
    nlohmann::json raw;
};

class Updater final : public Plugin {
public:
    ~Updater() override {
        if (session_ != nullptr) g_object_unref(session_);
    }

    std::string name() const override { return "updater"; }

    std::expected<PluginStart, std::string> initialize(AppHandle& app) override {
        const nlohmann::json& all = app.config().plugin_settings;
        if (all.is_object() && all.contains("updater") && all["updater"].is_object()) {
            const nlohmann::json& settings = all["updater"];
            if (settings.contains("endpoints") && settings["endpoints"].is_array()) {
                for (const auto& endpoint : settings["endpoints"]) {
                    if (endpoint.is_string()) endpoints_.push_back(endpoint.get<std::string>());
                }
            }
            pubkey_ = settings.value("pubkey", std::string());
        }
        current_version_ = app.config().version;
        return PluginStart{};
    }

    bool handle(AppHandle& app, const std::string& command, Call& call, const CallOrigin&) override {
        if (command == "check") {
            check(call);
        } else if (command == "download") {
            download(app, call, false);
        } else if (command == "install") {
            install(call);
        } else if (command == "download_and_install") {
            download(app, call, true);
        } else {
            return false;
        }
        return true;
    }

private:
    SoupSession* session() {
        if (session_ == nullptr) session_ = soup_session_new_with_options("timeout", 60, nullptr);
        return session_;
    }

    // ---- check ----

    void check(Call& call) {
        if (endpoints_.empty()) return call.responder.reject(no_endpoints);
        for (const std::string& endpoint : endpoints_) {
            if (!is_https(endpoint)) return call.responder.reject(insecure_endpoint);
        }
        fetch_manifest(call.responder, 0, "");
    }

    void fetch_manifest(Responder responder, std::size_t index, std::string last_error) {
        if (index >= endpoints_.size()) {
            responder.reject("Could not fetch a valid release JSON from the remote: " + last_error);
            return;
        }
        SoupMessage* message = soup_message_new("GET", endpoints_[index].c_str());
        if (message == nullptr) return fetch_manifest(responder, index + 1, "invalid endpoint URL");
        soup_message_headers_append(soup_message_get_request_headers(message), "Accept", "application/json");
        struct Pending {
            Updater* self;
            Responder responder;
            std::size_t index;
            SoupMessage* message;
        };
        soup_session_send_and_read_async(
            session(), message, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                GError* error = nullptr;
                GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
                guint status = soup_message_get_status(p->message);
                g_object_unref(p->message);
                if (body == nullptr) {
                    std::string text = error->message;
                    g_error_free(error);
                    return p->self->fetch_manifest(p->responder, p->index + 1, text);
                }
                gsize size = 0;
                const char* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
                std::string text(bytes != nullptr ? bytes : "", size);
                g_bytes_unref(body);
                if (status < 200 || status >= 300) {
                    return p->self->fetch_manifest(p->responder, p->index + 1, "HTTP status " + std::to_string(status));
                }
                p->self->take_manifest(p->responder, text, p->index);
            },
            new Pending{this, responder, index, message});
    }

    void take_manifest(const Responder& responder, const std::string& text, std::size_t index) {
        nlohmann::json manifest = nlohmann::json::parse(text, nullptr, false);
        if (manifest.is_discarded() || !manifest.is_object() || !manifest.contains("version") ||
            !manifest["version"].is_string()) {
            return fetch_manifest(responder, index + 1, "the release manifest is not valid");
        }
        Release release;
        release.version = manifest["version"].get<std::string>();
        release.raw = manifest;
        auto newer = compare_versions(release.version, current_version_);
        if (!newer) return responder.reject("the release manifest's version " + release.version + " is not a version");
        if (*newer <= 0) {
            pending_.reset();
            return responder.resolve("null");
        }
        const nlohmann::json* platform = find_platform(manifest);
        if (platform == nullptr) return responder.reject("the release has no download for this platform");
        release.url = platform->value("url", std::string());
        release.signature = platform->value("signature", std::string());
        // Downloads go over the same secure transport as the check.
        if (!is_https(release.url)) return responder.reject(insecure_endpoint);
        if (release.signature.empty()) return responder.reject("the release has no signature");
        nlohmann::json answer{{"currentVersion", current_version_},
                              {"version", release.version},
                              {"date", manifest.value("pub_date", nlohmann::json(nullptr))},
                              {"body", manifest.value("notes", nlohmann::json(nullptr))},
                              {"rawJson", manifest}};
        pending_ = std::move(release);
        downloaded_.clear();
        responder.resolve(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }

    const nlohmann::json* find_platform(const nlohmann::json& manifest) const {
        if (!manifest.contains("platforms") || !manifest["platforms"].is_object()) return nullptr;
        const nlohmann::json& platforms = manifest["platforms"];
        std::string base = std::string("linux-") + (sizeof(void*) == 8 ? "x86_64" : "i686");
        for (const std::string& key : {base + "-" + bundle_name(running_bundle()), base}) {
            if (platforms.contains(key) && platforms[key].is_object()) return &platforms[key];
        }
        return nullptr;
    }

    // ---- download ----

    struct Download {
        Updater* self;
        AppHandle* app;
        Responder responder;
        bool then_install;
        SoupMessage* message = nullptr;
        GInputStream* stream = nullptr;
        std::vector<std::uint8_t> bytes;
        std::int64_t content_length = -1;
    };

    void download(AppHandle& app, Call& call, bool then_install) {
        if (!pending_) return call.responder.reject("there is no update to download; check for one first");
        SoupMessage* message = soup_message_new("GET", pending_->url.c_str());
        if (message == nullptr) return call.responder.reject("the update's download URL is not valid");
        auto* d = new Download{this, &app, call.responder, then_install, message, nullptr, {}, -1};
        soup_session_send_async(session(), message, G_PRIORITY_DEFAULT, nullptr, on_sent, d);
    }

    static void finish_download(Download* d, std::optional<std::string> error) {
        std::unique_ptr<Download> owned(d);
        if (d->stream != nullptr) g_object_unref(d->stream);
        g_object_unref(d->message);
        if (error) return d->responder.reject(*error);
        Updater* self = d->self;
        if (!self->pending_) return d->responder.reject("the update was withdrawn while it downloaded");
        auto verified = verify_minisign(self->pubkey_, self->pending_->signature, d->bytes);
        if (!verified) return d->responder.reject("the update was not installed: " + verified.error());
        self->downloaded_ = std::move(d->bytes);
        if (d->then_install) return self->install_bytes(d->responder);
        d->responder.resolve("null");
    }

    static void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
        auto* d = static_cast<Download*>(data);
        GError* error = nullptr;
        d->stream = soup_session_send_finish(SOUP_SESSION(source), result, &error);
        if (d->stream == nullptr) {
            std::string text = std::string("the update could not be downloaded: ") + error->message;
            g_error_free(error);
            return finish_download(d, text);
        }
        guint status = soup_message_get_status(d->message);
        if (status < 200 || status >= 300) {
            return finish_download(d, "the update could not be downloaded: HTTP status " + std::to_string(status));
        }
        d->content_length = soup_message_headers_get_content_length(soup_message_get_response_headers(d->message));
        read_more(d);
    }

    static void read_more(Download* d) {
        g_input_stream_read_bytes_async(
            d->stream, 64 * 1024, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* d = static_cast<Download*>(data);
                GError* error = nullptr;
                GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
                if (chunk == nullptr) {
                    std::string text = std::string("the update download broke off: ") + error->message;
                    g_error_free(error);
                    return finish_download(d, text);
                }
                gsize size = 0;
                const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
                if (size == 0) {
                    g_bytes_unref(chunk);
                    return finish_download(d, std::nullopt);
                }
                d->bytes.insert(d->bytes.end(), bytes, bytes + size);
                g_bytes_unref(chunk);
                d->app->emit(progress_event,
                             {{"chunkLength", size},
                              {"contentLength", d->content_length > 0 ? nlohmann::json(d->content_length) : nullptr}});
                read_more(d);
            },
            d);
    }

    // ---- install ----

    void install(Call& call) {
        if (downloaded_.empty()) return call.responder.reject("there is no downloaded update to install");
        install_bytes(call.responder);
    }

    void install_bytes(const Responder& responder) {
        Bundle bundle = running_bundle();
        if (bundle == Bundle::AppImage) {
            auto done = replace_appimage(std::getenv("APPIMAGE"));
            if (!done) return responder.reject(done.error());
            downloaded_.clear();
            return responder.resolve("null");
        }
        install_package(responder, bundle);
    }

    // Written beside the running file and renamed over it, so it is never half replaced.
    std::expected<void, std::string> replace_appimage(const std::filesystem::path& target) {
        std::filesystem::path partial = target;
        partial += ".partial";
        int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
        if (fd < 0) return std::unexpected("cannot write the new AppImage: " + std::string(std::strerror(errno)));
        std::size_t done = 0;
        while (done < downloaded_.size()) {
            ssize_t n = ::write(fd, downloaded_.data() + done, downloaded_.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                int error = errno;
                ::close(fd);
                ::unlink(partial.c_str());
                return std::unexpected("cannot write the new AppImage: " + std::string(std::strerror(error)));
            }
            done += static_cast<std::size_t>(n);
        }
        bool synced = ::fsync(fd) == 0;
        ::close(fd);
        if (!synced || ::chmod(partial.c_str(), 0755) != 0 || ::rename(partial.c_str(), target.c_str()) != 0) {
            int error = errno;
            ::unlink(partial.c_str());
            return std::unexpected("cannot replace the AppImage: " + std::string(std::strerror(error)));
        }
        return {};
    }

    void install_package(const Responder& responder, Bundle bundle) {
        std::string name = std::string("tessellane-update-XXXXXX.") + bundle_name(bundle);
        std::string path = (std::filesystem::temp_directory_path() / name).string();
        int fd = ::mkstemps(path.data(), static_cast<int>(std::string_view(bundle_name(bundle)).size() + 1));
        if (fd < 0) return responder.reject("cannot store the update package: " + std::string(std::strerror(errno)));
        bool written = ::write(fd, downloaded_.data(), downloaded_.size()) == static_cast<ssize_t>(downloaded_.size());
        ::close(fd);
        if (!written) {
            ::unlink(path.c_str());
            return responder.reject("cannot store the update package");
        }
        std::vector<const char*> argv = bundle == Bundle::Deb
                                            ? std::vector<const char*>{"pkexec", "dpkg", "-i", path.c_str(), nullptr}
                                            : std::vector<const char*>{"pkexec", "rpm", "-U", path.c_str(), nullptr};
        GPid pid = 0;
        GError* error = nullptr;
        if (!g_spawn_async(nullptr, const_cast<gchar**>(argv.data()), nullptr,
                           static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr, nullptr,
                           &pid, &error)) {
            std::string text = std::string("cannot start the package installer: ") + error->message;
            g_error_free(error);
            ::unlink(path.c_str());
            return responder.reject(text);
        }
        struct Waiting {
            Responder responder;
            std::string path;
        };
        g_child_watch_add(
            pid,
            [](GPid pid, gint status, gpointer data) {
                std::unique_ptr<Waiting> w(static_cast<Waiting*>(data));
                g_spawn_close_pid(pid);
                ::unlink(w->path.c_str());
                GError* error = nullptr;
                if (g_spawn_check_wait_status(status, &error)) {
                    w->responder.resolve("null");
                } else {
                    w->responder.reject(std::string("the package installer failed: ") + error->message);
                    g_error_free(error);
                }
            },
            new Waiting{responder, path});
        downloaded_.clear();
    }

    std::vector<std::string> endpoints_;
    std::string pubkey_;
    std::string current_version_;
    SoupSession* session_ = nullptr;
    std::optional<Release> pending_;
    std::vector<std::uint8_t> downloaded_;
};

}  // namespace

std::unique_ptr<Plugin> updater() { return std::make_unique<Updater>(); }

}  // namespace tessellane::framework::plugins
