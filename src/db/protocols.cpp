/*
 * Reads protocol rows: from_row maps one row through protocols::fields, and get fetches a protocol
 * by id, failing when none matches.
 */
#include "db/protocols.hpp"

#include "db/lookup.hpp"
#include "db/row_fields.hpp"

namespace tessellane::db::protocols {

Result<Protocol> from_row(const Row& row) { return read_record<Protocol>(row, fields); }

Result<Protocol> get(sqlite3* connection, std::string_view id) {
    return get_by_id<Protocol>(connection, "SELECT * FROM protocols WHERE id = ?1", "protocol", id, from_row);
}

}  // namespace tessellane::db::protocols
