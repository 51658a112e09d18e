/*
 * Decides how the running copy was installed, which picks both the download and the install step.
 * current_install_target_async reads /proc/self/exe and the AppImage variables, accepts an
 * AppImage at once, and otherwise asks dpkg, then rpm, through subprocesses whether they own the
 * executable; an OwnerQuery carries that state from one asynchronous step to the next. Every
 * answer reaches its callback from the caller's main loop, even when found without waiting.
 * build_arch and platform_keys then name the manifest entries that fit.
 */
#include "framework/updater/target.hpp"

#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>

#include "framework/gobject.hpp"
#include "framework/updater/run_later.hpp"
#include "framework/updater/subprocess.hpp"

namespace tessellane::updater {

namespace {

// An empty variable counts as unset.
std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// Purely lexical, following no symlinks: folder "/tmp/.mount_a/" becomes "/tmp/.mount_a",
// "/tmp/.mount_a/usr/bin/app" lies inside, and the folder itself (".") or a sibling ("../other")
// does not.
bool lies_inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::filesystem::path base = folder.lexically_normal();
    if (!base.has_filename()) {
        base = base.parent_path();  // a trailing slash
    }
    std::filesystem::path inner = file.lexically_normal().lexically_relative(base);
    return !inner.empty() && inner != "." && *inner.begin() != "..";
}

// Held by one owner at a time: a unique_ptr, the GLib callback's data pointer, or the pointer
// inside a deferred call.
struct OwnerQuery {
    std::filesystem::path file;
    PackageOwner asking = PackageOwner::Dpkg;
    std::function<void(PackageOwner)> done;
};

void ask(std::unique_ptr<OwnerQuery> query);

// Each query ends in a single call to done: with the manager that said yes, or with None once rpm
// also says no.
void answered(std::unique_ptr<OwnerQuery> query, bool owned) {
    if (owned) {
        query->done(query->asking);
    } else if (query->asking == PackageOwner::Dpkg) {
        query->asking = PackageOwner::Rpm;
        ask(std::move(query));
    } else {
        query->done(PackageOwner::None);
    }
}

void on_query_finished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<OwnerQuery> query(static_cast<OwnerQuery*>(data));
    framework::GObjectPtr<GSubprocess> process(G_SUBPROCESS(source));
    char* output = nullptr;
    GError* error = nullptr;
    const bool finished = g_subprocess_communicate_utf8_finish(process.get(), result, &output, nullptr, &error);
    framework::GCharsPtr owned_output(output);
    framework::GErrorPtr owned_error(error);
    // A failed wait counts as not owned, moving on to rpm or ending with None.
    if (!finished) return answered(std::move(query), false);
    std::string text = output != nullptr ? output : "";
    bool exited_0 = g_subprocess_get_if_exited(process.get()) && g_subprocess_get_exit_status(process.get()) == 0;
    // Exit status 0 is enough for rpm; dpkg's output must also name the file itself.
    bool owned = exited_0 && (query->asking != PackageOwner::Dpkg || dpkg_lists(text, query->file));
    answered(std::move(query), owned);
}

void ask(std::unique_ptr<OwnerQuery> query) {
    GError* error = nullptr;
    // Only the listed path and the exit status are read.
    GSubprocess* process = start_subprocess(
        owner_query(query->asking, query->file),
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE), &error);
    if (process == nullptr) {
        framework::GErrorPtr owned(error);
        // Released to a raw pointer because std::function needs a copyable callable, which a
        // lambda holding a unique_ptr is not; deferring keeps done from running before
        // package_owner_async returns.
        OwnerQuery* raw = query.release();
        return run_later([raw] { answered(std::unique_ptr<OwnerQuery>(raw), false); });
    }
    // The query travels as the callback's data and is taken back in on_query_finished.
    g_subprocess_communicate_utf8_async(process, nullptr, nullptr, on_query_finished, query.release());
}

}  // namespace

