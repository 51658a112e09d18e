#include "db/row_text.hpp"

#include <span>
#include <string_view>

#include "db/answer_text.hpp"
#include "db/json_text.hpp"
#include "db/record_text.hpp"
#include "db/sessions.hpp"
#include "db/trials.hpp"

namespace tessellane::db {

namespace {

// What a column must hold, as the record's reader asks for it.
enum class Kind { text, optional_text, integer, optional_integer, flag, optional_real };

struct Field {
    std::string_view before;  // the punctuation and key before the value
    std::string_view column;
    Kind kind;
};

// Keys, punctuation and numbers of one row fit in this; texts make their own room.
constexpr std::size_t row_room = 512;

std::string_view text_of(sqlite3_stmt* row, int i) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row, i));
    return {bytes != nullptr ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(row, i))};
}

// false where the record's reader would refuse the value (the wrong type, invalid UTF-8).
bool append_value(std::string& out, sqlite3_stmt* row, int i, Kind kind) {
    const int type = sqlite3_column_type(row, i);
    const bool optional = kind == Kind::optional_text || kind == Kind::optional_integer || kind == Kind::optional_real;
    if (type == SQLITE_NULL && optional) {
        append_json_null(out);
        return true;
    }
    switch (kind) {
        case Kind::text:
        case Kind::optional_text:
            return type == SQLITE_TEXT && append_valid_json_string(out, text_of(row, i));
        case Kind::integer:
        case Kind::optional_integer:
            if (type != SQLITE_INTEGER) return false;
            append_json_integer(out, static_cast<std::int64_t>(sqlite3_column_int64(row, i)));
            return true;
        case Kind::flag:
            if (type != SQLITE_INTEGER) return false;
            append_json_boolean(out, sqlite3_column_int64(row, i) != 0);
            return true;
        case Kind::optional_real:
            if (type == SQLITE_FLOAT) {
                append_json_real(out, sqlite3_column_double(row, i));
            } else if (type == SQLITE_INTEGER) {
                append_json_real(out, static_cast<double>(sqlite3_column_int64(row, i)));
            } else {
                return false;
            }
            return true;
    }
    return false;
}

}  // namespace

struct RowShape {
    std::span<const Field> fields;
    std::string_view end;
    // Reads the row into its record and writes that: the record's text, or its refusal.
    Status (*through_record)(std::string& out, const Row& row);
};

namespace {

constexpr Field session_fields[] = {
    {"{\"id\":", "id", Kind::text},
    {",\"patient_id\":", "patient_id", Kind::text},
    {",\"protocol_id\":", "protocol_id", Kind::optional_text},
    {",\"protocol_snapshot_json\":", "protocol_snapshot_json", Kind::text},
    {",\"test_type\":", "test_type", Kind::text},
    {",\"session_label\":", "session_label", Kind::text},
    {",\"rng_seed\":", "rng_seed", Kind::integer},
    {",\"started_at\":", "started_at", Kind::text},
    {",\"completed_at\":", "completed_at", Kind::optional_text},
    {",\"status\":", "status", Kind::text},
    {",\"calibration_json\":", "calibration_json", Kind::text},
    {",\"environment_json\":", "environment_json", Kind::optional_text},
    {",\"summary_json\":", "summary_json", Kind::optional_text},
    {",\"readiness_json\":", "readiness_json", Kind::optional_text},
};

constexpr Field trial_fields[] = {
    {"{\"id\":", "id", Kind::optional_integer},
    {",\"session_id\":", "session_id", Kind::text},
    {",\"trial_index\":", "trial_index", Kind::integer},
    {",\"is_catch\":", "is_catch", Kind::flag},
    {",\"stim_json\":", "stim_json", Kind::text},
    {",\"onset_ts_ms\":", "onset_ts_ms", Kind::optional_real},
    {",\"response_key\":", "response_key", Kind::optional_text},
    {",\"rt_ms\":", "rt_ms", Kind::optional_real},
    {",\"outcome\":", "outcome", Kind::text},
    {",\"frame_drops\":", "frame_drops", Kind::integer},
    {",\"extra_json\":", "extra_json", Kind::optional_text},
};

template <class Record, auto read_row>
Status through_record(std::string& out, const Row& row) {
    Record record;
    TESSELLANE_CHECK(read_row(row, record));
    append_json(out, record);
    return {};
}

constexpr RowShape session_shape{session_fields, "}", through_record<sessions::Session, sessions::read_row>};
constexpr RowShape trial_shape{trial_fields, "}", through_record<trials::Trial, trials::read_row>};

}  // namespace

RowText session_row_text() { return RowText(session_shape); }
RowText trial_row_text() { return RowText(trial_shape); }

bool RowText::append_straight(std::string& out, sqlite3_stmt* row) const {
    if (columns_.empty()) return false;
    make_room(out, row_room);
    for (std::size_t k = 0; k < shape_->fields.size(); ++k) {
        const Field& field = shape_->fields[k];
        out += field.before;
        if (!append_value(out, row, columns_[k], field.kind)) return false;
    }
    out += shape_->end;
    return true;
}

Status RowText::append(std::string& out, sqlite3_stmt* row) {
    if (row != statement_) {
        statement_ = row;
        columns_.clear();
        for (const Field& field : shape_->fields) {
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
