#pragma once

// A record's fields read from a result row and bound to a statement's parameters, by its field
// table (db/fields.hpp): each field's column is the field's name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "db/fields.hpp"
#include "db/sqlite.hpp"

namespace tessellane::db {

namespace row_fields_detail {

template <class T>
Status take(Result<T> value, T& out) {
    TESSELLANE_TRY(out, std::move(value));
    return {};
}

}  // namespace row_fields_detail

inline Status read_column(const Row& row, std::string_view column, std::string& out) {
    return row.text_into(column, out);
}
inline Status read_column(const Row& row, std::string_view column, std::optional<std::string>& out) {
    return row.optional_text_into(column, out);
}
inline Status read_column(const Row& row, std::string_view column, std::int64_t& out) {
    return row_fields_detail::take(row.integer(column), out);
}
inline Status read_column(const Row& row, std::string_view column, std::optional<std::int64_t>& out) {
    return row_fields_detail::take(row.optional_integer(column), out);
}
inline Status read_column(const Row& row, std::string_view column, std::optional<double>& out) {
    return row_fields_detail::take(row.optional_real(column), out);
}
inline Status read_column(const Row& row, std::string_view column, bool& out) {
    return row_fields_detail::take(row.flag(column), out);
}

// Reads the fields' columns in the fields' order; the first that fails ends the reading.
template <class Record, class Fields>
Status read_fields(const Row& row, Record& record, const Fields& fields) {
    return each_field_checked(
        fields, [&](const auto& field, std::size_t) { return read_column(row, field.name, record.*field.member); });
}

// A record read from the row by its fields.
template <class Record, class Fields>
Result<Record> read_record(const Row& row, const Fields& fields) {
    Record record;
    if (auto read = read_fields(row, record, fields); !read) return fail(std::move(read.error()));
    return record;
}

inline Status bind_value(Statement& statement, int index, const std::string& value) {
    return statement.bind_text(index, value);
}
inline Status bind_value(Statement& statement, int index, const std::optional<std::string>& value) {
    return statement.bind_optional_text(index, value);
}
inline Status bind_value(Statement& statement, int index, std::int64_t value) {
    return statement.bind_int64(index, value);
}
inline Status bind_value(Statement& statement, int index, bool value) {
    return statement.bind_int64(index, value ? 1 : 0);
}
inline Status bind_value(Statement& statement, int index, const std::optional<double>& value) {
    return statement.bind_optional_double(index, value);
}

// Binds the fields' values to the parameters numbered from `first` on, one after another.
template <class Record, class Fields>
Status bind_fields(Statement& statement, int first, const Record& record, const Fields& fields) {
    return each_field_checked(fields, [&](const auto& field, std::size_t position) {
        return bind_value(statement, first + static_cast<int>(position), record.*field.member);
    });
}

}  // namespace tessellane::db
