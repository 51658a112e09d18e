#include "commands/data_files.hpp"
#include "commands/restore_candidate.hpp"

namespace tessellane::commands {

namespace {

// The stamps are compared as instants: patients' are the database's "YYYY-MM-DD HH:MM:SS",
// sessions' RFC 3339. Each column's newest is its greatest text, so an index can serve it.
constexpr const char* contents_sql = R"sql(SELECT
    (SELECT count(*) FROM patients),
    (SELECT count(*) FROM sessions),
    (SELECT strftime('%Y-%m-%dT%H:%M:%S+00:00', max(julianday(t))) FROM (
        SELECT max(created_at) AS t FROM patients
        UNION ALL SELECT max(updated_at) FROM patients
        UNION ALL SELECT max(started_at) FROM sessions
        UNION ALL SELECT max(completed_at) FROM sessions)))sql";

Error not_readable(const Error& e) { return Error::invalid(std::string(not_a_backup) + " (" + e.display() + ")"); }

}  // namespace

Result<BackupContents> describe_backup(const std::string& src) {
    TESSELLANE_TRY(db::Connection candidate, accept_restore_candidate(src));
    sqlite3* c = candidate.get();
    auto statement = db::Statement::prepare(c, contents_sql);
    if (!statement) return fail(not_readable(statement.error()));
    auto row = statement->step();
    if (!row) return fail(not_readable(row.error()));
    if (!*row) return fail(not_readable(Error::database_condition("no row")));
    sqlite3_stmt* s = statement->get();
    BackupContents contents{sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1), std::nullopt};
    if (sqlite3_column_type(s, 2) != SQLITE_NULL) {
        contents.latest_record_at = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
    }
    return contents;
}

}  // namespace tessellane::commands
