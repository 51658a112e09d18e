/*
 * Reads patient rows through the shared field list: from_row maps a row by patients::fields, and
 * get fetches one by id.
 */
#include "db/patients.hpp"

#include "db/lookup.hpp"
#include "db/row_fields.hpp"

namespace tessellane::db::patients {

Result<Patient> from_row(const Row& row) { return read_record<Patient>(row, fields); }

Result<Patient> get(sqlite3* connection, std::string_view id) {
    return get_by_id<Patient>(connection, "SELECT * FROM patients WHERE id = ?1", "patient", id, from_row);
}

}  // namespace tessellane::db::patients
