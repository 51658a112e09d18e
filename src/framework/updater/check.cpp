/*
 * Asks the configured update endpoints, one after another, for the release manifest and reports
 * what find_update makes of the first valid one. check_for_update_async copies its inputs into a
 * shared Check, vets the list with check_endpoints and then calls ask_next. ask_next fetches the
 * next endpoint; on a failed fetch, or a manifest that does not parse, it calls itself again with
 * that error. The shared_ptr captured by each callback keeps the Check alive until done has run.
 */
#include "framework/updater/check.hpp"

#include <memory>
#include <utility>

#include "framework/updater/download.hpp"
#include "framework/updater/run_later.hpp"

namespace tessellane::updater {

namespace {

struct Check {
    framework::GObjectPtr<SoupSession> session;
    framework::GObjectPtr<GCancellable> cancellable;
    std::vector<std::string> endpoints;
    std::size_t next = 0;
    Version current;
    BundleKind kind;
    CheckDone done;
};

// Stops when the list is used up or the cancellable has fired, and reports last. With endpoints A
// and B both failing, next goes 0, 1, 2 and done gets B's error.
void ask_next(std::shared_ptr<Check> check, Error last) {
    if (check->next == check->endpoints.size() || g_cancellable_is_cancelled(check->cancellable.get())) {
        check->done(fail(std::move(last)));
        return;
    }
    const std::string& url = check->endpoints[check->next++];
    fetch_text_async(check->session.get(), url, max_manifest_bytes, check->cancellable.get(),
                     [check](Result<std::string> text) {
                         if (!text) {
                             ask_next(check, std::move(text.error()));
                             return;
                         }
                         auto manifest = parse_manifest(*text);
                         if (!manifest) {
                             ask_next(check, std::move(manifest.error()));
                             return;
                         }
                         check->done(find_update(*manifest, check->current, check->kind, build_arch()));
                     });
}

}  // namespace

void check_for_update_async(SoupSession* session, const UpdaterSettings& settings, const Version& current,
                            const InstallTarget& target, GCancellable* cancellable, CheckDone done) {
    auto check = std::make_shared<Check>();
    check->session = framework::share(session);
    check->cancellable = framework::share(cancellable);
    check->endpoints = settings.endpoints;
    check->current = current;
    check->kind = target.kind;
    check->done = std::move(done);
    if (auto allowed = check_endpoints(settings.endpoints); !allowed) {
        run_later([check, error = std::move(allowed.error())]() mutable { check->done(fail(std::move(error))); });
        return;
    }
    // Not reached with an empty list: check_endpoints refused it.
    ask_next(check, Error::invalid("Updater does not have any endpoints set."));
}

}  // namespace tessellane::updater
