#include "db/schema_shape.hpp"

#include <algorithm>
#include <utility>

namespace tessellane::db {

namespace {

// A NULL column reads as empty text. optional_text_at is used wherever NULL must stay distinct
// from empty.
std::string text_at(sqlite3_stmt* s, int column) {
    const unsigned char* text = sqlite3_column_text(s, column);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

std::optional<std::string> optional_text_at(sqlite3_stmt* s, int column) {
    if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nullopt;
    return text_at(s, column);
}

// Only ASCII letters change, and all other bytes are left as they are.
std::string upper(std::string text) {
    for (char& ch : text) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    }
    return text;
}

// Each run of whitespace becomes one blank, and leading and trailing runs are dropped, so "CREATE
// TABLE\n t (x)\n" becomes "CREATE TABLE t (x)". Runs inside string literals are squeezed too.
std::string one_blank_per_space(const std::string& sql) {
    std::string out;
    bool blank = false;
    for (char ch : sql) {
        const bool space = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
        if (space) {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += ch;
    }
    return out;
}

// Calls `each` for every row of `sql`, with ?1 bound to `argument` when one is given.
template <class Each>
Status for_each_row(sqlite3* c, const char* sql, const std::string* argument, Each each) {
    TESSELLANE_TRY(auto statement, Statement::prepare(c, sql));
    if (argument != nullptr) {
        TESSELLANE_CHECK(statement.bind_text(1, *argument));
    }
    // Steps until no row is left. The first failing step ends the loop and is returned, and the
    // rows already handed to each stay handled.
    for (;;) {
        TESSELLANE_TRY(bool row, statement.step());
        if (!row) return {};
        each(statement.get());
    }
}

// The underscore is escaped, so only names that literally begin with sqlite_ are skipped; a bare _
// in LIKE matches any character.
constexpr const char* objects_sql =
    "SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
// table_xinfo also lists hidden and generated columns, and hidden tells them apart. Column names
// that are SQL keywords are double-quoted.
constexpr const char* columns_sql =
    "SELECT name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?1) ORDER BY cid";
constexpr const char* foreign_keys_sql =
    "SELECT id, \"from\", \"table\", \"to\", on_update, on_delete, \"match\" FROM pragma_foreign_key_list(?1) "
    "ORDER BY id, seq";
// The subquery adds each index's own CREATE statement, which is NULL, and so reads as empty, for
// indexes SQLite makes for UNIQUE and PRIMARY KEY constraints.
constexpr const char* indexes_sql =
    "SELECT name, \"unique\", origin, partial, (SELECT sql FROM sqlite_master m WHERE m.name = l.name) "
    "FROM pragma_index_list(?1) l";
// coalesce gives the column number where an index term has no name, as for the rowid or an
// expression.
constexpr const char* index_columns_sql =
    "SELECT coalesce(name, cid), \"desc\", coll, \"key\" FROM pragma_index_xinfo(?1) ORDER BY seqno";

// What SQLite takes when a key names no action.
std::string unless_default(const char* clause, const std::string& value, const char* default_value) {
    // An on_delete of "cascade" gives " ON DELETE CASCADE", while "no action" gives nothing, so a
    // key written with or without the default clause reads the same.
    const std::string upper_value = upper(value);
    return upper_value == default_value ? "" : std::string(" ") + clause + " " + upper_value;
}

Result<std::vector<std::string>> foreign_keys_of(sqlite3* c, const std::string& table) {
    // The rows of one key come together, a row a column; each key becomes one text such as
    // "session_id REFERENCES sessions(id) ON DELETE CASCADE".
    struct Key {
        std::string from, parent, to, actions;
    };
    std::map<std::int64_t, Key> keys;
    TESSELLANE_CHECK(for_each_row(c, foreign_keys_sql, &table, [&](sqlite3_stmt* s) {
        // Rows sharing an id are the columns of one key in seq order, so from and to are joined
        // with commas. The parent and the actions repeat on every row and are simply overwritten.
        Key& key = keys[sqlite3_column_int64(s, 0)];
        key.from += (key.from.empty() ? "" : ",") + folded_name(text_at(s, 1));
        key.to += (key.to.empty() ? "" : ",") + folded_name(text_at(s, 3));
        key.parent = folded_name(text_at(s, 2));
        key.actions = unless_default("ON UPDATE", text_at(s, 4), "NO ACTION") +
                      unless_default("ON DELETE", text_at(s, 5), "NO ACTION") +
                      unless_default("MATCH", text_at(s, 6), "NONE");
    }));
    std::vector<std::string> out;
    for (const auto& [id, key] : keys) {
        out.push_back(key.from + " REFERENCES " + key.parent + "(" + key.to + ")" + key.actions);
    }
    // Sorting lets the comparison use binary search and makes the order in which keys are declared
    // irrelevant.
    std::sort(out.begin(), out.end());
    return out;
}

Result<std::map<std::string, std::string>> indexes_of(sqlite3* c, const std::string& table) {
    // The row callback cannot return a Status, so the index list is gathered first and each
    // index's columns are read afterwards, where a failure can still be returned.
    std::vector<std::pair<std::string, std::string>> listed;
    TESSELLANE_CHECK(for_each_row(c, indexes_sql, &table, [&](sqlite3_stmt* s) {
        listed.emplace_back(text_at(s, 0), "unique " + text_at(s, 1) + " origin " + text_at(s, 2) + " partial " +
                                               text_at(s, 3) + " sql " + one_blank_per_space(text_at(s, 4)));
    }));
    std::map<std::string, std::string> out;
    for (auto& [name, description] : listed) {
        // A finished description reads, for example, "unique 1 origin u partial 0 sql  columns
        // name desc 0 collate BINARY key 1;...".
        description += " columns";
        TESSELLANE_CHECK(for_each_row(c, index_columns_sql, &name, [&](sqlite3_stmt* s) {
            description += " " + folded_name(text_at(s, 0)) + " desc " + text_at(s, 1) + " collate " +
                           upper(text_at(s, 2)) + " key " + text_at(s, 3) + ";";
        }));
        out.emplace(folded_name(name), std::move(description));
    }
    return out;
}

Result<TableShape> table_of(sqlite3* c, const std::string& name) {
    TableShape table;
    TESSELLANE_CHECK(for_each_row(c, columns_sql, &name, [&](sqlite3_stmt* s) {
        // Types are upper-cased so that integer and INTEGER match. A default keeps the text SQLite
        // stored for it, and a NULL default stays distinct from an empty one.
        table.columns.push_back(ColumnShape{
            .name = text_at(s, 0),
            .type = upper(text_at(s, 1)),
            .not_null = sqlite3_column_int(s, 2) != 0,
            .default_value = optional_text_at(s, 3),
            .primary_key_position = sqlite3_column_int(s, 4),
            .hidden = sqlite3_column_int(s, 5),
        });
    }));
    TESSELLANE_TRY(table.foreign_keys, foreign_keys_of(c, name));
    TESSELLANE_TRY(table.indexes, indexes_of(c, name));
    return table;
}

}  // namespace

std::string folded_name(std::string name) {
    for (char& ch : name) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return name;
}

Result<SchemaShape> read_schema(sqlite3* c) {
    SchemaShape schema;
    // As with indexes, tables are read only after this query has finished, because its callback
    // cannot report a failure.
    TESSELLANE_CHECK(for_each_row(c, objects_sql, nullptr, [&](sqlite3_stmt* s) {
        SchemaObject object{text_at(s, 0), text_at(s, 1), one_blank_per_space(text_at(s, 2))};
        // Keys join the type and the folded name, so the same name under two types, such as a
        // table and an index, gives two entries.
        std::string key = object.type + " " + folded_name(object.name);
        schema.objects.emplace(std::move(key), std::move(object));
    }));
    for (const auto& [key, object] : schema.objects) {
        if (object.type != "table") continue;
        TESSELLANE_TRY(TableShape table, table_of(c, object.name));
        schema.tables.emplace(folded_name(object.name), std::move(table));
    }
    return schema;
}

}  // namespace tessellane::db