Result<InstallTarget> install_target_from(const RunningCopy& copy, PackageOwner owner) {
    std::error_code ec;
    // All four must hold: both variables set, the executable under the mount, and the AppImage a
    // regular file; a stat error counts as not a file.
    if (copy.appimage && copy.appdir && lies_inside(copy.executable, *copy.appdir) &&
        std::filesystem::is_regular_file(*copy.appimage, ec)) {
        return InstallTarget{BundleKind::AppImage, *copy.appimage};
    }
    switch (owner) {
        case PackageOwner::Dpkg:
            return InstallTarget{BundleKind::Deb, {}};
        case PackageOwner::Rpm:
            return InstallTarget{BundleKind::Rpm, {}};
        case PackageOwner::None:
            break;
    }
    return fail(Error::invalid("this copy cannot update itself: " + copy.executable.string() +
                               " was not installed from a .deb or .rpm package and does not run as an AppImage; "
                               "install a new version the way this one was installed"));
}

RunningCopy current_copy() {
    RunningCopy copy;
    std::error_code ec;
    // On failure ec is set and executable stays empty, which current_install_target_async treats
    // as nothing to ask about.
    copy.executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    // After a package upgrade replaced the file, the kernel appends this to the old one's name.
    constexpr std::string_view deleted = " (deleted)";
    std::string name = copy.executable.string();
    if (name.ends_with(deleted)) {
        // "/usr/bin/app (deleted)" becomes "/usr/bin/app", the path the package database knows.
        copy.executable = name.substr(0, name.size() - deleted.size());
    }
    copy.appimage = env("APPIMAGE");
    copy.appdir = env("APPDIR");
    return copy;
}

std::vector<std::string> owner_query(PackageOwner manager, const std::filesystem::path& file) {
    switch (manager) {
        case PackageOwner::Dpkg:
            return {"dpkg-query", "-S", file.string()};
        case PackageOwner::Rpm:
            return {"rpm", "-qf", file.string()};
        case PackageOwner::None:
            break;
    }
    // None names no tool, so the command is empty.
    return {};
}

bool dpkg_lists(std::string_view output, const std::filesystem::path& file) {
    const std::string wanted = ": " + file.string();
    while (!output.empty()) {
        std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        // "diversion by ..." lines name no owner.
        if (line.ends_with(wanted) && line.size() > wanted.size() && !line.starts_with("diversion ")) {
            return true;
        }
    }
    return false;
}

void package_owner_async(const std::filesystem::path& file, std::function<void(PackageOwner)> done) {
    auto query = std::make_unique<OwnerQuery>();
    query->file = file;
    query->done = std::move(done);
    ask(std::move(query));
}

void current_install_target_async(std::function<void(Result<InstallTarget>)> done) {
    RunningCopy copy = current_copy();
    // Asking with None gives the AppImage target or the cannot-update error without starting any
    // process.
    auto as_appimage = install_target_from(copy, PackageOwner::None);
    // An empty executable path cannot be looked up, so its error is delivered as it is.
    if (as_appimage || copy.executable.empty()) {
        return run_later([done = std::move(done), as_appimage] { done(as_appimage); });
    }
    package_owner_async(copy.executable,
                        [done = std::move(done), copy](PackageOwner owner) { done(install_target_from(copy, owner)); });
}

// Chosen at compile time; an architecture not listed stops the build.
std::string_view build_arch() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__i386__)
    return "i686";
#elif defined(__arm__)
    return "armv7";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
#error "unknown architecture for update downloads"
#endif
}

// An AppImage on x86_64 gives "linux-x86_64-appimage" then "linux-x86_64"; a Deb gives only
// "linux-x86_64-deb".
std::vector<std::string> platform_keys(BundleKind kind, std::string_view arch) {
    std::string base = "linux-" + std::string(arch);
    switch (kind) {
        case BundleKind::AppImage:
            return {base + "-appimage", base};
        case BundleKind::Deb:
            return {base + "-deb"};
        case BundleKind::Rpm:
            return {base + "-rpm"};
    }
    return {};
}

}  // namespace tessellane::updater
