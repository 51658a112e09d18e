#include "db/row_text.hpp"

#include <array>
#include <span>
#include <vector>
#include <string_view>

#include "db/answer_text.hpp"
#include "db/fields.hpp"
#include "db/json_text.hpp"
#include "db/record_text.hpp"
#include "db/sessions.hpp"
#include "db/trials.hpp"

namespace tessellane::db {

namespace {

std::string_view text_of(sqlite3_stmt* row, int i) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, i));
    return {bytes != nullptr ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(row, i))};
}

bool is_optional(Kind kind) {
    return kind == Kind::optional_text || kind == Kind::optional_integer || kind == Kind::optional_real;
}

// Whether the record's reader takes a value of this type for the field.
bool fits(Kind kind, int type) {
    if (type == SQLITE_NULL) return is_optional(kind);
    switch (kind) {
        case Kind::text:
        case Kind::optional_text:
            return type == SQLITE_TEXT;
        case Kind::integer:
        case Kind::optional_integer:
        case Kind::flag:
            return type == SQLITE_INTEGER;
        case Kind::optional_real:
            return type == SQLITE_FLOAT || type == SQLITE_INTEGER;
    }
    return false;
}

// One column's value as read before the row is written.
struct Value {
    int type;
    std::string_view text;  // for TEXT
};

// nullptr for invalid UTF-8, the only fault left once every value fits.
char* write_value(char* to, sqlite3_stmt* row, int i, Kind kind, const Value& value) {
    if (value.type == SQLITE_NULL) return write_json_literal(to, "null");
    switch (kind) {
        case Kind::text:
        case Kind::optional_text:
            return write_valid_json_string(to, value.text);
        case Kind::integer:
        case Kind::optional_integer:
            return write_json_integer(to, sqlite3_column_int64(row, i));
        case Kind::flag:
            return write_json_literal(to, sqlite3_column_int64(row, i) != 0 ? "true" : "false");
        case Kind::optional_real:
            return write_json_real(to, value.type == SQLITE_FLOAT ? sqlite3_column_double(row, i)
                                                                  : static_cast<double>(sqlite3_column_int64(row, i)));
    }
    return nullptr;
}

// A table's columns are at most this many.
constexpr std::size_t most_fields = 16;

// One field as the row is written: the punctuation and key before its value, its column, its kind.
struct RowField {
    std::string_view before;
    std::string_view column;
    Kind kind;
};

}  // namespace

struct RowShape {
    std::span<const RowField> fields;
    std::string_view end;
    // Reads the row into its record and writes that: the record's text, or its refusal.
    Status (*through_record)(std::string& out, const Row& row);
};

namespace {

template <const auto& fields>
std::span<const RowField> row_fields() {
    constexpr std::size_t count = field_count<decltype(fields)>;
    static_assert(count <= most_fields);
    static const auto keys = key_texts(fields);
    static const auto row_fields = [] {
        std::array<RowField, count> out{};
        each_field(fields, [&](const auto& field, std::size_t position) {
            out[position] = {keys[position], field.name, kind_of(field)};
            return true;
        });
        return out;
    }();
    return row_fields;
}

template <class Record, auto read_row>
Status through_record(std::string& out, const Row& row) {
    Record record;
    TESSELLANE_CHECK(read_row(row, record));
    append_json(out, record);
    return {};
}

const RowShape& session_shape() {
    static const RowShape shape{row_fields<sessions::fields>(), "}",
                                through_record<sessions::Session, sessions::read_row>};
    return shape;
}

const RowShape& trial_shape() {
    static const RowShape shape{row_fields<trials::fields>(), "}", through_record<trials::Trial, trials::read_row>};
    return shape;
}

}  // namespace

RowText session_row_text() { return RowText(session_shape()); }
RowText trial_row_text() { return RowText(trial_shape()); }

// The whole row is measured first (types checked, texts' sizes at their longest escaped), so
// that it is written in place at once.
bool RowText::append_straight(std::string& out, sqlite3_stmt* row) const {
    if (columns_.empty()) return false;
    const auto fields = shape_->fields;
    std::array<Value, most_fields> values;
    std::size_t room = shape_->end.size();
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const int type = sqlite3_column_type(row, columns_[k]);
        if (!fits(fields[k].kind, type)) return false;
        values[k] = {type, type == SQLITE_TEXT ? text_of(row, columns_[k]) : std::string_view()};
        room += fields[k].before.size() +
                (type == SQLITE_TEXT ? json_string_room(values[k].text.size()) : json_number_room);
    }
    const std::size_t start = out.size();
    make_room(out, room);
    bool written = true;
    out.resize_and_overwrite(start + room, [&](char* begin, std::size_t) {
        char* to = begin + start;
        for (std::size_t k = 0; k < fields.size() && to != nullptr; ++k) {
            to = write_value(write_json_literal(to, fields[k].before), row, columns_[k], fields[k].kind, values[k]);
        }
        written = to != nullptr;
        return written ? static_cast<std::size_t>(write_json_literal(to, shape_->end) - begin) : start;
    });
    return written;
}

Status RowText::append(std::string& out, sqlite3_stmt* row) {
    if (row != statement_) {
        statement_ = row;
        columns_.clear();
        for (const RowField& field : shape_->fields) {
            const int i = find_column(row, field.column);
            if (i < 0) {
                columns_.clear();
                break;
            }
            columns_.push_back(i);
        }
    }
    const std::size_t start = out.size();
    if (append_straight(out, row)) return {};
    // The record's reader says what is wrong with the row, in its own words and order.
    out.resize(start);
    return shape_->through_record(out, Row(row));
}

}  // namespace tessellane::db
