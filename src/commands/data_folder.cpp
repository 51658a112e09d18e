/*
 * Finds the folder that holds the data file. A pointer file in the config folder can name a custom
 * folder, and data_dir falls back to the per-user data folder whenever that pointer is absent or
 * unusable.
 */
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/data_file_paths.hpp"
#include "commands/data_files.hpp"
#include "files/durable_file.hpp"
#include "text/trim.hpp"
#include "text/utf8.hpp"

namespace tessellane::commands {

// A named folder counts as valid only if it exists and already holds the data file; otherwise its
// trimmed text is reported as unusable.
CustomDirState custom_data_dir(const AppHandle& app) {
    auto config = app.app_config_dir();
    if (!config) {
        return CustomDirAbsent{};
    }
    std::optional<std::string> content = files::read_whole_file(*config / pointer_file_name);
    if (!content || !is_valid_utf8(*content)) {
        return CustomDirAbsent{};
    }
    std::string trimmed = trim_white_space(*content);
    if (trimmed.empty()) {
        return CustomDirAbsent{};
    }
    std::filesystem::path folder{trimmed};
    if (is_folder(folder) && entry_exists(folder / data_file_name)) {
        return CustomDirValid{folder};
    }
    return CustomDirUnusable{trimmed};
}

Result<std::filesystem::path> data_dir(const AppHandle& app) {
    CustomDirState custom = custom_data_dir(app);
    // An unusable pointer falls back to the default folder just as an absent one does.
    if (auto* valid = std::get_if<CustomDirValid>(&custom)) {
        return valid->folder;
    }
    auto folder = app.app_data_dir();
    if (!folder) {
        return fail(Error::invalid("there is no folder for the data file: " + folder.error().detail()));
    }
    return *folder;
}

Result<std::string> get_data_file_path(const AppHandle& app) {
    TESSELLANE_TRY(std::filesystem::path folder, data_dir(app));
    return path_text(folder / data_file_name);
}

}  // namespace tessellane::commands
