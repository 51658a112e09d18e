#pragma once

// Names around the data file shared by the data-file commands.

#include <filesystem>
#include <string>
#include <string_view>

namespace tessellane::commands {

// The path with "-wal" or "-shm" appended to its whole text.
std::filesystem::path side_file(const std::filesystem::path& data_file, std::string_view suffix);

// The final name's extension (after its last dot, a leading dot not counting) replaced by
// `extension`; a name without one gains a dot and `extension`.
std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view extension);

// Whether `candidate` is the data file or one of its side files, once symbolic links are
// followed and other spellings resolved (hard links included for existing files).
bool names_data_file(const std::filesystem::path& candidate, const std::filesystem::path& data_file);

// stat(2) with links followed: a folder, or any entry at all.
bool is_folder(const std::filesystem::path& path);
bool entry_exists(const std::filesystem::path& path);
// lstat(2): any entry, a dangling symbolic link included. A name too long to exist is none.
bool entry_or_link_exists(const std::filesystem::path& path);

}  // namespace tessellane::commands
