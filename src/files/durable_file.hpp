#pragma once

// File steps that survive a crash: a file is complete and on disk before a rename puts it under
// its final name, and the folder is synced after the rename so the new name stays too.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <span>
#include <utility>

#include "error/error.hpp"

namespace tessellane::files {

// Closes the descriptor with the object; close() reports close(2)'s error, which can be the
// first sign of a failed write.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd();
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept;
    int get() const { return fd_; }
    Status close();

private:
    int fd_;
};

// fsync(2); file systems that cannot sync count as done.
Status sync_fd(int fd);
// Writes all bytes, going on after short writes and interruptions.
Status write_all(int fd, std::span<const std::uint8_t> bytes);
// Copies what is left to read of `in` into `out`.
Status copy_fd(int in, int out);

// Flushes a written file to the disk. File systems that cannot sync count as done.
Status sync_file(const std::filesystem::path& file);
// Flushes a folder's entries (a rename or a new file in it). Best effort: a failure is ignored,
// since the step it follows has already happened.
void sync_folder(const std::filesystem::path& folder);
void sync_parent_folder(const std::filesystem::path& file);

// Opens a regular file for reading. Anything else (a pipe, socket, device or folder) is refused
// at once: the type is judged on the opened descriptor, which was opened without blocking.
Result<Fd> open_regular_for_reading(const std::filesystem::path& file);

// Nothing when no entry is at the name or it is a regular file (links followed); an error
// naming it otherwise: a target that is a pipe, socket, device or folder is refused at once.
Status require_regular_or_missing(const std::filesystem::path& file);

// Creates or truncates the file, writes all bytes and syncs it. Refuses at once, without
// truncating or blocking, a name that holds anything but a regular file.
Status write_synced(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// The whole file, or none when it cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& file);
// rename(2): replaces a file at `to` in one step.
Status rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tessellane::files
