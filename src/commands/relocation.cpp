/*
 * Moves the data file to a folder the user chooses. The folder and its path text are validated,
 * and the command refuses when the folder is the current one or already holds a data file. Under
 * the Db lock the live database is vacuumed into a temporary file beside the target, which is
 * committed without overwriting anything. Next the pointer file in the config folder is rewritten
 * atomically, then a connection to the new file is opened and swapped into Db. When a later step
 * fails, the pointer text is restored and the new copy is removed.
 */
#include <optional>
#include <span>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "commands/data_file_paths.hpp"
#include "commands/data_files.hpp"
#include "files/durable_file.hpp"
#include "files/temporary_file.hpp"
#include "commands/live_data_file.hpp"
#include "text/trim.hpp"
#include "db/connection.hpp"
#include "text/utf8.hpp"

namespace tessellane::commands {

namespace {

// Fails for a path that does not exist or cannot be resolved; the same-folder check is then
// skipped instead of failing.
std::optional<std::filesystem::path> canonical_or_none(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path result = std::filesystem::canonical(path, ec);
    if (ec) {
        return std::nullopt;
    }
    return result;
}

// The pointer's previous text, when it was a readable UTF-8 file.
std::optional<std::string> read_pointer(const std::filesystem::path& pointer) {
    std::optional<std::string> read = files::read_whole_file(pointer);
    if (!read) {
        return std::nullopt;
    }
    std::string text = std::move(*read);
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    return text;
}

// The text is synced under a temporary name and renamed over the pointer, so a reader sees either
// the old text or the new one. The parent folder is then synced as well.
Status write_pointer(const std::filesystem::path& pointer, const std::filesystem::path& temporary,
                     const std::string& text) {
    TESSELLANE_CHECK(
        files::write_synced(temporary, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    TESSELLANE_CHECK(files::rename_over(temporary, pointer));
    files::sync_parent_folder(pointer);
    return {};
}

bool has_line_break(std::string_view text) {
    for (std::string_view mark : {"\n", "\v", "\f", "\r", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        if (text.find(mark) != std::string_view::npos) return true;
    }
    return false;
}

// The pointer file is read back trimmed and as UTF-8, and taken relative to the working folder:
// a folder text that would not come back exactly is refused before anything is written.
Status require_kept_exactly(const std::string& dest_dir) {
    if (!is_valid_utf8(dest_dir)) {
        return fail(Error::invalid("the chosen folder's path is not valid UTF-8 text"));
    }
    if (has_line_break(dest_dir)) {
        return fail(Error::invalid("the chosen folder's path contains a line break"));
    }
    // For example " /data" or "/data\t" is refused, because the pointer is read back trimmed and
    // would name a different folder.
    if (trim_white_space(dest_dir) != dest_dir) {
        return fail(Error::invalid("the chosen folder's path begins or ends with white space"));
    }
    if (!std::filesystem::path(dest_dir).is_absolute()) {
        return fail(Error::invalid("the chosen location is not a full path"));
    }
    return {};
}

}  // namespace

Status set_data_location(const AppHandle& app, db::Db& db, const std::string& dest_dir) {
    std::filesystem::path chosen(dest_dir);
    if (!is_folder(chosen)) {
        return fail(Error::invalid("the chosen location is not a folder"));
    }
    TESSELLANE_CHECK(require_kept_exactly(dest_dir));
    // When the current data folder cannot be found, the comparison is skipped and only the
    // target-file check below guards against it.
    if (auto current = data_dir(app)) {
        auto chosen_canonical = canonical_or_none(chosen);
        auto current_canonical = canonical_or_none(*current);
        if (chosen_canonical && current_canonical && *chosen_canonical == *current_canonical) {
            return fail(Error::invalid("the data file is already in that folder"));
        }
    }
    std::filesystem::path target = chosen / data_file_name;
    if (entry_exists(target)) {
        return fail(Error::invalid(
            "that folder already contains a Tessellane data file. Choose a different folder, or move that file "
            "away first."));
    }
    auto config = app.app_config_dir();
    if (!config) {
        return fail(Error::invalid(config.error().detail()));
    }
    TESSELLANE_CHECK(files::create_private_folders(*config));

    // Side files that were there before are not this command's to remove.
    const bool had_wal = entry_exists(side_file(target, "-wal"));
    const bool had_shm = entry_exists(side_file(target, "-shm"));
    auto remove_copy = [&] {
        ::unlink(target.c_str());
        if (!had_wal) ::unlink(side_file(target, "-wal").c_str());
        if (!had_shm) ::unlink(side_file(target, "-shm").c_str());
    };
    // The lock is held until the swap, so no write can land in the old file after the copy is
    // taken.
    auto guard = db.lock();
    {
        // The copy is whole under its name before the pointer can name its folder, and never
        // replaces an entry that came meanwhile.
        TESSELLANE_TRY(files::TemporaryFile copy, files::TemporaryFile::beside(target));
        files::remove_leftover_temporaries(copy.path().parent_path());
        TESSELLANE_CHECK(vacuum_into(guard.connection(), copy.path()));
        TESSELLANE_CHECK(copy.commit_new(target));
    }
    std::filesystem::path pointer = *config / pointer_file_name;
    std::filesystem::path temporary = *config / "data_location.tmp";
    // The previous text is read before the pointer is overwritten, so a failed open can put it
    // back.
    std::optional<std::string> previous = read_pointer(pointer);
    if (auto written = write_pointer(pointer, temporary, dest_dir); !written) {
        remove_copy();
        return written;
    }
    auto opened = db::open_connection(target);
    if (opened) {
        // The new connection replaces the old one inside the lock, so later commands use the moved
        // file.
        guard.replace(std::move(*opened));
        return {};
    }
    // Undoing a failed open: the previous pointer text is rewritten, with the result of that write
    // ignored, or the pointer is removed when none existed. Then the copy is deleted and the open
    // error is returned.
    if (previous) {
        (void)write_pointer(pointer, temporary, *previous);
    } else {
        ::unlink(pointer.c_str());
        files::sync_parent_folder(pointer);
    }
    remove_copy();
    return fail(std::move(opened.error()));
}

}  // namespace tessellane::commands
