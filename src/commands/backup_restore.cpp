#include <chrono>
#include <ctime>

#include <sys/stat.h>
#include <unistd.h>

#include "system/clock.hpp"
#include "commands/data_file_paths.hpp"
#include "commands/data_files.hpp"
#include "files/durable_file.hpp"
#include "files/temporary_file.hpp"
#include "commands/leftovers.hpp"
#include "commands/live_data_file.hpp"
#include "commands/restore_candidate.hpp"
#include "commands/safety_copy.hpp"
#include "db/connection.hpp"
#include "db/schema_check.hpp"
#include "text/utf8.hpp"

namespace tessellane::commands {

namespace {

// What the restored file must hold once opened and migrated, as at start-up.
Status check_restored(sqlite3* restored) {
    if (auto schema = db::check_schema(restored); !schema) {
        return fail(schema_refusal(schema.error()));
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

// A complete copy of what `from` reads, under a temporary name beside the data file, with the
// mode of a new data file whatever the mode of the source: a read-only backup must still give a
// data file that can be written. A copy that is not swapped in goes with the object.
Result<files::TemporaryFile> stage_copy(sqlite3* from, const std::filesystem::path& data_file) {
    TESSELLANE_TRY(files::TemporaryFile staged, files::TemporaryFile::beside(data_file));
    TESSELLANE_CHECK(vacuum_into(from, staged.path()));
    return staged;
}

// Puts the staged file at the data file's name without ever leaving a torn or missing data
// file: the old side files go (they belong to the old contents), and a rename swaps it in.
Status swap_in(files::TemporaryFile& staged, const std::filesystem::path& data_file) {
    ::unlink(side_file(data_file, "-wal").c_str());
    ::unlink(side_file(data_file, "-shm").c_str());
    return staged.commit(data_file);
}

// The safety copy back under the data file's name, through a copy of its own so that the
// safety copy itself stays as it is.
Status put_back(const std::filesystem::path& safety_copy, const std::filesystem::path& data_file) {
    TESSELLANE_TRY(files::Fd in, files::open_regular_for_reading(safety_copy));
    TESSELLANE_TRY(files::TemporaryFile staged, files::TemporaryFile::beside(data_file));
    TESSELLANE_CHECK(files::copy_fd(in.get(), staged.fd()));
    return swap_in(staged, data_file);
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
    TESSELLANE_TRY(auto statement, db::Statement::prepare(connection, "VACUUM INTO ?1"));
    TESSELLANE_CHECK(statement.bind_text(1, dest.native()));
    return statement.run();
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

Status backup_database(db::Db& db, const std::string& dest) {
    std::filesystem::path target(dest);
    std::filesystem::path old_sibling = with_extension(target, "db.partial");
    std::filesystem::path live = live_data_file(db);
    if (names_data_file(target, live) || names_data_file(old_sibling, live)) {
        return fail(Error::invalid("a backup cannot be written over the data file in use"));
    }
    TESSELLANE_CHECK(files::require_regular_or_missing(target));
    remove_old_sibling(old_sibling);
    TESSELLANE_TRY(files::TemporaryFile copy, files::TemporaryFile::beside(target));
    files::remove_leftover_temporaries(copy.path().parent_path());
    {
        auto guard = db.lock();
        TESSELLANE_CHECK(vacuum_into(guard.connection(), copy.path()));
    }
    return copy.commit(target);
}

Status restore_database(const AppHandle& app, db::Db& db, const std::string& src) {
    TESSELLANE_TRY(db::Connection candidate, accept_restore_candidate(src));
    TESSELLANE_TRY(std::filesystem::path folder, data_dir(app));
    std::filesystem::path data_file = folder / data_file_name;
    const std::string safety_name = safety_copy_name("tessellane-before-restore-");

    // Nothing of the data changes while the copy is made; a failed copy is gone again.
    TESSELLANE_TRY(files::TemporaryFile staged, stage_copy(candidate.get(), data_file));
    candidate.reset();

    auto guard = db.lock();
    auto safety_copy = write_safety_copy(guard.connection(), folder, safety_name);
    if (!safety_copy) {
        return fail(std::move(safety_copy.error()));
    }
    {
        auto placeholder = open_placeholder();
        if (!placeholder) {
            return fail(std::move(placeholder.error()));
        }
        // Closing the live connection checkpoints its write-ahead file into the data file.
        guard.replace(std::move(*placeholder));
    }

    if (auto swapped = swap_in(staged, data_file); !swapped) {
        // The data file was left as it was; work from it again.
        reopen_into(guard, data_file);
        return swapped;
    }
    auto restored = db::open_connection(data_file);
    Status usable = restored
                        ? check_restored(restored->get())
                        : fail(Error::invalid(std::string(not_a_backup) + " (" + restored.error().display() + ")"));
    if (usable) {
        guard.replace(std::move(*restored));
        return {};
    }
    if (restored) {
        restored->reset();
    }
    if (!put_back(*safety_copy, data_file)) {
        // Nothing usable is left under the data file's name: start a new one (the safety copy
        // keeps the data) rather than keep a file that cannot be opened.
        remove_db_files(data_file);
    }
    reopen_into(guard, data_file);
    return usable;
}

}  // namespace tessellane::commands
