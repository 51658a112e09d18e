#include "db/connection.hpp"

#include <cerrno>
#include <sys/stat.h>

#include "db/migrations.hpp"

namespace tessellane::db {

namespace {

constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(open_flags == 0x8046);

// Like create_directories, but with the requested mode 0777 (the umask applies).
Status create_folders(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return {};
    }
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) {
        return {};
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        if (auto s = create_folders(folder.parent_path()); !s) {
            return s;
        }
    }
    if (::mkdir(folder.c_str(), 0777) != 0) {
        int err = errno;
        if (err == EEXIST && std::filesystem::is_directory(folder, ec)) {
            return {};
        }
        return fail(Error::io(err));
    }
    return {};
}

Status pragma_setup(sqlite3* c) {
    // The journal mode row is not compared with WAL.
    if (auto s = exec(c, "PRAGMA journal_mode = WAL"); !s) {
        return s;
    }
    if (auto s = exec(c, "PRAGMA foreign_keys = ON"); !s) {
        return s;
    }
    if (int rc = sqlite3_busy_timeout(c, 5000); rc != SQLITE_OK) {
        return fail(last_error(c, rc));
    }
    return {};
}

}  // namespace

Result<Connection> open_connection(const std::filesystem::path& path) {
    TESSELLANE_CHECK(create_folders(path.parent_path()));
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw, open_flags, nullptr);
    Connection connection(raw);
    if (rc != SQLITE_OK) {
        int extended = raw != nullptr ? sqlite3_extended_errcode(raw) : rc;
        std::string message = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        if ((extended & 0xff) == SQLITE_CANTOPEN) {
            message += ": " + path.string();
        }
        return fail(Error::database(extended, message.c_str()));
    }
    TESSELLANE_CHECK(pragma_setup(connection.get()));
    // On failure, closing the connection rolls the open batch back.
    TESSELLANE_CHECK(migrations::migrate(connection.get()));
    return connection;
}

}  // namespace tessellane::db
