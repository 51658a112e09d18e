/*
 * Maps rows of the sessions table onto Session records and fetches one session by id. Both mappers
 * read columns in read_order rather than in the record's own order. get hands from_row to
 * get_by_id, with the id bound to ?1.
 */
#include "db/sessions.hpp"

#include "db/lookup.hpp"
#include "db/row_fields.hpp"

namespace tessellane::db::sessions {

namespace {

// readiness_json is read before summary_json, the other way round from the record.
constexpr auto read_order = std::tuple_cat(first_fields<12>(fields), pick<13, 12>(fields));
// The build fails if the reordered tuple gains or loses a field, or if position 12 is not
// readiness_json.
static_assert(field_count<decltype(read_order)> == field_count<decltype(fields)> &&
              std::get<12>(read_order).name == "readiness_json");

}  // namespace

Status read_row(const Row& row, Session& s) { return read_fields(row, s, read_order); }

Result<Session> from_row(const Row& row) { return read_record<Session>(row, read_order); }

Result<Session> get(sqlite3* connection, std::string_view id) {
    return get_by_id<Session>(connection, "SELECT * FROM sessions WHERE id = ?1", "session", id, from_row);
}

}  // namespace tessellane::db::sessions
