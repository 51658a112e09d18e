#pragma once

// A file written part by part as it is made: the parts go to a temporary file beside the
// target, which is synced and renamed over the target once the last is in. Until then the
// target is untouched, and a file dropped unfinished leaves nothing behind.

#include <cstdint>
#include <filesystem>
#include <span>

#include "error/error.hpp"
#include "files/durable_file.hpp"

namespace tessellane::files {

// The temporary name beside `target`: short and of one pattern, so that a final name at the
// system's length limit still has one; `salt` tells attempts apart.
std::filesystem::path temporary_name_beside(const std::filesystem::path& target, std::uint32_t salt);

class StreamedFile {
public:
    // Creates the temporary file (mode 0600, under a name no one else holds). A target that is
    // not a regular file, or whose folder is missing, is refused before anything is made.
    static Result<StreamedFile> create(const std::filesystem::path& target);

    StreamedFile(StreamedFile&& other) noexcept;
    StreamedFile& operator=(StreamedFile&&) = delete;
    StreamedFile(const StreamedFile&) = delete;
    StreamedFile& operator=(const StreamedFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~StreamedFile();

    Status append(std::span<const std::uint8_t> bytes);
    // Syncs and closes the file, renames it over the target and syncs the folder. On failure
    // the temporary file is removed and the target is as it was.
    Status commit();

    const std::filesystem::path& temporary() const { return temporary_; }

private:
    StreamedFile(Fd fd, std::filesystem::path target, std::filesystem::path temporary);
    void discard();

    Fd fd_;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
};

}  // namespace tessellane::files
