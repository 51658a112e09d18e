#include "db/schema_check.hpp"

#include <set>
#include <string>
#include <utility>

#include "db/migrations.hpp"

namespace tessellane::db {

namespace {

// The first column of every row, folded to lower case: SQLite matches names without regard to
// ASCII case. `argument`, when given, is bound to ?1.
Result<std::set<std::string>> names(sqlite3* c, const char* sql, const std::string* argument = nullptr) {
    TESSELLANE_TRY(auto statement, Statement::prepare(c, sql));
    if (argument != nullptr) {
        TESSELLANE_CHECK(statement.bind_text(1, *argument));
    }
    std::set<std::string> out;
    for (;;) {
        TESSELLANE_TRY(auto row, statement.step());
        if (!row) {
            return out;
        }
        const unsigned char* text = sqlite3_column_text(statement.get(), 0);
        std::string name(text != nullptr ? reinterpret_cast<const char*>(text) : "");
        for (char& ch : name) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
        out.insert(std::move(name));
    }
}

constexpr const char* tables_sql =
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
constexpr const char* columns_sql = "SELECT name FROM pragma_table_info(?1)";

}  // namespace

Result<std::int64_t> stored_version(sqlite3* c) { return single_integer(c, "PRAGMA user_version"); }

bool newer_than_ours(std::int64_t version) {
    return version < 0 || static_cast<std::uint64_t>(version) > migrations::current_version;
}

Status check_schema(sqlite3* c) {
    // The schema the migrations build, made afresh so that it follows every new migration.
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Connection reference(raw);
    if (rc != SQLITE_OK) {
        return fail(raw != nullptr ? last_error(raw, rc) : Error::database(rc, nullptr));
    }
    TESSELLANE_CHECK(migrations::migrate(reference.get()));
    TESSELLANE_TRY(std::set<std::string> wanted, names(reference.get(), tables_sql));
    TESSELLANE_TRY(std::set<std::string> present, names(c, tables_sql));
    for (const std::string& table : wanted) {
        if (!present.contains(table)) {
            return fail(Error::database_condition("no table " + table));
        }
        TESSELLANE_TRY(std::set<std::string> needed, names(reference.get(), columns_sql, &table));
        TESSELLANE_TRY(std::set<std::string> found, names(c, columns_sql, &table));
        for (const std::string& column : needed) {
            if (!found.contains(column)) {
                return fail(Error::database_condition("table " + table + " has no column " + column));
            }
        }
    }
    return {};
}

}  // namespace tessellane::db
