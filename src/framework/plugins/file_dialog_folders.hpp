#pragma once

// The folder a file dialog opens in: the one last used for dialogs of its kind, else the
// user's documents folder, else the home folder. The last folders are kept between starts.

#include <filesystem>
#include <map>
#include <string>

#include "error/error.hpp"
#include "framework/plugins/file_dialog_options.hpp"

namespace tessellane::framework::plugins {

// The file in the configuration folder that keeps the last folder of each kind.
inline constexpr const char* recent_folders_file = "dialog_folders.json";

// Dialogs of one kind choose the same sort of thing: a folder, or files of the page's first
// filter (a backup saved and a backup restored share a folder; CSV exports have their own).
std::string folder_kind(const FileDialogOptions& options);

class RecentFolders {
public:
    // Nothing is kept between starts.
    RecentFolders() = default;
    // Begins with the folders kept in `store`; a missing or unreadable file keeps none.
    explicit RecentFolders(std::filesystem::path store);

    // `chosen` is what the user picked: a folder for a folder chooser, else a file. The store
    // is replaced in one step; if that fails, the log says so and the folder is remembered
    // for this run only.
    void remember(const FileDialogOptions& options, const std::string& chosen);

    // An existing folder: the last one of this kind, else `documents`, else `home`.
    std::string start_folder(const FileDialogOptions& options, const std::string& documents,
                             const std::string& home) const;

private:
    Status save() const;
    std::filesystem::path store_;
    std::map<std::string, std::string> last_;
};

}  // namespace tessellane::framework::plugins
