#include "files/streamed_file.hpp"

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace tessellane::files {

std::filesystem::path temporary_name_beside(const std::filesystem::path& target, std::uint32_t salt) {
    char name[32];
    std::snprintf(name, sizeof name, ".tessellane-%08x.partial", static_cast<unsigned>(salt));
    return target.parent_path() / name;
}

StreamedFile::StreamedFile(Fd fd, std::filesystem::path target, std::filesystem::path temporary)
    : fd_(std::move(fd)), target_(std::move(target)), temporary_(std::move(temporary)) {}

StreamedFile::StreamedFile(StreamedFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})) {}

StreamedFile::~StreamedFile() { discard(); }

void StreamedFile::discard() {
    if (temporary_.empty()) return;
    fd_ = Fd();
    ::unlink(temporary_.c_str());
    temporary_.clear();
}

Result<StreamedFile> StreamedFile::create(const std::filesystem::path& target) {
    if (!target.has_filename()) return fail(Error::io(target.empty() ? ENOENT : EISDIR));
    TESSELLANE_CHECK(require_regular_or_missing(target));
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path temporary = temporary_name_beside(target, static_cast<std::uint32_t>(random()));
        Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.get() >= 0) return StreamedFile(std::move(fd), target, std::move(temporary));
        if (errno != EEXIST) return fail(Error::io(errno));
    }
    return fail(Error::io(EEXIST));
}

Status StreamedFile::append(std::span<const std::uint8_t> bytes) {
    if (temporary_.empty()) return fail(Error::io(EBADF));
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(Error::io(errno));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

Status StreamedFile::commit() {
    if (temporary_.empty()) return fail(Error::io(EBADF));
    Status done = sync_fd(fd_.get());
    if (done) done = fd_.close();
    // The target may have been replaced by something else while the file was made.
    if (done) done = require_regular_or_missing(target_);
    if (done) done = rename_over(temporary_, target_);
    if (!done) {
        discard();
        return done;
    }
    temporary_.clear();
    sync_parent_folder(target_);
    return {};
}

}  // namespace tessellane::files
