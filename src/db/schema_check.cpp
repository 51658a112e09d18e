/*
 * Compares a database's schema with the one the migrations build and reports the first difference
 * as text. A reference schema is made by running the migrations up to the wanted version in a
 * fresh in-memory database, and both schemas are read by read_schema. first_difference then walks
 * them in a fixed order: missing tables and columns, extra or missing objects, each table's
 * columns, foreign keys and indexes, and lastly the stored statements. That order matters, because
 * the later steps look up wanted tables, columns and objects in the found schema without checking
 * that the lookup succeeds.
 */
#include "db/schema_check.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "db/migrations.hpp"
#include "db/schema_shape.hpp"

namespace tessellane::db {

namespace {

using Difference = std::optional<std::string>;

// The caller passes an already folded name, so a column named Id in one schema matches id in the
// other.
const ColumnShape* column_named(const TableShape& table, const std::string& folded) {
    const auto found =
        std::ranges::find_if(table.columns, [&](const ColumnShape& c) { return folded_name(c.name) == folded; });
    return found == table.columns.end() ? nullptr : &*found;
}

// Turns a column's declaration into a comparable text, so two columns differ exactly when these
// texts differ. For example, type INTEGER, not null and primary key give "INTEGER NOT NULL PRIMARY
// KEY", and an empty type reads "without a type".
std::string declared(const ColumnShape& column) {
    std::string text = column.type.empty() ? "without a type" : column.type;
    if (column.not_null) text += " NOT NULL";
    if (column.default_value) text += " DEFAULT " + *column.default_value;
    if (column.primary_key_position != 0) text += " PRIMARY KEY";
    if (column.hidden != 0) text += " GENERATED";
    return text;
}

// Missing tables and columns are named first, as "no table …" and "table … has no column …".
Difference missing_parts(const SchemaShape& wanted, const SchemaShape& found) {
    // Wanted tables are checked in map order, and the first missing one ends the search. Columns
    // are checked as a sorted set of folded names, so a missing column is found in alphabetical
    // order, not in declared order.
    for (const auto& [name, table] : wanted.tables) {
        const auto present = found.tables.find(name);
        if (present == found.tables.end()) return "no table " + name;
        std::set<std::string> needed;
        for (const ColumnShape& column : table.columns) needed.insert(folded_name(column.name));
        for (const std::string& column : needed) {
            if (column_named(present->second, column) == nullptr) return "table " + name + " has no column " + column;
        }
    }
    return std::nullopt;
}

Difference objects_difference(const SchemaShape& wanted, const SchemaShape& found, const std::string& ours) {
    // A table of its own is named before the indexes and triggers that come with it.
    for (const bool tables : {true, false}) {
        // Keys join the type and the folded name, so a table and an index with the same name stay
        // distinct. Extra found objects are reported before missing wanted ones.
        for (const auto& [key, object] : found.objects) {
            if ((object.type == "table") == tables && !wanted.objects.contains(key)) {
                return object.type + " " + object.name + " is not part of " + ours;
            }
        }
    }
    for (const auto& [key, object] : wanted.objects) {
        if (!found.objects.contains(key)) return "no " + object.type + " " + object.name;
    }
    return std::nullopt;
}

Difference table_difference(const std::string& name, const TableShape& wanted, const TableShape& found,
                            const std::string& ours) {
    // Extra columns are named before declarations are compared.
    for (const ColumnShape& column : found.columns) {
        if (column_named(wanted, folded_name(column.name)) == nullptr) {
            return "column " + name + "." + column.name + " is not part of " + ours;
        }
    }
    for (const ColumnShape& column : wanted.columns) {
        // missing_parts has already confirmed every wanted column, so present is never null here.
        const ColumnShape* present = column_named(found, folded_name(column.name));
        if (declared(*present) != declared(column)) {
            return "column " + name + "." + column.name + " is " + declared(*present) + ", not " + declared(column);
        }
    }
    // binary_search relies on foreign_keys_of returning its texts sorted.
    for (const std::string& key : wanted.foreign_keys) {
        if (!std::ranges::binary_search(found.foreign_keys, key)) {
            return "table " + name + " lacks the foreign key " + key;
        }
    }
    for (const std::string& key : found.foreign_keys) {
        if (!std::ranges::binary_search(wanted.foreign_keys, key)) {
            return "the foreign key " + key + " of table " + name + " is not part of " + ours;
        }
    }
    // Index descriptions carry uniqueness, origin, partiality, the normalized statement and every
    // column. Any change to these shows up as "not defined as in".
    for (const auto& [index, description] : found.indexes) {
        const auto kept = wanted.indexes.find(index);
        if (kept == wanted.indexes.end()) return "index " + index + " is not part of " + ours;
        if (kept->second != description) return "index " + index + " is not defined as in " + ours;
    }
    for (const auto& [index, description] : wanted.indexes) {
        if (!found.indexes.contains(index)) return "no index " + index;
    }
    return std::nullopt;
}

Difference first_difference(const SchemaShape& wanted, const SchemaShape& found, std::uint64_t version) {
    const std::string ours = "Tessellane's schema version " + std::to_string(version);
    if (Difference d = missing_parts(wanted, found)) return d;
    if (Difference d = objects_difference(wanted, found, ours)) return d;
    // Every wanted table and object is present from here on.
    for (const auto& [name, table] : wanted.tables) {
        if (Difference d = table_difference(name, table, found.tables.find(name)->second, ours)) return d;
    }
    // What the statements alone hold, such as CHECK constraints and AUTOINCREMENT.
    for (const auto& [key, object] : wanted.objects) {
        // Both statements were squeezed to one blank per run of whitespace when read, so only the
        // spacing may differ without a report.
        if (found.objects.find(key)->second.sql != object.sql) {
            return object.type + " " + object.name + " is not defined as in " + ours;
        }
    }
    return std::nullopt;
}

Result<SchemaShape> reference_schema(std::uint64_t version) {
    // Made afresh by the migrations themselves, so that it follows every new one.
    sqlite3* raw = nullptr;
    // sqlite3_open_v2 can give back a handle even when it fails, so raw goes to the Connection
    // before rc is checked, and the error's message is read from it when there is one.
    int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Connection reference(raw);
    if (rc != SQLITE_OK) {
        return fail(raw != nullptr ? last_error(raw, rc) : Error::database(rc, nullptr));
    }
    TESSELLANE_CHECK(migrations::migrate(reference.get(), version));
    return read_schema(reference.get());
}

}  // namespace

// SQLite keeps user_version as a signed 32-bit integer in the file header, so a stored value can
// be negative.
Result<std::int64_t> stored_version(sqlite3* c) { return single_integer(c, "PRAGMA user_version"); }

bool newer_than_ours(std::int64_t version) {
    // With current_version 5, for example, the versions 6 and -1 are both unreadable, while 0
    // through 5 are readable.
    return version < 0 || static_cast<std::uint64_t>(version) > migrations::current_version;
}

// The reference schema is rebuilt on every call, so each check replays every migration up to
// version in memory.
Status check_schema(sqlite3* c, std::uint64_t version) {
    TESSELLANE_TRY(SchemaShape wanted, reference_schema(version));
    TESSELLANE_TRY(SchemaShape found, read_schema(c));
    // Only the first difference is reported, and it is reported as a database condition.
    if (Difference d = first_difference(wanted, found, version)) {
        return fail(Error::database_condition(std::move(*d)));
    }
    return {};
}

Status check_schema(sqlite3* c) { return check_schema(c, migrations::current_version); }

}  // namespace tessellane::db
