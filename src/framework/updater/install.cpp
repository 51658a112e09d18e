/*
 * Verifies a downloaded update against a minisign key and installs it, either by replacing the
 * running AppImage in one rename or by running the system package manager under pkexec.
 * verify_update is the only maker of a VerifiedUpdate, which both install paths take.
 * install_update_async picks the path. The AppImage replacement runs at once and its result is
 * posted. The package run goes through GSubprocess, with a heap PackageRun carrying the tool name
 * and done into on_package_finished. Results reach done through run_later or the subprocess
 * callback rather than directly.
 */
#include "framework/updater/install.hpp"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/durable_file.hpp"
#include "framework/gobject.hpp"
#include "framework/updater/minisign.hpp"
#include "framework/updater/run_later.hpp"
#include "framework/updater/subprocess.hpp"

namespace tessellane::updater {

namespace {

std::string os_text(int os_errno) { return std::strerror(os_errno); }

// Removes the file at its name when it goes, unless it was kept under that name.
class RemovedUnlessKept {
public:
    explicit RemovedUnlessKept(std::string path) : path_(std::move(path)) {}
    RemovedUnlessKept(const RemovedUnlessKept&) = delete;
    RemovedUnlessKept& operator=(const RemovedUnlessKept&) = delete;
    // Runs on every early return in replace_appimage, so a half-written temporary file does not
    // stay next to the AppImage.
    ~RemovedUnlessKept() {
        if (!kept_) ::unlink(path_.c_str());
    }
    void keep() { kept_ = true; }

private:
    std::string path_;
    bool kept_ = false;
};

// Hands status to done through run_later, so even a result known at once is not delivered from
// inside the caller; a null done is skipped.
void post(std::function<void(Status)> done, Status status) {
    run_later([done = std::move(done), status = std::move(status)]() mutable {
        if (done) {
            done(std::move(status));
        }
    });
}

// Builds the detail shown after a failed package run: trailing whitespace is trimmed, the last 500
// bytes are kept, and the text is made valid UTF-8. With 1200 bytes of output the first 700 are
// dropped, and a character split by that cut is repaired by g_utf8_make_valid.
std::string tail_of_output(GBytes* output) {
    if (output == nullptr) {
        return {};
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(output, &size));
    std::string text(data != nullptr ? data : "", size);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    constexpr std::size_t keep = 500;
    if (text.size() > keep) {
        text.erase(0, text.size() - keep);
    }
    // The package manager speaks the user's locale, which need not be UTF-8.
    framework::GCharsPtr valid(g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size())));
    return valid.get();
}

struct PackageRun {
    std::string tool;
    std::function<void(Status)> done;
};

// Owns the PackageRun and the process reference from here; both are released whatever the outcome.
void on_package_finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PackageRun> run(static_cast<PackageRun*>(data));
    framework::GObjectPtr<GSubprocess> owned_process(G_SUBPROCESS(source));  // the reference install_package took
    GSubprocess* process = owned_process.get();
    GBytes* output = nullptr;
    GError* error = nullptr;
    if (!g_subprocess_communicate_finish(process, result, &output, nullptr, &error)) {
        framework::GErrorPtr owned(error);
        run->done(fail(Error::io_condition("could not follow the " + run->tool +
                                           " run that installs the update: " + error->message)));
        return;
    }
    framework::GBytesPtr owned_output(output);
    Status status;
    if (!g_subprocess_get_if_exited(process)) {
        status = fail(Error::io_condition(run->tool + " was stopped before it installed the update"));
    } else if (int code = g_subprocess_get_exit_status(process); code == 126 || code == 127) {
        // pkexec's own answers: the user dismissed the prompt or is not allowed.
        status = fail(
            Error::io_condition("the update was not installed: administrator authorisation was refused or dismissed"));
    } else if (code != 0) {
        std::string tail = tail_of_output(output);
        status = fail(Error::io_condition(run->tool + " could not install the update (exit status " +
                                          std::to_string(code) + ")" + (tail.empty() ? "" : ": " + tail)));
    }
    // status is still the default, success, when the tool exited with 0.
    run->done(std::move(status));
}

