#include "files/streamed_file.hpp"

#include <cerrno>
#include <utility>

#include "files/durable_file.hpp"

namespace tessellane::files {

StreamedFile::StreamedFile(TemporaryFile file, std::filesystem::path target)
    : file_(std::move(file)), target_(std::move(target)) {}

Result<StreamedFile> StreamedFile::create(const std::filesystem::path& target) {
    if (!target.has_filename()) return fail(Error::io(target.empty() ? ENOENT : EISDIR));
    TESSELLANE_CHECK(require_regular_or_missing(target));
    TESSELLANE_TRY(auto file, TemporaryFile::beside(target));
    return StreamedFile(std::move(file), target);
}

Status StreamedFile::append(std::span<const std::uint8_t> bytes) {
    if (!file_) return fail(Error::io(EBADF));
    return write_all(file_->fd(), bytes);
}

Status StreamedFile::commit() {
    if (!file_) return fail(Error::io(EBADF));
    // Whatever happens, the temporary file is this call's to finish or to remove.
    TemporaryFile file = std::move(*file_);
    file_.reset();
    // The target may have been replaced by something else while the file was made.
    TESSELLANE_CHECK(require_regular_or_missing(target_));
    return file.commit(target_);
}

}  // namespace tessellane::files
