/*
 * Creates temporary files beside their final names and puts them in place so that a crash never
 * leaves a half-written final file. beside() creates the file exclusively under a random name and
 * records that name in a process-wide set; the set lets remove_leftover_temporaries() skip files
 * still being written. commit() and commit_new() sync and close the file, rename it, clear the
 * path and sync the folder. A TemporaryFile destroyed with its path still set unlinks its file.
 * create_private_folders() builds folder chains with mode 0700.
 */
#include "files/temporary_file.hpp"

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessellane::files {

namespace {

constexpr std::string_view name_prefix = ".tessellane-";
constexpr std::string_view name_suffix = ".tmp";
// A temporary name is always 12 + 16 + 4 = 32 characters long, and is_temporary_name checks that
// exact length.
constexpr std::size_t random_digits = 16;

// The names of the temporary files this process holds, so that a clean-up of leftovers never
// takes a file that is still being written (a save can span several calls).
struct LiveNames {
    // hold, release and held each take this mutex before they touch the set, so TemporaryFiles can
    // be made and dropped on several threads at once.
    std::mutex mutex;
    std::set<std::string> names;
};

LiveNames& live_names() {
    // A function-local static is built on first use, and C++ makes that construction thread-safe.
    static LiveNames live;
    return live;
}

void hold(const std::string& name) {
    std::lock_guard lock(live_names().mutex);
    live_names().names.insert(name);
}

void release(const std::string& name) {
    std::lock_guard lock(live_names().mutex);
    live_names().names.erase(name);
}

bool held(const std::string& name) {
    std::lock_guard lock(live_names().mutex);
    return live_names().names.contains(name);
}

// Only lowercase digits are accepted, matching the %08x output; a name with uppercase hex was not
// made here and is left alone.
bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A bare name such as "report.json" has no parent, so "." puts the temporary in the same folder
// the rename targets; rename cannot cross file systems.
std::filesystem::path folder_of(const std::filesystem::path& file) {
    std::filesystem::path parent = file.parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

bool is_folder_at(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::filesystem::path temporary_name(const std::filesystem::path& folder) {
    static_assert(random_digits == 16);
    std::random_device random;
    char digits[random_digits + 1];
    // Each draw printed with %08x gives at least eight lowercase hex digits, and snprintf stops
    // after 16 plus the terminator.
    std::snprintf(digits, sizeof digits, "%08x%08x", static_cast<unsigned>(random()), static_cast<unsigned>(random()));
    std::string name(name_prefix);
    name += digits;
    name += name_suffix;
    return folder / name;
}

bool is_temporary_name(std::string_view name) {
    if (name.size() != name_prefix.size() + random_digits + name_suffix.size() || !name.starts_with(name_prefix) ||
        !name.ends_with(name_suffix)) {
        return false;
    }
    for (char c : name.substr(name_prefix.size(), random_digits)) {
        if (!is_lower_hex(c)) return false;
    }
    return true;
}

Result<TemporaryFile> TemporaryFile::beside(const std::filesystem::path& final_name) {
    const std::filesystem::path folder = folder_of(final_name);
    // O_EXCL makes creation fail with EEXIST instead of opening an existing file, so a name clash
    // just draws a new name; after 100 clashes in a row the error is EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path path = temporary_name(folder);
        Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, private_file_mode));
        if (fd.get() < 0) {
            if (errno == EEXIST) continue;
            return fail(Error::io(errno));
        }
        // The name is held from construction on, so if fchmod fails, `file`'s destructor unlinks
        // the new file and releases the name.
        TemporaryFile file(std::move(fd), std::move(path));
        // The umask may have taken bits the owner needs; it must never add any.
        if (::fchmod(file.fd(), private_file_mode) != 0) {
            return fail(Error::io(errno));
        }
        return file;
    }
    return fail(Error::io(EEXIST));
}

TemporaryFile::TemporaryFile(Fd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {
    // The bare file name is held because remove_leftover_temporaries compares it against readdir
    // entries.
    hold(path_.filename().native());
}

// The moved-from object keeps an empty path, so its destructor returns at once and neither unlinks
// nor releases the name.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(std::move(other.fd_)), path_(std::exchange(other.path_, {})) {}

TemporaryFile::~TemporaryFile() {
    if (path_.empty()) return;
    // Assigning an empty Fd closes the descriptor before the file is unlinked.
    fd_ = Fd();
    ::unlink(path_.c_str());
    release(path_.filename().native());
}

Status TemporaryFile::finish_writing() {
    // A descriptor that is already closed means an earlier commit_new stopped at EEXIST; the file
    // is already synced, so the retry goes straight to the rename.
    if (fd_.get() < 0) return {};
    TESSELLANE_CHECK(sync_fd(fd_.get()));
    return fd_.close();
}

// Clearing path_ turns the destructor into a no-op, so the file now under the final name is not
// unlinked.
void TemporaryFile::committed(const std::filesystem::path& final_name) {
    release(path_.filename().native());
    path_.clear();
    sync_parent_folder(final_name);
}

Status TemporaryFile::commit(const std::filesystem::path& final_name) {
    // If the sync, close or rename fails, path_ is kept and the destructor removes the temporary.
    TESSELLANE_CHECK(finish_writing());
    TESSELLANE_CHECK(rename_over(path_, final_name));
    committed(final_name);
    return {};
}

Status TemporaryFile::commit_new(const std::filesystem::path& final_name) {
    TESSELLANE_CHECK(finish_writing());
    // RENAME_NOREPLACE fails with EEXIST, without replacing anything, when final_name exists;
    // path_ is kept so the file can be committed under another name.
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, final_name.c_str(), RENAME_NOREPLACE) != 0) {
        int error = errno;
        // These codes mean the call or the flag is not supported; any other code is a real
        // failure.
        if (error != EINVAL && error != ENOSYS && error != ENOTSUP) {
            return fail(Error::io(error));
        }
        // A file system without the flag: the check cannot race another program of ours, since
        // only one runs at a time.
        struct stat info {};
        // lstat makes a dangling symbolic link count as a taken name too.
        if (::lstat(final_name.c_str(), &info) == 0) {
            return fail(Error::io(EEXIST));
        }
        TESSELLANE_CHECK(rename_over(path_, final_name));
    }
    committed(final_name);
    return {};
}

