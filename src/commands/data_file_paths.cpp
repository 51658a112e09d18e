/*
 * Path helpers that guard the data file: they build side-file and extension names as plain text,
 * check whether a path reaches the data file or its -wal/-shm files under any spelling or hard
 * link, and test existence through stat and lstat.
 */
#include "commands/data_file_paths.hpp"

#include <array>

#include <sys/stat.h>

namespace tessellane::commands {

// Appends to the whole text rather than to the extension, so /d/tessellane.db with -wal gives
// /d/tessellane.db-wal.
std::filesystem::path side_file(const std::filesystem::path& data_file, std::string_view suffix) {
    std::string text = data_file.native();
    text.append(suffix);
    return std::filesystem::path(std::move(text));
}

std::filesystem::path with_extension(const std::filesystem::path& path, std::string_view extension) {
    std::string name = path.filename().native();
    std::size_t dot = name.rfind('.');
    // A dot at position 0 marks a hidden name, not an extension: .hidden becomes
    // .hidden.db.partial, while a.tar becomes a.db.partial.
    if (dot != std::string::npos && dot != 0) {
        name.resize(dot);
    }
    name += '.';
    name.append(extension);
    return path.parent_path() / name;
}

namespace {

bool same_inode(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::filesystem::path resolved(const std::filesystem::path& path) {
    std::error_code ec;
    // Falls back to lexical normalisation of the given path when absolute or canonical resolution
    // reports an error.
    std::filesystem::path result = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? path.lexically_normal() : result;
}

}  // namespace

bool names_data_file(const std::filesystem::path& candidate, const std::filesystem::path& data_file) {
    if (data_file.empty()) {
        return false;
    }
    std::filesystem::path resolved_candidate = resolved(candidate);
    std::filesystem::path resolved_data = resolved(data_file);
    const std::array<std::string_view, 3> suffixes{"", "-wal", "-shm"};
    for (std::string_view suffix : suffixes) {
        std::filesystem::path guarded = side_file(data_file, suffix);
        // Three ways to match per suffix: the resolved candidate against the resolved data path's
        // side file, against the resolved side file itself, and by the same device and inode,
        // which can only hold when both exist.
        if (resolved_candidate == side_file(resolved_data, suffix) || resolved_candidate == resolved(guarded) ||
            same_inode(candidate, guarded)) {
            return true;
        }
    }
    return false;
}

bool is_folder(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool entry_exists(const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool entry_or_link_exists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace tessellane::commands
