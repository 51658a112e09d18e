#pragma once

// A file written part by part as it is made: the parts go to a temporary file beside the
// target, which is synced and renamed over the target once the last is in. Until then the
// target is untouched, and a file dropped unfinished leaves nothing behind.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "error/error.hpp"
#include "files/temporary_file.hpp"

namespace tessellane::files {

class StreamedFile {
public:
    // Creates the temporary file. A target that is not a regular file, or whose folder is
    // missing, is refused before anything is made.
    static Result<StreamedFile> create(const std::filesystem::path& target);

    Status append(std::span<const std::uint8_t> bytes);
    // Puts the file under the target's name. On failure the temporary file is removed and the
    // target is as it was.
    Status commit();

    // Empty once committed or dropped.
    std::filesystem::path temporary() const { return file_ ? file_->path() : std::filesystem::path(); }

private:
    StreamedFile(TemporaryFile file, std::filesystem::path target);

    std::optional<TemporaryFile> file_;
    std::filesystem::path target_;
};

}  // namespace tessellane::files
