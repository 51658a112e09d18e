/*
 * Declares the patient record as stored and as supplied on input, each with a field list that ties
 * its members to column or key names.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/fields.hpp"
#include "db/sqlite.hpp"

namespace tessellane::db::patients {

// One patients row, with members in the table's column order; the optional members are exactly the
// columns that may hold NULL.
struct Patient {
    std::string id;
    std::optional<std::string> external_id;
    std::string first_name;
    std::string last_name;
    std::optional<std::string> dob;
    std::string notes;
    bool archived = false;
    std::string created_at;
    std::string updated_at;
    bool operator==(const Patient&) const = default;
};

// What a caller supplies: no id, archived flag or timestamps.
struct PatientInput {
    std::optional<std::string> external_id;
    std::string first_name;
    std::string last_name;
    std::optional<std::string> dob;
    std::string notes;
    bool operator==(const PatientInput&) const = default;
};

// The records' fields in their order (db/fields.hpp).
inline constexpr std::tuple fields{
    Field{"id", &Patient::id},
    Field{"external_id", &Patient::external_id},
    Field{"first_name", &Patient::first_name},
    Field{"last_name", &Patient::last_name},
    Field{"dob", &Patient::dob},
    Field{"notes", &Patient::notes},
    Field{"archived", &Patient::archived},
    Field{"created_at", &Patient::created_at},
    Field{"updated_at", &Patient::updated_at},
};

// Read by decode_patient_input. In the array form, element n fills the nth entry here, so
// reordering these entries changes which element means what.
inline constexpr std::tuple input_fields{
    Field{"external_id", &PatientInput::external_id},
    Field{"first_name", &PatientInput::first_name},
    Field{"last_name", &PatientInput::last_name},
    Field{"dob", &PatientInput::dob},
    // Absent notes stay empty; a null is still refused.
    Field{"notes", &PatientInput::notes, true},
};

Result<Patient> from_row(const Row& row);
// Fails with not_found naming the patient and id when no row matches.
Result<Patient> get(sqlite3* connection, std::string_view id);

}  // namespace tessellane::db::patients
