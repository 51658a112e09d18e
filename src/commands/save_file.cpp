/*
 * Saves bytes to a path the user chose. The target must be a regular file or absent. A stale
 * ".partial" sibling is removed, the bytes are written to a temporary file beside the target, and
 * that file is committed over the target. The overload taking the app first refuses any path that
 * would touch the live data file.
 */
#include "commands/data_file_paths.hpp"
#include "commands/data_files.hpp"
#include "commands/leftovers.hpp"
#include "files/durable_file.hpp"
#include "files/temporary_file.hpp"

namespace tessellane::commands {

namespace {

Status save_synced(const std::filesystem::path& target, const std::vector<std::uint8_t>& contents) {
    TESSELLANE_CHECK(files::require_regular_or_missing(target));
    // The sibling is removed before the temporary file is created, and only when it is a regular
    // file.
    remove_old_sibling(with_extension(target, "partial"));
    TESSELLANE_TRY(files::TemporaryFile file, files::TemporaryFile::beside(target));
    files::remove_leftover_temporaries(file.path().parent_path());
    TESSELLANE_CHECK(files::write_all(file.fd(), contents));
    // commit, unlike commit_new, may replace an existing target.
    return file.commit(target);
}

}  // namespace

Status save_binary_file(const std::string& path, const std::vector<std::uint8_t>& contents) {
    return save_synced(std::filesystem::path(path), contents);
}

Status save_binary_file(const AppHandle& app, const std::string& path, const std::vector<std::uint8_t>& contents) {
    std::filesystem::path target(path);
    std::filesystem::path old_sibling = with_extension(target, "partial");
    if (auto folder = data_dir(app)) {
        std::filesystem::path data_file = *folder / data_file_name;
        // Both names are checked because save_synced writes the target and also unlinks the
        // sibling. With no data folder found, the check is skipped.
        if (names_data_file(target, data_file) || names_data_file(old_sibling, data_file)) {
            return fail(Error::invalid("a file cannot be saved over the data file in use"));
        }
    }
    return save_synced(target, contents);
}

}  // namespace tessellane::commands
