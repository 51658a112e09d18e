#pragma once

// A database's schema as SQLite reports it, in a form two files can be compared in.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.hpp"

namespace tessellane::db {

struct ColumnShape {
    std::string name;  // as declared
    std::string type;  // as declared, upper case
    bool not_null = false;
    std::optional<std::string> default_value;
    int primary_key_position = 0;  // 0 when not part of the primary key
    int hidden = 0;                // generated and hidden columns
};

struct TableShape {
    std::vector<ColumnShape> columns;  // in declared order
    // One text a foreign key, sorted.
    std::vector<std::string> foreign_keys;
    // Every index of the table, those of its PRIMARY KEY and UNIQUE constraints included, by
    // folded name: a text that holds its columns, order, collation, uniqueness and condition.
    std::map<std::string, std::string> indexes;
};

// Every object of the schema SQLite does not make itself, by its type, a blank and its folded name.
struct SchemaObject {
    std::string type;  // table, index, view or trigger
    std::string name;  // as declared
    std::string sql;   // its statement, runs of white space made one blank
};

struct SchemaShape {
    std::map<std::string, SchemaObject> objects;
    // The tables among them, by folded name.
    std::map<std::string, TableShape> tables;
};

// Names are compared as SQLite compares them: ASCII letters without regard to case.
std::string folded_name(std::string name);

Result<SchemaShape> read_schema(sqlite3* c);

}  // namespace tessellane::db
