/*
 * Provides POSIX file helpers for writing data durably and for refusing anything but regular
 * files. Fd owns a descriptor and closes it on destruction. The write, copy and read loops retry
 * on EINTR and handle short transfers. write_synced opens without truncating, checks the target
 * through the descriptor, then truncates, writes and fsyncs. Opening non-blocking keeps a FIFO
 * from stalling the open before it can be refused. sync_folder makes folder entries durable where
 * the system allows.
 */
#include "files/durable_file.hpp"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessellane::files {

Fd::~Fd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Closes the current descriptor before taking over the other's. The source is left at -1, so only
// one owner ever closes it.
Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// fd_ is cleared before closing, so the destructor never closes the number again even when close
// fails. EINTR counts as success, since the descriptor may already be released.
Status Fd::close() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        return fail(Error::io(errno));
    }
    return {};
}

namespace {

// Loops because write may move fewer bytes than asked. For example, 100 bytes written as 60 then
// 40 advance data by 60 before the second call.
Status write_bytes(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(Error::io(errno));
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

Error not_regular(const std::filesystem::path& file) {
    return Error::io_condition(file.native() + " is not a regular file");
}

// Judged on the descriptor, so that nothing can be swapped in after the check; a regular file
// then reads and writes blocking again.
Status require_regular(int fd, const std::filesystem::path& file) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return fail(Error::io(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return fail(not_regular(file));
    }
    // O_NONBLOCK was needed only to get past open; clearing it makes later reads and writes wait
    // normally.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return fail(Error::io(errno));
    }
    return {};
}

}  // namespace

Status write_all(int fd, std::span<const std::uint8_t> bytes) { return write_bytes(fd, bytes.data(), bytes.size()); }

Status sync_fd(int fd) {
    if (::fsync(fd) == 0) {
        return {};
    }
    int err = errno;
    // Descriptors that cannot be synced count as success; other failures, such as EIO, are
    // reported.
    if (err == EINVAL || err == ENOTSUP || err == ENOSYS) {
        return {};
    }
    return fail(Error::io(err));
}

Status copy_fd(int in, int out) {
    // A 64 KiB stack buffer. Each chunk read is written in full before the next read, and a read
    // returning 0 ends the copy.
    std::uint8_t buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(Error::io(errno));
        }
        if (n == 0) {
            return {};
        }
        TESSELLANE_CHECK(write_bytes(out, buffer, static_cast<std::size_t>(n)));
    }
}

Status sync_file(const std::filesystem::path& file) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return fail(Error::io(errno));
    }
    TESSELLANE_CHECK(sync_fd(fd.get()));
    // Closing through Fd::close reports a close error. On an earlier failure the destructor closes
    // silently.
    return fd.close();
}

// Best effort: an empty parent path means the current folder, and a failure to open or sync is
// ignored.
void sync_folder(const std::filesystem::path& folder) {
    const std::filesystem::path& target = folder.empty() ? std::filesystem::path(".") : folder;
    Fd fd(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        (void)::fsync(fd.get());
    }
}

void sync_parent_folder(const std::filesystem::path& file) { sync_folder(file.parent_path()); }

Status write_synced(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    // No O_TRUNC here: the file is emptied only once it is known to be a regular file.
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        // A pipe without a reader, or a socket.
        return fail(errno == ENXIO ? not_regular(file) : Error::io(errno));
    }
    TESSELLANE_CHECK(require_regular(fd.get(), file));
    // Truncating only after the check means a non-regular target is never emptied. Writing starts
    // at offset 0 because the descriptor is newly opened.
    if (::ftruncate(fd.get(), 0) != 0) {
        return fail(Error::io(errno));
    }
    TESSELLANE_CHECK(write_all(fd.get(), bytes));
    // The data is synced before close, but the folder entry is not synced here.
    TESSELLANE_CHECK(sync_fd(fd.get()));
    return fd.close();
}

// Checks by path, following symlinks. Any stat failure, not only a missing file, counts as
// missing.
Status require_regular_or_missing(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return {};
    }
    if (!S_ISREG(info.st_mode)) {
        return fail(not_regular(file));
    }
    return {};
}

Result<Fd> open_regular_for_reading(const std::filesystem::path& file) {
    // Uses the same non-blocking open and descriptor check as write_synced, but never creates the
    // file.
    Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        return fail(errno == ENXIO ? not_regular(file) : Error::io(errno));
    }
    TESSELLANE_CHECK(require_regular(fd.get(), file));
    return fd;
}

Status rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    // rename replaces an existing target in one step within one file system and fails across file
    // systems.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return fail(Error::io(errno));
    }
    return {};
}

// Returns nullopt for any open or read failure, with no detail. Otherwise it reads to end of file
// in 4 KiB chunks.
std::optional<std::string> read_whole_file(const std::filesystem::path& file) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (n == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace tessellane::files
