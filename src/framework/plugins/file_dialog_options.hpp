#pragma once

// What the page asks of a file dialog, read from the `options` object it sends.

#include <string>
#include <vector>

#include "framework/call.hpp"

namespace tessellane::framework::plugins {

struct FileFilterSpec {
    std::string name;
    std::vector<std::string> patterns;  // glob patterns, "*.db"; "*" for every file
};

enum class FileDialogKind { OpenFile, OpenFolder, Save };

struct FileDialogOptions {
    FileDialogKind kind = FileDialogKind::OpenFile;
    bool multiple = false;
    std::string title;
    std::string default_path;  // a folder, a file name, or a folder and a file name
    bool can_create_directories = true;
    std::vector<FileFilterSpec> filters;  // never for a folder chooser
};

FileDialogOptions read_file_dialog_options(const Call& call, bool saving);

}  // namespace tessellane::framework::plugins
