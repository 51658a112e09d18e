#pragma once

// A file is written under a short hidden name of ours beside its final name and put under the
// final name only once it is complete and on disk. The temporary name has the same length
// whatever the final name, so any name the file system accepts can be written this way.

#include <filesystem>
#include <string_view>

#include <sys/types.h>

#include "error/error.hpp"
#include "files/durable_file.hpp"

namespace tessellane::files {

// Patient data is read and written by its user only, whatever the umask.
inline constexpr mode_t private_file_mode = 0600;
inline constexpr mode_t private_folder_mode = 0700;

// A new name in `folder`: ".tessellane-", 16 random lowercase hex digits, ".tmp".
std::filesystem::path temporary_name(const std::filesystem::path& folder);
// Whether a bare file name has exactly the form temporary_name gives.
bool is_temporary_name(std::string_view file_name);

// A new, empty file of mode 0600 in the folder of a final name. It removes itself when it goes
// out of scope unless it was committed.
class TemporaryFile {
public:
    static Result<TemporaryFile> beside(const std::filesystem::path& final_name);

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    int fd() const { return fd_.get(); }
    const std::filesystem::path& path() const { return path_; }

    // Syncs and closes the file, renames it over `final_name` in one step and syncs the folder.
    Status commit(const std::filesystem::path& final_name);
    // The same, but never replaces an entry: an Io error with EEXIST when `final_name` is taken,
    // after which the file can be committed under another name.
    Status commit_new(const std::filesystem::path& final_name);

private:
    TemporaryFile(Fd fd, std::filesystem::path path);
    Status finish_writing();
    void committed(const std::filesystem::path& final_name);

    Fd fd_;
    std::filesystem::path path_;
};

// Removes from `folder` the regular files under temporary names that a killed run left; a
// temporary file this process still holds is kept.
void remove_leftover_temporaries(const std::filesystem::path& folder);

// Creates the folder and any missing parents with mode 0700 whatever the umask; existing
// folders keep their mode.
Status create_private_folders(const std::filesystem::path& folder);

}  // namespace tessellane::files
