#pragma once

// The folder a file dialog opens in: the one last used for dialogs of its kind, else the
// user's documents folder, else the home folder.

#include <map>
#include <string>

#include "framework/plugins/file_dialog_options.hpp"

namespace tessellane::framework::plugins {

// Dialogs of one kind choose the same sort of thing: a folder, or files of the page's first
// filter (a backup saved and a backup restored share a folder; CSV exports have their own).
std::string folder_kind(const FileDialogOptions& options);

class RecentFolders {
public:
    // `chosen` is what the user picked: a folder for a folder chooser, else a file.
    void remember(const FileDialogOptions& options, const std::string& chosen);

    // An existing folder: the last one of this kind, else `documents`, else `home`.
    std::string start_folder(const FileDialogOptions& options, const std::string& documents,
                             const std::string& home) const;

private:
    std::map<std::string, std::string> last_;
};

}  // namespace tessellane::framework::plugins
