/*
 * Starts a file saved in parts, first refusing a target that names_data_file matches against the
 * data file in the data folder; when there is no data folder, no path is refused.
 */
#include "commands/streamed_save.hpp"

#include "commands/data_file_paths.hpp"
#include "commands/data_files.hpp"

namespace tessellane::commands {

Result<files::StreamedFile> begin_file_save(const AppHandle& app, const std::string& path) {
    std::filesystem::path target(path);
    if (auto folder = data_dir(app); folder && names_data_file(target, *folder / data_file_name)) {
        return fail(Error::invalid("a file cannot be saved over the data file in use"));
    }
    return files::StreamedFile::create(target);
}

}  // namespace tessellane::commands
