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

Status Fd::close() {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        return fail(Error::io(errno));
    }
    return {};
}

namespace {

Status write_all(int fd, const std::uint8_t* data, std::size_t size) {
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

}  // namespace

Status sync_fd(int fd) {
    if (::fsync(fd) == 0) {
        return {};
    }
    int err = errno;
    if (err == EINVAL || err == ENOTSUP || err == ENOSYS) {
        return {};
    }
    return fail(Error::io(err));
}

Status copy_fd(int in, int out) {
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
        TESSELLANE_CHECK(write_all(out, buffer, static_cast<std::size_t>(n)));
    }
}

Status sync_file(const std::filesystem::path& file) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        return fail(Error::io(errno));
    }
    TESSELLANE_CHECK(sync_fd(fd.get()));
    return fd.close();
}

void sync_folder(const std::filesystem::path& folder) {
    const std::filesystem::path& target = folder.empty() ? std::filesystem::path(".") : folder;
    Fd fd(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0) {
        (void)::fsync(fd.get());
    }
}

void sync_parent_folder(const std::filesystem::path& file) { sync_folder(file.parent_path()); }

Status write_synced(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        return fail(Error::io(errno));
    }
    TESSELLANE_CHECK(write_all(fd.get(), bytes.data(), bytes.size()));
    TESSELLANE_CHECK(sync_fd(fd.get()));
    return fd.close();
}

Status copy_synced(const std::filesystem::path& from, const std::filesystem::path& to) {
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
        return fail(Error::io(errno));
    }
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) {
        return fail(Error::io(errno));
    }
    mode_t mode = info.st_mode & 07777;
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (out.get() < 0) {
        return fail(Error::io(errno));
    }
    // An existing file keeps its old bits and a new one loses the umask's: set them as copied.
    if (::fchmod(out.get(), mode) != 0) {
        return fail(Error::io(errno));
    }
    TESSELLANE_CHECK(copy_fd(in.get(), out.get()));
    TESSELLANE_CHECK(sync_fd(out.get()));
    return out.close();
}

Status rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return fail(Error::io(errno));
    }
    return {};
}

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
