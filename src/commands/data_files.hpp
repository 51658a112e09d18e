#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "commands/app_handle.hpp"
#include "db/db.hpp"

namespace tessellane::commands {

inline constexpr const char* data_file_name = "tessellane.db";
inline constexpr const char* pointer_file_name = "data_location";

// What the pointer file says: nothing usable, a folder holding the data file, or an unusable text.
struct CustomDirAbsent {};
struct CustomDirValid {
    std::filesystem::path folder;
};
struct CustomDirUnusable {
    std::string text;
};
using CustomDirState = std::variant<CustomDirAbsent, CustomDirValid, CustomDirUnusable>;

CustomDirState custom_data_dir(const AppHandle& app);
Result<std::filesystem::path> data_dir(const AppHandle& app);
// The data file's path as text; without a data folder, the reason why there is none.
Result<std::string> get_data_file_path(const AppHandle& app);

// "VACUUM INTO ?1" on the given connection.
Status vacuum_into(sqlite3* connection, const std::filesystem::path& dest);
// Removes the data file and its -wal and -shm side files; missing ones are no error.
Status remove_db_files(const std::filesystem::path& data_file);
// "tessellane-before-restore-" / "tessellane-before-erase-" + UTC "%Y-%m-%d_%H-%M-%S" + ".db"
std::string safety_copy_name(const std::string& prefix);

Status backup_database(db::Db& db, const std::string& dest);

// What a backup holds, read without restoring it.
struct BackupContents {
    std::int64_t patients = 0;
    std::int64_t sessions = 0;
    // The newest time a patient or session of the backup was recorded or changed, UTC RFC 3339
    // to the second; none when it holds neither.
    std::optional<std::string> latest_record_at;
};
// Refuses what restore_database would refuse before replacing anything, with the same text.
Result<BackupContents> describe_backup(const std::string& src);
Status restore_database(const AppHandle& app, db::Db& db, const std::string& src);
Status erase_all_data(const AppHandle& app, db::Db& db, const std::string& confirmation);
Status set_data_location(const AppHandle& app, db::Db& db, const std::string& dest_dir);
Status save_binary_file(const std::string& path, const std::vector<std::uint8_t>& contents);
// The same, refusing a path that names the data file in data_dir or one of its side files; the
// command table calls this one.
Status save_binary_file(const AppHandle& app, const std::string& path, const std::vector<std::uint8_t>& contents);

}  // namespace tessellane::commands
