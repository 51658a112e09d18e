#include "commands/restore_candidate.hpp"

#include "commands/data_file_paths.hpp"
#include "db/read_only_vfs.hpp"
#include "db/schema_check.hpp"
#include "files/durable_file.hpp"

namespace tessellane::commands {

namespace {

constexpr const char* damaged = "that backup is damaged: ";

// The candidate's side file, when there is one, must be a file that can be read: SQLite would
// otherwise read the main file alone, or wait on a pipe.
Status check_candidate_wal(const std::filesystem::path& src) {
    if (!entry_or_link_exists(side_file(src, "-wal"))) {
        return {};
    }
    if (!files::open_regular_for_reading(side_file(src, "-wal"))) {
        return fail(Error::invalid("that file is not a readable database: its -wal file cannot be read"));
    }
    return {};
}

// The first read of the file, and why it failed.
Error unreadable(const Error& e) {
    if (e.code() == SQLITE_READONLY_ROLLBACK) {
        // Only a connection that may write the file can take the change back; this one may not.
        return Error::invalid("that file is not a readable database: its -journal file holds an unfinished change");
    }
    if ((e.code() & 0xff) == SQLITE_NOTADB) {
        return Error::invalid(not_a_backup);
    }
    return Error::invalid(std::string(not_a_backup) + " (" + e.display() + ")");
}

// A refusal of the checks below stands; a failed read is said as such.
Error contents_refusal(const Error& e) { return e.kind() == Error::Kind::Invalid ? e : unreadable(e); }

Status check_integrity(sqlite3* c) {
    TESSELLANE_TRY(auto statement, db::Statement::prepare(c, "PRAGMA integrity_check"));
    TESSELLANE_TRY(bool row, statement.step());
    const unsigned char* first = row ? sqlite3_column_text(statement.get(), 0) : nullptr;
    const std::string verdict = first != nullptr ? reinterpret_cast<const char*>(first) : "no verdict";
    if (verdict != "ok") {
        return fail(Error::invalid(damaged + verdict));
    }
    return {};
}

Status check_foreign_keys(sqlite3* c) {
    TESSELLANE_TRY(auto statement, db::Statement::prepare(c, "PRAGMA foreign_key_check"));
    TESSELLANE_TRY(bool row, statement.step());
    if (row) {
        auto text = [&](int column) {
            const unsigned char* t = sqlite3_column_text(statement.get(), column);
            return std::string(t != nullptr ? reinterpret_cast<const char*>(t) : "");
        };
        return fail(Error::invalid(damaged + std::string("a row of ") + text(0) + " refers to a row of " + text(2) +
                                   " that it does not hold"));
    }
    return {};
}

// Why the file is refused, in the order a reader would ask.
Status judge(sqlite3* c) {
    auto count = db::single_integer(c, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='patients'");
    if (!count) return fail(unreadable(count.error()));
    if (*count == 0) return fail(Error::invalid(not_a_backup));
    auto version = db::stored_version(c);
    if (!version) return fail(unreadable(version.error()));
    if (db::newer_than_ours(*version)) {
        return fail(Error::invalid(
            "that backup was written by a newer version of Tessellane; update Tessellane to restore it"));
    }
    if (auto whole = check_integrity(c); !whole) return fail(contents_refusal(whole.error()));
    if (auto schema = db::check_schema(c, static_cast<std::uint64_t>(*version)); !schema) {
        return fail(schema_refusal(schema.error()));
    }
    if (auto keys = check_foreign_keys(c); !keys) return fail(contents_refusal(keys.error()));
    return {};
}

}  // namespace

Error schema_refusal(const Error& e) {
    // A difference is a condition of its own; a failed read keeps SQLite's words.
    return Error::invalid(std::string(not_a_backup) + " (" + (e.code() == 0 ? e.detail() : e.display()) + ")");
}

Result<db::Connection> accept_restore_candidate(const std::string& src) {
    // Opened first and without blocking: a pipe or a device is refused before SQLite would wait
    // on it.
    if (!files::open_regular_for_reading(src)) {
        return fail(Error::invalid("that file is not a readable database"));
    }
    TESSELLANE_CHECK(check_candidate_wal(src));
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(src.c_str(), &raw, SQLITE_OPEN_READONLY, db::read_only_vfs());
    db::Connection candidate(raw);
    if (rc != SQLITE_OK) {
        return fail(Error::invalid("that file is not a readable database"));
    }
    TESSELLANE_CHECK(judge(candidate.get()));
    return candidate;
}

}  // namespace tessellane::commands