// Works on a best-effort basis: an unreadable folder, or a failed stat or unlink, is skipped
// without error.
void remove_leftover_temporaries(const std::filesystem::path& folder) {
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (!is_temporary_name(name) || held(name)) continue;
        struct stat info {};
        // With AT_SYMLINK_NOFOLLOW plus S_ISREG, a link or folder with a matching name is never
        // removed, and neither is a link's target.
        if (::fstatat(::dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)) {
            ::unlinkat(::dirfd(listing), name.c_str(), 0);
        }
    }
    ::closedir(listing);
}

Status create_private_folders(const std::filesystem::path& folder) {
    // An empty path ends the recursion for relative paths; an existing folder is left with its own
    // mode.
    if (folder.empty() || is_folder_at(folder)) {
        return {};
    }
    // For "/" the parent equals the path, which stops the recursion at the root; parents are
    // created outermost first.
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        TESSELLANE_CHECK(create_private_folders(folder.parent_path()));
    }
    if (::mkdir(folder.c_str(), private_folder_mode) != 0) {
        int error = errno;
        // EEXIST with a folder present means another creator made it first, which counts as
        // success; a non-folder under the name is an error.
        if (error == EEXIST && is_folder_at(folder)) {
            return {};
        }
        return fail(Error::io(error));
    }
    // mkdir's mode is reduced by the umask, so chmod sets exactly 0700 afterwards.
    if (::chmod(folder.c_str(), private_folder_mode) != 0) {
        return fail(Error::io(errno));
    }
    return {};
}

}  // namespace tessellane::files
