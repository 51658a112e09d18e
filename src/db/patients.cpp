#include "db/patients.hpp"

#include "db/lookup.hpp"

namespace tessellane::db::patients {

Result<Patient> from_row(const Row& row) {
    Patient p;
    TESSELLANE_ASSIGN(p.id, row.text("id"));
    TESSELLANE_ASSIGN(p.external_id, row.optional_text("external_id"));
    TESSELLANE_ASSIGN(p.first_name, row.text("first_name"));
    TESSELLANE_ASSIGN(p.last_name, row.text("last_name"));
    TESSELLANE_ASSIGN(p.dob, row.optional_text("dob"));
    TESSELLANE_ASSIGN(p.notes, row.text("notes"));
    TESSELLANE_ASSIGN(p.archived, row.flag("archived"));
    TESSELLANE_ASSIGN(p.created_at, row.text("created_at"));
    TESSELLANE_ASSIGN(p.updated_at, row.text("updated_at"));
    return p;
}

Result<Patient> get(sqlite3* connection, std::string_view id) {
    return get_by_id<Patient>(connection, "SELECT * FROM patients WHERE id = ?1", "patient", id, from_row);
}

}  // namespace tessellane::db::patients
