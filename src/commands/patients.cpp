/*
 * Implements the patient commands. Each one holds the Db lock for its whole body. Create and
 * update reject input that is not UTF-8, trim both names, and bind the shared fields through
 * bind_patient_fields. They then read the row back with db::patients::get, so the caller sees the
 * values as stored, including columns the database fills itself.
 */
#include "commands/patients.hpp"

#include "commands/text_check.hpp"
#include "text/trim.hpp"
#include "system/uuid.hpp"
#include "db/lookup.hpp"
#include "db/row_fields.hpp"

namespace tessellane::commands {

namespace {

// The input's fields as parameters 2 to 6, the names as trimmed.
Status bind_patient_fields(db::Statement& stmt, const PatientInput& input, const std::string& first,
                           const std::string& last) {
    // Works on a copy so that the trimmed names are stored without altering the caller's input.
    PatientInput stored = input;
    stored.first_name = first;
    stored.last_name = last;
    // Binding starts at parameter 2 because parameter 1 is always the id, bound by each caller.
    return db::bind_fields(stmt, 2, stored, db::patients::input_fields);
}

}  // namespace

Result<Patient> get_patient(db::Db& db, const std::string& id) {
    auto guard = db.lock();
    return db::patients::get(guard.connection(), id);
}

Result<std::vector<Patient>> list_patients(db::Db& db, bool include_archived) {
    auto guard = db.lock();
    TESSELLANE_TRY(auto stmt,
                   db::Statement::prepare(
                       guard.connection(),
                       include_archived ? "SELECT * FROM patients ORDER BY last_name, first_name"
                                        : "SELECT * FROM patients WHERE archived = 0 ORDER BY last_name, first_name"));
    // Archived patients are hidden unless asked for; rows are sorted by last name, then first
    // name.
    return db::map_rows<Patient>(stmt, db::patients::from_row);
}

Result<Patient> create_patient(db::Db& db, const PatientInput& input) {
    auto guard = db.lock();
    TESSELLANE_CHECK(require_utf8(input));
    const std::string first = trim_white_space(input.first_name);
    const std::string last = trim_white_space(input.last_name);
    // A single name is enough: first "  " and last "Lee" is accepted, but two blank names are
    // refused.
    if (first.empty() && last.empty()) {
        return fail(Error::invalid("patient needs a name"));
    }
    const std::string id = new_uuid();
    TESSELLANE_TRY(auto stmt,
                   db::Statement::prepare(guard.connection(),
                                          "INSERT INTO patients (id, external_id, first_name, last_name, dob, notes)\n"
                                          "         VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    TESSELLANE_CHECK(stmt.bind_text(1, id));
    TESSELLANE_CHECK(bind_patient_fields(stmt, input, first, last));
    TESSELLANE_CHECK(stmt.run());
    return db::patients::get(guard.connection(), id);
}

Result<Patient> update_patient(db::Db& db, const std::string& id, const PatientInput& input) {
    auto guard = db.lock();
    TESSELLANE_CHECK(require_utf8(input));
    const std::string first = trim_white_space(input.first_name);
    const std::string last = trim_white_space(input.last_name);
    TESSELLANE_TRY(auto stmt,
                   db::Statement::prepare(guard.connection(),
                                          "UPDATE patients SET external_id = ?2, first_name = ?3, last_name = ?4,\n"
                                          "         dob = ?5, notes = ?6, updated_at = datetime('now') WHERE id = ?1"));
    TESSELLANE_CHECK(stmt.bind_text(1, id));
    TESSELLANE_CHECK(bind_patient_fields(stmt, input, first, last));
    TESSELLANE_CHECK(stmt.run());
    // SQLite counts a row matched by this UPDATE even when no value changes, so zero changes means
    // no patient has this id.
    if (sqlite3_changes64(guard.connection()) == 0) {
        return fail(Error::not_found("patient " + id));
    }
    return db::patients::get(guard.connection(), id);
}

Status archive_patient(db::Db& db, const std::string& id, bool archived) {
    auto guard = db.lock();
    TESSELLANE_TRY(auto stmt, db::Statement::prepare(
                                  guard.connection(),
                                  "UPDATE patients SET archived = ?2, updated_at = datetime('now') WHERE id = ?1"));
    TESSELLANE_CHECK(stmt.bind_text(1, id));
    TESSELLANE_CHECK(stmt.bind_int64(2, archived ? 1 : 0));
    TESSELLANE_CHECK(stmt.run());
    // Archiving an already archived patient still counts as one change, so only a missing id
    // reaches not_found.
    if (sqlite3_changes64(guard.connection()) == 0) {
        return fail(Error::not_found("patient " + id));
    }
    return {};
}

}  // namespace tessellane::commands
