#include "db/connection.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include "db/migrations.hpp"
#include "files/temporary_file.hpp"

namespace tessellane::db {

namespace {

constexpr int open_flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(open_flags == 0x8046);

// A data file that is not there yet is made private before SQLite fills it; SQLite gives its
// -wal and -shm files the main file's mode. One that exists keeps its mode.
void create_private_data_file(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.empty() || text == ":memory:" || text.starts_with("file:")) {
        return;
    }
    files::Fd created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, files::private_file_mode));
    if (created.get() >= 0) {
        (void)::fchmod(created.get(), files::private_file_mode);
    }
    // Any failure is SQLite's to report, in its own words, when it opens the path.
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
    TESSELLANE_CHECK(files::create_private_folders(path.parent_path()));
    create_private_data_file(path);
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
