#pragma once

// A session's or a trial's JSON text written straight from its row of "SELECT * FROM <table>",
// without reading the row into a record first. For a row its record reads, the record's text
// (db/record_text.hpp); for a row its record refuses, the record's refusal.

#include <string>
#include <vector>

#include "db/sqlite.hpp"

namespace tessellane::db {

struct RowShape;

class RowText {
public:
    explicit RowText(const RowShape& shape) : shape_(&shape) {}
    Status append(std::string& out, sqlite3_stmt* row);

private:
    bool append_straight(std::string& out, sqlite3_stmt* row) const;
    const RowShape* shape_;
    // The columns found for the statement the last row came from; empty if one is missing.
    sqlite3_stmt* statement_ = nullptr;
    std::vector<int> columns_;
};

RowText session_row_text();
RowText trial_row_text();

}  // namespace tessellane::db
