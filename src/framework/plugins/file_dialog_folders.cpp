#include "framework/plugins/file_dialog_folders.hpp"

#include <filesystem>
#include <system_error>

namespace tessellane::framework::plugins {
namespace {

bool is_folder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

std::string folder_kind(const FileDialogOptions& options) {
    if (options.kind == FileDialogKind::OpenFolder) return "folder";
    return options.filters.empty() ? std::string("file") : "file:" + options.filters.front().name;
}

void RecentFolders::remember(const FileDialogOptions& options, const std::string& chosen) {
    if (chosen.empty()) return;
    std::filesystem::path path(chosen);
    last_[folder_kind(options)] =
        options.kind == FileDialogKind::OpenFolder ? path.string() : path.parent_path().string();
}

std::string RecentFolders::start_folder(const FileDialogOptions& options, const std::string& documents,
                                        const std::string& home) const {
    if (auto it = last_.find(folder_kind(options)); it != last_.end() && is_folder(it->second)) return it->second;
    return is_folder(documents) ? documents : home;
}

}  // namespace tessellane::framework::plugins
