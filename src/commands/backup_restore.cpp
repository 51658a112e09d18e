#include <chrono>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

#include "commands/clock.hpp"
#include "commands/data_file_paths.hpp"
#include "commands/data_files.hpp"
#include "files/durable_file.hpp"
#include "commands/live_data_file.hpp"
#include "db/connection.hpp"
#include "db/utf8.hpp"

namespace tessellane::commands {

namespace {

// The candidate is judged on a connection of its own that is closed again before anything else.
Status check_restore_candidate(const std::string& src) {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(src.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    db::Connection candidate(raw);
    if (rc != SQLITE_OK) {
        return fail(Error::invalid("that file is not a readable database"));
    }
    auto count = [&]() -> Result<std::int64_t> {
        auto statement = db::Statement::prepare(
            candidate.get(), "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='patients'");
        if (!statement) {
            return fail(std::move(statement.error()));
        }
        auto has_row = statement->step();
        if (!has_row) {
            return fail(std::move(has_row.error()));
        }
        if (!*has_row) {
            return fail(Error::database_condition("no row"));
        }
        return sqlite3_column_int64(statement->get(), 0);
    }();
    if (!count || *count == 0) {
        return fail(Error::invalid("that file is not a Tessellane backup"));
    }
    return {};
}

Result<db::Connection> open_placeholder() {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    db::Connection placeholder(raw);
    if (rc != SQLITE_OK) {
        return fail(raw != nullptr ? db::last_error(raw, rc) : Error::database(rc, nullptr));
    }
    return placeholder;
}

// Puts a copy of what `from` reads at the data file's name without ever leaving a torn or
// missing data file: the copy is completed and synced under a name of its own (never one the
// user's file could have), the old side files go (they belong to the old contents), and a
// rename swaps it in. On failure the data file is untouched. The new file gets the mode of a new
// data file, whatever the mode of the file it was copied from: a read-only backup must still give
// a data file that can be written.
Status replace_data_file_by_copy(int from, const std::filesystem::path& data_file) {
    files::NewFile staged;
    TESSELLANE_ASSIGN(staged, files::create_unique_file(side_file(data_file, ".restoring")));
    auto copied = [&]() -> Status {
        TESSELLANE_CHECK(files::copy_fd(from, staged.fd.get()));
        TESSELLANE_CHECK(files::sync_fd(staged.fd.get()));
        TESSELLANE_CHECK(staged.fd.close());
        ::unlink(side_file(data_file, "-wal").c_str());
        ::unlink(side_file(data_file, "-shm").c_str());
        return files::rename_over(staged.path, data_file);
    }();
    if (!copied) {
        ::unlink(staged.path.c_str());
        return copied;
    }
    files::sync_parent_folder(data_file);
    return {};
}

Status replace_data_file_by_copy(const std::filesystem::path& from, const std::filesystem::path& data_file) {
    files::Fd in;
    TESSELLANE_ASSIGN(in, files::open_regular_for_reading(from));
    return replace_data_file_by_copy(in.get(), data_file);
}

// Reopens the data file into Db in place of the placeholder; a failure leaves the placeholder.
void reopen_into(db::Db::Guard& guard, const std::filesystem::path& data_file) {
    if (auto reopened = db::open_connection(data_file)) {
        guard.replace(std::move(*reopened));
    }
}

}  // namespace

Status vacuum_into(sqlite3* connection, const std::filesystem::path& dest) {
    // Valid UTF-8 is bound as it is. Other bytes are bound unchanged too, so that SQLite writes
    // the file the caller named rather than a look-alike with U+FFFD in its name.
    auto statement = db::Statement::prepare(connection, "VACUUM INTO ?1");
    if (!statement) {
        return fail(std::move(statement.error()));
    }
    TESSELLANE_CHECK(statement->bind_text(1, dest.native()));
    return statement->run();
}

Status remove_db_files(const std::filesystem::path& data_file) {
    ::unlink(data_file.c_str());
    ::unlink(side_file(data_file, "-wal").c_str());
    ::unlink(side_file(data_file, "-shm").c_str());
    return {};
}

std::string safety_copy_name(const std::string& prefix) {
    std::time_t now = std::chrono::system_clock::to_time_t(session_clock()());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &utc);
    return prefix + stamp + ".db";
}

Status vacuum_into_synced(sqlite3* connection, const std::filesystem::path& dest) {
    TESSELLANE_CHECK(vacuum_into(connection, dest));
    TESSELLANE_CHECK(files::sync_file(dest));
    files::sync_parent_folder(dest);
    return {};
}

Status backup_database(db::Db& db, const std::string& dest) {
    std::filesystem::path target(dest);
    std::filesystem::path partial = with_extension(target, "db.partial");
    std::filesystem::path live = live_data_file(db);
    if (names_data_file(target, live) || names_data_file(partial, live)) {
        return fail(Error::invalid("a backup cannot be written over the data file in use"));
    }
    if (entry_exists(partial)) {
        std::error_code ec;
        std::filesystem::remove(partial, ec);
        if (ec) {
            return fail(Error::io(ec.value()));
        }
    }
    {
        auto guard = db.lock();
        TESSELLANE_CHECK(vacuum_into(guard.connection(), partial));
    }
    TESSELLANE_CHECK(files::sync_file(partial));
    TESSELLANE_CHECK(files::rename_over(partial, target));
    files::sync_parent_folder(target);
    return {};
}

Status restore_database(const AppHandle& app, db::Db& db, const std::string& src) {
    // Opened first and without blocking: a pipe or a device is refused before SQLite would wait
    // on it, and the copy later reads this very descriptor.
    auto candidate = files::open_regular_for_reading(src);
    if (!candidate) {
        return fail(Error::invalid("that file is not a readable database"));
    }
    TESSELLANE_CHECK(check_restore_candidate(src));
    std::filesystem::path folder;
    TESSELLANE_ASSIGN(folder, data_dir(app));
    std::filesystem::path data_file = folder / data_file_name;
    std::filesystem::path safety_copy = folder / safety_copy_name("tessellane-before-restore-");

    auto guard = db.lock();
    TESSELLANE_CHECK(vacuum_into_synced(guard.connection(), safety_copy));
    {
        db::Connection placeholder;
        TESSELLANE_ASSIGN(placeholder, open_placeholder());
        // Closing the live connection checkpoints its write-ahead file into the data file.
        guard.replace(std::move(placeholder));
    }

    if (auto copied = replace_data_file_by_copy(candidate->get(), data_file); !copied) {
        // The data file was left as it was; work from it again.
        reopen_into(guard, data_file);
        return copied;
    }
    auto restored = db::open_connection(data_file);
    if (restored) {
        guard.replace(std::move(*restored));
        return {};
    }
    if (!replace_data_file_by_copy(safety_copy, data_file)) {
        // Nothing usable is left under the data file's name: start a new one (the safety copy
        // keeps the data) rather than keep a file that cannot be opened.
        remove_db_files(data_file);
    }
    reopen_into(guard, data_file);
    return fail(std::move(restored.error()));
}

}  // namespace tessellane::commands
