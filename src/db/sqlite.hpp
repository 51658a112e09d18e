#pragma once

// Owning handles for SQLite objects and the few calls every table module needs.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "error/error.hpp"

namespace tessellane::db {

struct ConnectionCloser {
    void operator()(sqlite3* c) const noexcept { sqlite3_close_v2(c); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const noexcept { sqlite3_finalize(s); }
};

// The error of the last failed call on this connection, with SQLite's own message.
Error last_error(sqlite3* c, int rc);

// Runs one or more statements with no parameters and no rows wanted.
Status exec(sqlite3* c, const char* sql);

class Statement {
public:
    static Result<Statement> prepare(sqlite3* c, std::string_view sql);

    Status bind_text(int index, std::string_view value);
    Status bind_optional_text(int index, const std::optional<std::string>& value);
    Status bind_int64(int index, std::int64_t value);
    Status bind_optional_double(int index, const std::optional<double>& value);
    Status bind_null(int index);

    // true: a row is ready; false: the statement is done.
    Result<bool> step();
    // Steps to the end, for statements that return no rows.
    Status run();
    // Makes the statement ready to be bound and stepped again.
    Status reset();

    sqlite3_stmt* get() const { return stmt_.get(); }
    sqlite3* connection() const { return sqlite3_db_handle(stmt_.get()); }

private:
    explicit Statement(sqlite3_stmt* s) : stmt_(s) {}
    Status check_bind(int rc);
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> stmt_;
};

// The first column of the first row as an integer (0 for NULL); the text, when given, is bound to ?1.
Result<std::int64_t> single_integer(sqlite3* c, const char* sql, std::optional<std::string_view> text = std::nullopt);

// Rolls back in its destructor unless committed; never throws.
class Transaction {
public:
    static Result<Transaction> begin(sqlite3* c, const char* begin_sql = "BEGIN DEFERRED");
    Transaction(Transaction&& other) noexcept : conn_(other.conn_) { other.conn_ = nullptr; }
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    Status commit();

private:
    explicit Transaction(sqlite3* c) : conn_(c) {}
    sqlite3* conn_;
};

// The position of a result column by name, ASCII case-insensitive, first match wins; -1 if none.
int find_column(sqlite3_stmt* s, std::string_view name);

// Column positions found for earlier rows of one statement. Mappers ask for the same names in
// the same order on every row, so the k-th question of a row is answered by the k-th of the last.
class ColumnCache {
public:
    void start_row() { next_ = 0; }

private:
    friend class Row;
    std::vector<std::pair<std::string, int>> found_;
    std::size_t next_ = 0;
};

// Reading one result row by column name, ASCII case-insensitive, first match wins.
class Row {
public:
    explicit Row(sqlite3_stmt* s, ColumnCache* cache = nullptr) : stmt_(s), cache_(cache) {
        if (cache_ != nullptr) cache_->start_row();
    }
    Result<std::string> text(std::string_view column) const;
    Result<std::optional<std::string>> optional_text(std::string_view column) const;
    // The same into a text that keeps its capacity, so that a record read row after row
    // allocates nothing once its texts have grown.
    Status text_into(std::string_view column, std::string& out) const;
    Status optional_text_into(std::string_view column, std::optional<std::string>& out) const;
    Result<std::int64_t> integer(std::string_view column) const;
    Result<std::optional<std::int64_t>> optional_integer(std::string_view column) const;
    Result<std::optional<double>> optional_real(std::string_view column) const;
    Result<bool> flag(std::string_view column) const;

private:
    Result<int> index_of(std::string_view column) const;
    Result<std::string_view> text_at(int index, std::string_view column) const;
    sqlite3_stmt* stmt_;
    ColumnCache* cache_;
};

}  // namespace tessellane::db
