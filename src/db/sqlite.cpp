/*
 * Turns SQLite's C result codes into Result and Status values. Statement owns one prepared
 * statement, binds its parameters and steps it. Row reads the current row of such a statement by
 * column name and checks each value's storage class, plus UTF-8 for text. An optional ColumnCache
 * lets later rows skip the name search. Transaction issues BEGIN and rolls back on destruction
 * unless commit succeeded.
 */
#include "db/sqlite.hpp"

#include <algorithm>

#include "text/utf8.hpp"

namespace tessellane::db {

// Prefers the connection's extended code and falls back to rc when the connection reports
// SQLITE_OK. With no connection there is no message, so Error::database builds one from rc.
Error last_error(sqlite3* c, int rc) {
    if (c == nullptr) {
        return Error::database(rc, nullptr);
    }
    int extended = sqlite3_extended_errcode(c);
    if (extended == SQLITE_OK) {
        extended = rc;
    }
    return Error::database(extended, sqlite3_errmsg(c));
}

Status exec(sqlite3* c, const char* sql) {
    char* message = nullptr;
    int rc = sqlite3_exec(c, sql, nullptr, nullptr, &message);
    if (rc == SQLITE_OK) {
        return {};
    }
    // The message allocated by sqlite3_exec is copied into the Error before it is freed. Without
    // one, the connection's own message is used.
    Error e = Error::database(sqlite3_extended_errcode(c), message != nullptr ? message : sqlite3_errmsg(c));
    sqlite3_free(message);
    return fail(std::move(e));
}

Result<Statement> Statement::prepare(sqlite3* c, std::string_view sql) {
    sqlite3_stmt* s = nullptr;
    // The explicit length means no terminating NUL is needed. Only the first statement is
    // compiled, and any text after it is ignored.
    int rc = sqlite3_prepare_v2(c, sql.data(), static_cast<int>(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s);
        return fail(last_error(c, rc));
    }
    // SQLite succeeds with no statement for text that is only white space or comments. That case
    // is reported as an error, so a Statement never holds null.
    if (s == nullptr) {
        return fail(Error::database_condition("statement text holds no statement"));
    }
    return Statement(s);
}

Status Statement::check_bind(int rc) {
    if (rc == SQLITE_OK) {
        return {};
    }
    return fail(last_error(connection(), rc));
}

Status Statement::bind_text(int index, std::string_view value) {
    // SQLite binds NULL for a null pointer, and an empty string_view may carry one.
    const char* bytes = value.data() != nullptr ? value.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
    return check_bind(sqlite3_bind_text64(stmt_.get(), index, bytes, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Status Statement::bind_optional_text(int index, const std::optional<std::string>& value) {
    return value ? bind_text(index, *value) : bind_null(index);
}

Status Statement::bind_int64(int index, std::int64_t value) {
    return check_bind(sqlite3_bind_int64(stmt_.get(), index, value));
}

Status Statement::bind_optional_double(int index, const std::optional<double>& value) {
    return value ? check_bind(sqlite3_bind_double(stmt_.get(), index, *value)) : bind_null(index);
}

Status Statement::bind_null(int index) { return check_bind(sqlite3_bind_null(stmt_.get(), index)); }

Result<bool> Statement::step() {
    int rc = sqlite3_step(stmt_.get());
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Any code other than ROW or DONE is an error, SQLITE_BUSY included; nothing here retries.
    return fail(last_error(connection(), rc));
}

// Steps until SQLITE_DONE and discards any rows along the way. The first error ends the loop.
Status Statement::run() {
    for (;;) {
        TESSELLANE_TRY(auto more, step());
        if (!more) {
            return {};
        }
    }
}

// Always succeeds. Bindings are cleared too, so every parameter must be bound again or it reads as
// NULL.
Status Statement::reset() {
    // sqlite3_reset repeats the last step's error; that error was already reported.
    sqlite3_reset(stmt_.get());
    sqlite3_clear_bindings(stmt_.get());
    return {};
}

// Prepares, binds, steps once and finalizes on return. For example, SELECT count(*) FROM t gives
// the count. Unlike Row::integer, there is no storage-class check, so SQLite's own conversion
// applies.
Result<std::int64_t> single_integer(sqlite3* c, const char* sql, std::optional<std::string_view> text) {
    TESSELLANE_TRY(auto statement, Statement::prepare(c, sql));
    if (text) {
        TESSELLANE_CHECK(statement.bind_text(1, *text));
    }
    TESSELLANE_TRY(auto row, statement.step());
    if (!row) {
        // A query that yields no row is an error, not 0.
        return fail(Error::database_condition(std::string(sql) + " returned no row"));
    }
    return static_cast<std::int64_t>(sqlite3_column_int64(statement.get(), 0));
}

// A Transaction object exists only after BEGIN succeeded.
Result<Transaction> Transaction::begin(sqlite3* c, const char* begin_sql) {
    TESSELLANE_CHECK(exec(c, begin_sql));
    return Transaction(c);
}

Transaction::~Transaction() {
    // Autocommit is already back on when SQLite ended the transaction itself, and then nothing is
    // rolled back. The rollback's result is ignored, so the destructor cannot fail.
    if (conn_ != nullptr && sqlite3_get_autocommit(conn_) == 0) {
        sqlite3_exec(conn_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// Success clears conn_, which disarms the destructor. On failure conn_ is kept, so the destructor
// still rolls back.
Status Transaction::commit() {
    sqlite3* c = conn_;
    auto s = exec(c, "COMMIT");
    if (s) {
        conn_ = nullptr;
    }
    return s;
}

namespace {

// Lengths must match, and only A–Z fold, so bytes outside ASCII compare exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        auto lower = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; };
        return lower(x) == lower(y);
    });
}

// Names a storage class for error text; any code outside the four reads as NULL.
const char* storage_class_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "INTEGER";
        case SQLITE_FLOAT:
            return "REAL";
        case SQLITE_TEXT:
            return "TEXT";
        case SQLITE_BLOB:
            return "BLOB";
        default:
            return "NULL";
    }
}

// For example, column rt_ms holding text, read with optional_integer, gives "column rt_ms holds
// TEXT where NULL or INTEGER is needed".
Error wrong_type(std::string_view column, int type, const char* wanted) {
    return Error::database_condition("column " + std::string(column) + " holds " + storage_class_name(type) +
                                     " where " + wanted + " is needed");
}

}  // namespace

// A linear scan over the result columns, skipping any column whose name comes back null.
int find_column(sqlite3_stmt* s, std::string_view name) {
    for (int i = 0, count = sqlite3_column_count(s); i < count; ++i) {
        const char* found = sqlite3_column_name(s, i);
        if (found != nullptr && ascii_iequal(found, name)) {
            return i;
        }
    }
    return -1;
}

// The k-th lookup on a row is first compared, case-sensitively, with the k-th stored name. On a
// miss the columns are searched, the cache is cut at the current position and the new answer is
// appended. Example: row 1 asks a, b, c and stores three entries. Row 2 asks a, then d: a hits, d
// misses at position 1, the cache shrinks to [a] and gains d.
Result<int> Row::index_of(std::string_view column) const {
    if (cache_ != nullptr && cache_->next_ < cache_->found_.size()) {
        const auto& [name, index] = cache_->found_[cache_->next_];
        if (name == column) {
            ++cache_->next_;
            return index;
        }
    }
    const int i = find_column(stmt_, column);
    if (i < 0) {
        return fail(Error::database_condition("no column named " + std::string(column)));
    }
    if (cache_ != nullptr) {
        // Keep the answer for the same question on the next row.
        if (cache_->next_ < cache_->found_.size()) {
            cache_->found_.resize(cache_->next_);
        }
        cache_->found_.emplace_back(column, i);
        ++cache_->next_;
    }
    return i;
}

// Valid until the statement steps on.
Result<std::string_view> Row::text_at(int index, std::string_view column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
    // Text is fetched before its byte count, so the count is for the UTF-8 form. A null pointer
    // becomes an empty view.
    std::string_view value(bytes != nullptr ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
    if (!is_valid_utf8(value)) {
        return fail(Error::database_condition("column " + std::string(column) + " holds text that is not valid UTF-8"));
    }
    return value;
}

// The storage class is checked first, so an INTEGER is refused rather than converted. On any
// failure out is left unchanged.
Status Row::text_into(std::string_view column, std::string& out) const {
    TESSELLANE_TRY(auto i, index_of(column));
    int type = sqlite3_column_type(stmt_, i);
    if (type != SQLITE_TEXT) {
        return fail(wrong_type(column, type, "TEXT"));
    }
    TESSELLANE_TRY(auto value, text_at(i, column));
    out.assign(value);
    return {};
}

Status Row::optional_text_into(std::string_view column, std::optional<std::string>& out) const {
    TESSELLANE_TRY(auto i, index_of(column));
    int type = sqlite3_column_type(stmt_, i);
    if (type == SQLITE_NULL) {
        out.reset();
        return {};
    }
    if (type != SQLITE_TEXT) {
        return fail(wrong_type(column, type, "NULL or TEXT"));
    }
    TESSELLANE_TRY(auto value, text_at(i, column));
    // Reuses the buffer of the string already held, which is what keeps capacity across rows.
    if (out) {
        out->assign(value);
    } else {
        out.emplace(value);
    }
    return {};
}

// Each by-value reader wraps its _into form around a fresh target.
Result<std::string> Row::text(std::string_view column) const {
    std::string out;
    TESSELLANE_CHECK(text_into(column, out));
    return out;
}

Result<std::optional<std::string>> Row::optional_text(std::string_view column) const {
    std::optional<std::string> out;
    TESSELLANE_CHECK(optional_text_into(column, out));
    return out;
}

Result<std::int64_t> Row::integer(std::string_view column) const {
    TESSELLANE_TRY(auto i, index_of(column));
    int type = sqlite3_column_type(stmt_, i);
    if (type != SQLITE_INTEGER) {
        return fail(wrong_type(column, type, "INTEGER"));
    }
    return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i));
}

Result<std::optional<std::int64_t>> Row::optional_integer(std::string_view column) const {
    TESSELLANE_TRY(auto i, index_of(column));
    int type = sqlite3_column_type(stmt_, i);
    if (type == SQLITE_NULL) {
        return std::optional<std::int64_t>();
    }
    if (type != SQLITE_INTEGER) {
        return fail(wrong_type(column, type, "NULL or INTEGER"));
    }
    return std::optional<std::int64_t>(sqlite3_column_int64(stmt_, i));
}

// INTEGER is accepted and converted, so a whole number stored without a fraction still reads.
// Magnitudes above 2^53 may lose precision.
Result<std::optional<double>> Row::optional_real(std::string_view column) const {
    TESSELLANE_TRY(auto i, index_of(column));
    int type = sqlite3_column_type(stmt_, i);
    if (type == SQLITE_NULL) {
        return std::optional<double>();
    }
    if (type == SQLITE_FLOAT) {
        return std::optional<double>(sqlite3_column_double(stmt_, i));
    }
    if (type == SQLITE_INTEGER) {
        return std::optional<double>(static_cast<double>(sqlite3_column_int64(stmt_, i)));
    }
    return fail(wrong_type(column, type, "NULL, REAL or INTEGER"));
}

// Any nonzero integer is true. NULL or a non-integer is an error, not false.
Result<bool> Row::flag(std::string_view column) const {
    TESSELLANE_TRY(auto value, integer(column));
    return value != 0;
}

}  // namespace tessellane::db