// command[0] is pkexec and command[1] the package tool, which names the tool in later messages.
// stderr is merged into the stdout pipe so that one buffer holds all the output for
// tail_of_output.
void install_package(const VerifiedUpdate& update, BundleKind kind, std::function<void(Status)> done) {
    auto command = package_install_command(kind, update.file());
    GError* error = nullptr;
    GSubprocess* process = start_subprocess(
        command, static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE),
        &error);
    if (process == nullptr) {
        framework::GErrorPtr owned(error);
        post(std::move(done), fail(Error::io_condition("could not start " + command.front() +
                                                       " to install the update: " + error->message)));
        return;
    }
    g_subprocess_communicate_async(process, nullptr, nullptr, on_package_finished,
                                   new PackageRun{command[1], std::move(done)});
}

}  // namespace

// Parses the key and the signature and checks the file; a VerifiedUpdate is made only once all
// three steps have passed.
Result<VerifiedUpdate> verify_update(const std::filesystem::path& file, std::string_view signature_base64,
                                     std::string_view pubkey_base64) {
    TESSELLANE_TRY(auto key, parse_public_key(pubkey_base64));
    TESSELLANE_TRY(auto signature, parse_signature(signature_base64));
    TESSELLANE_CHECK(verify_file(key, signature, file));
    return VerifiedUpdate(file);
}

Status replace_appimage(const VerifiedUpdate& update, const std::filesystem::path& appimage) {
    std::error_code ec;
    std::filesystem::path target = std::filesystem::canonical(appimage, ec);
    if (ec) {
        return fail(
            Error::io_condition("the running AppImage " + appimage.string() + " cannot be found: " + ec.message()));
    }
    if (!std::filesystem::is_regular_file(target, ec)) {
        return fail(Error::io_condition("the running AppImage " + target.string() + " is not a file"));
    }
    files::Fd in(::open(update.file().c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        return fail(Error::io_condition("could not read the downloaded update " + update.file().string() + ": " +
                                        os_text(errno)));
    }
    // The temporary file lies in the target's own folder, so the final rename stays on one file
    // system and replaces the file in one step; the leading dot hides it.
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
    // mkostemp writes the unique name into temp in place, which is why written is built from temp
    // only after this call.
    int out_fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out_fd < 0) {
        return fail(
            Error::io_condition("could not write the update next to " + target.string() + ": " + os_text(errno)));
    }
    RemovedUnlessKept written(temp);
    // Declared after written, so the descriptor is closed before the destructor of written unlinks
    // the file.
    files::Fd out(out_fd);
    // Each step's Error carries the errno of its failure.
    auto abandon = [](const std::string& doing, const Error& error) {
        return fail(Error::io_condition(doing + ": " + os_text(error.code())));
    };
    const std::string writing = "could not write the update next to " + target.string();
    // The order matters: the data is flushed before the rename so the new name never points at
    // incomplete contents, and the close is checked because a late write error can surface there.
    if (auto s = files::copy_fd(in.get(), out.get()); !s) return abandon(writing, s.error());
    if (auto s = files::sync_fd(out.get()); !s) return abandon(writing, s.error());
    if (::fchmod(out.get(), 0755) != 0) return abandon("could not make the update executable", Error::io(errno));
    if (auto s = out.close(); !s) return abandon(writing, s.error());
    if (auto s = files::rename_over(temp, target); !s)
        return abandon("could not replace " + target.string(), s.error());
    written.keep();
    // The rename is done whatever this says; the folder is flushed only to make it survive a crash.
    files::sync_folder(target.parent_path());
    return {};
}

std::vector<std::string> package_install_command(BundleKind kind, const std::filesystem::path& file) {
    // An absolute path cannot be taken for an option.
    std::string path = std::filesystem::absolute(file).string();
    switch (kind) {
        case BundleKind::Deb:
            return {"pkexec", "dpkg", "-i", path};
        case BundleKind::Rpm:
            return {"pkexec", "rpm", "-U", path};
        case BundleKind::AppImage:
            break;
    }
    return {};
}

// The AppImage path runs synchronously here, and only its result is deferred.
void install_update_async(const VerifiedUpdate& update, const InstallTarget& target, GCancellable* cancellable,
                          std::function<void(Status)> done) {
    if (g_cancellable_is_cancelled(cancellable)) {
        post(std::move(done), fail(Error::io_condition("the installation of the update was cancelled")));
        return;
    }
    if (target.kind == BundleKind::AppImage) {
        post(std::move(done), replace_appimage(update, target.appimage));
        return;
    }
    install_package(update, target.kind, std::move(done));
}

}  // namespace tessellane::updater
