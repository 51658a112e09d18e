/*
 * Removes files that an interrupted run can leave behind: temporary files, staged restore copies
 * in the data folder, and the stale sibling of a saved file. Staged copies and siblings are
 * unlinked only when lstat reports a regular file, so a symbolic link or folder with a matching
 * name stays. Every failure to list or unlink is ignored.
 */
#include "commands/leftovers.hpp"

#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "commands/data_files.hpp"
#include "files/temporary_file.hpp"

namespace tessellane::commands {

namespace {

bool is_old_staged_copy(std::string_view name) {
    const std::string prefix = std::string(data_file_name) + ".restoring.";
    // The tail must be exactly eight lowercase hex digits: the prefix plus "00ab12cd" matches,
    // while "00AB12CD" or seven digits do not.
    if (name.size() != prefix.size() + 8 || !name.starts_with(prefix)) return false;
    for (char c : name.substr(prefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool is_plain_file(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

void remove_leftovers_in_data_folder(const std::filesystem::path& folder) {
    files::remove_leftover_temporaries(folder);
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
        const std::filesystem::path& path = entries->path();
        if (is_old_staged_copy(path.filename().native()) && is_plain_file(path)) {
            ::unlink(path.c_str());
        }
    }
}

void remove_old_sibling(const std::filesystem::path& sibling) {
    if (is_plain_file(sibling)) {
        ::unlink(sibling.c_str());
    }
}

}  // namespace tessellane::commands
