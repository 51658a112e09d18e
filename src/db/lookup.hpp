#pragma once

// The shared shape of "SELECT * FROM <table> WHERE id = ?1" look-ups.

#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"

namespace tessellane::db {

template <class Record, class Mapper>
Result<Record> get_by_id(sqlite3* c, std::string_view sql, std::string_view kind, std::string_view id,
                         Mapper from_row) {
    TESSELLANE_TRY(auto stmt, Statement::prepare(c, sql));
    TESSELLANE_CHECK(stmt.bind_text(1, id));
    TESSELLANE_TRY(auto row, stmt.step());
    if (!row) {
        return fail(Error::not_found(std::string(kind) + " " + std::string(id)));
    }
    return from_row(Row(stmt.get()));
}

// Maps every row of a prepared, bound statement; the first failing row fails the whole list.
template <class Record, class Mapper>
Result<std::vector<Record>> map_rows(Statement& stmt, Mapper from_row) {
    std::vector<Record> out;
    ColumnCache columns;
    for (;;) {
        TESSELLANE_TRY(auto row, stmt.step());
        if (!row) {
            return out;
        }
        TESSELLANE_TRY(auto record, from_row(Row(stmt.get(), &columns)));
        out.push_back(std::move(record));
    }
}

}  // namespace tessellane::db
