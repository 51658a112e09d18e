/*
 * Runs the updater commands the page sends: "check", "download", "install" and
 * "download_and_install". A check first asks how this copy was installed, then asks for an update;
 * a hit becomes the one current offer with a fresh rid and drops any earlier download. A download
 * fetches the offer into its own folder, sends Started, Progress and Finished events to the page,
 * checks the signature against the configured key, then either keeps the result for "install" or
 * installs it at once. All checks, downloads and installs share one session and one cancellable,
 * which shutdown cancels.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "framework/app.hpp"
#include "framework/args.hpp"
#include "framework/plugins/plugins.hpp"
#include "framework/plugins/update_wire.hpp"
#include "framework/updater/check.hpp"
#include "framework/updater/download.hpp"
#include "framework/updater/install.hpp"

namespace tessellane::framework::plugins {
namespace {

namespace up = tessellane::updater;

// The private folder a download waits in; removed with the last owner, installed or not.
class DownloadDir {
public:
    // The folder is taken as given; this class only owns its removal.
    explicit DownloadDir(std::filesystem::path path) : path_(std::move(path)) {}
    // Errors go into ignored so the destructor never throws, even when the folder is already gone.
    ~DownloadDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Copies are deleted so the folder has a single remover; sharing goes through the shared_ptr
    // held by Downloaded and the download callbacks.
    DownloadDir(const DownloadDir&) = delete;
    DownloadDir& operator=(const DownloadDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The update the last successful check found, kept until a later check replaces or clears it.
struct Offered {
    // The page names the offer it acts on by this id, taken from the check's answer.
    std::uint64_t rid = 0;
    up::AvailableUpdate update;
};

// A verified file and the folder holding it; dropping the last holder of dir deletes the file.
struct Downloaded {
    std::shared_ptr<DownloadDir> dir;
    up::VerifiedUpdate update;
};

// The name the bundle is saved under inside its folder; "update" covers a kind outside the three
// cases.
const char* file_name(up::BundleKind kind) {
    switch (kind) {
        case up::BundleKind::AppImage:
            return "update.AppImage";
        case up::BundleKind::Deb:
            return "update.deb";
        case up::BundleKind::Rpm:
            return "update.rpm";
    }
    return "update";
}

class Updater final : public Plugin {
public:
    std::string name() const override { return "updater"; }

    // Always reports success; parse failures stay in settings_ and current_ and come back as
    // rejections of each check. Without an "updater" entry, settings_ keeps its default value.
    Result<PluginStart> initialize(AppHandle& app) override {
        const nlohmann::json& all = app.config().plugin_settings;
        if (all.is_object() && all.contains("updater")) {
            // A bad entry is reported by each check rather than ending start-up.
            settings_ = up::parse_updater_settings(all["updater"]);
        }
        current_ = up::parse_version(app.config().version);
        session_ = up::make_update_session();
        // One cancellable for every operation, so a single cancel in shutdown reaches all of them.
        cancellable_ = GObjectPtr<GCancellable>(g_cancellable_new());
        return PluginStart{};
    }

    // Returns false only for an unknown command; every known one answers through its responder,
    // possibly later.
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

    // A GCancellable stays cancelled, so anything started with it afterwards is cancelled as well.
    void shutdown(AppHandle&) override {
        if (cancellable_) g_cancellable_cancel(cancellable_.get());
    }

private:
    void check(Call& call) {
        if (!settings_) return call.responder.reject(settings_.error().display());
        if (!current_) return call.responder.reject(current_.error().display());
        // The responder is copied so the later answer does not depend on call after check returns.
        Responder responder = call.responder;
        // Asked at every check: how this copy was installed decides what may be offered at all.
        up::current_install_target_async([this, responder](Result<up::InstallTarget> target) {
            if (!target) return responder.reject(target.error().display());
            // Replaced on every check; download uses it for the file name and install for where to
            // install.
            target_ = std::move(*target);
            ask_for_update(responder);
        });
    }

    void ask_for_update(const Responder& responder) {
        up::check_for_update_async(
            session_.get(), *settings_, *current_, target_, cancellable_.get(),
            [this, responder](Result<std::optional<up::AvailableUpdate>> found) {
                if (!found) return responder.reject(found.error().display());
                // No update clears the offer, so a later download is refused with "check for one
                // first".
                if (!*found) {
                    offered_.reset();
                    return responder.resolve("null");
                }
                // The download goes over the same secure transport as the check.
                if (auto secure = up::check_endpoints({(*found)->download.url}); !secure) {
                    return responder.reject(secure.error().display());
                }
                // Each offer gets the next rid; after two successful checks last_rid_ is 2, so a
                // page still holding rid 1 is refused. Resetting downloaded_ releases an update
                // downloaded for the older offer.
                offered_ = Offered{++last_rid_, std::move(**found)};
                downloaded_.reset();
                nlohmann::json answer = update_offer(offered_->rid, *current_, offered_->update);
                // The replace handler substitutes bad UTF-8 in the notes instead of throwing.
                responder.resolve(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            });
    }

    // The offer the call names by "rid"; a call without one takes the latest offer.
    std::optional<std::string> refuse_offer(const Call& call) const {
        // Returns the refusal text, or none when the call may go ahead.
        if (!offered_) return "there is no update to download; check for one first";
        const nlohmann::json* rid = arg(call, "rid");
        // A rid that is not an unsigned number counts as stale too; rid 3 while offered_->rid is 4
        // is refused.
        if (rid != nullptr && (!rid->is_number_unsigned() || rid->get<std::uint64_t>() != offered_->rid)) {
            return "the update is no longer offered; check for updates again";
        }
        return std::nullopt;
    }

    void download(AppHandle& app, Call& call, bool then_install) {
        if (auto refused = refuse_offer(call)) return call.responder.reject(*refused);
        // The DownloadDir then removes this folder once its last holder lets go, whether the
        // download succeeds or fails.
        auto made = up::make_download_dir();
        if (!made) return call.responder.reject(made.error().display());
        auto dir = std::make_shared<DownloadDir>(std::move(*made));
        std::filesystem::path file = dir->path() / file_name(target_.kind);
        // Copied, so a check that replaces offered_ mid-download changes neither what is fetched
        // nor what is verified.
        Offered offer = *offered_;
        // Shared by both callbacks so Started goes out once: on the first chunk with its length,
        // or, when no chunk arrived, just before Finished with no length.
        auto started = std::make_shared<bool>(false);
        AppHandle* handle = &app;
        auto start = [handle, started](std::optional<std::uint64_t> content_length) {
            if (*started) return;
            *started = true;
            handle->emit(update_progress_event, download_started(content_length));
        };
        Responder responder = call.responder;
        up::download_file_async(
            session_.get(), offer.update.download.url, file, cancellable_.get(),
            [handle, start](std::size_t chunk_length, std::optional<std::uint64_t> content_length) {
                start(content_length);
                handle->emit(update_progress_event, download_progress(chunk_length));
            },
            [this, handle, start, responder, offer, dir, file, then_install](Status done) {
                // A failed download sends no Finished event; the folder goes when this callback's
                // copies are released.
                if (!done) return responder.reject(done.error().display());
                start(std::nullopt);
                handle->emit(update_progress_event, download_finished());
                // settings_ holds a value here, since an offer exists only after check passed its
                // settings test.
                auto verified = up::verify_update(file, offer.update.download.signature, settings_->pubkey);
                if (!verified) return responder.reject(verified.error().display());
                Downloaded ready{dir, std::move(*verified)};
                // With then_install the update goes straight to installing and never waits in
                // downloaded_.
                if (then_install) return install_downloaded(std::move(ready), responder);
                // A later download overwrites this, releasing the earlier folder.
                downloaded_ = std::move(ready);
                responder.resolve("null");
            });
    }

    void install(Call& call) {
        // Taken and cleared before installing, so a second "install" is refused instead of
        // installing the same update twice.
        if (!downloaded_) return call.responder.reject("there is no downloaded update to install");
        Downloaded ready = std::move(*downloaded_);
        downloaded_.reset();
        install_downloaded(std::move(ready), call.responder);
    }

    void install_downloaded(Downloaded ready, const Responder& responder) {
        // The callback holds kept, so the file and its folder stay until the install reports back.
        auto kept = std::make_shared<Downloaded>(std::move(ready));
        up::install_update_async(kept->update, target_, cancellable_.get(), [kept, responder](Status done) {
            if (!done) return responder.reject(done.error().display());
            responder.resolve("null");
        });
    }

    // Default settings unless initialize found an "updater" entry.
    Result<up::UpdaterSettings> settings_ = up::UpdaterSettings{};
    // An error until initialize parses the app's version, so a check made earlier is rejected.
    Result<up::Version> current_ = fail(Error::invalid("the updater was not initialised"));
    up::InstallTarget target_;
    GObjectPtr<SoupSession> session_;
    GObjectPtr<GCancellable> cancellable_;
    // Source of each offer's rid; the first offer gets 1.
    std::uint64_t last_rid_ = 0;
    std::optional<Offered> offered_;
    std::optional<Downloaded> downloaded_;
};

}  // namespace

std::unique_ptr<Plugin> updater() { return std::make_unique<Updater>(); }

}  // namespace tessellane::framework::plugins
