#include <unistd.h>

#include "commands/data_file_paths.hpp"
#include "commands/data_files.hpp"
#include "files/durable_file.hpp"

namespace tessellane::commands {

namespace {

Status save_synced(const std::filesystem::path& target, const std::filesystem::path& partial,
                   const std::vector<std::uint8_t>& contents) {
    TESSELLANE_CHECK(files::require_regular_or_missing(target));
    TESSELLANE_CHECK(files::write_synced(partial, contents));
    if (auto renamed = files::rename_over(partial, target); !renamed) {
        ::unlink(partial.c_str());
        return renamed;
    }
    files::sync_parent_folder(target);
    return {};
}

}  // namespace

Status save_binary_file(const std::string& path, const std::vector<std::uint8_t>& contents) {
    std::filesystem::path target(path);
    return save_synced(target, with_extension(target, "partial"), contents);
}

Status save_binary_file(const AppHandle& app, const std::string& path, const std::vector<std::uint8_t>& contents) {
    std::filesystem::path target(path);
    std::filesystem::path partial = with_extension(target, "partial");
    if (auto folder = data_dir(app)) {
        std::filesystem::path data_file = *folder / data_file_name;
        if (names_data_file(target, data_file) || names_data_file(partial, data_file)) {
            return fail(Error::invalid("a file cannot be saved over the data file in use"));
        }
    }
    return save_synced(target, partial, contents);
}

}  // namespace tessellane::commands
