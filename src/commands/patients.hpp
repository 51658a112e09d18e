/*
 * Declares the patient commands. Each takes the Db and returns the stored Patient, a list of them,
 * or a Status; Patient and PatientInput come from db::patients.
 */
#pragma once

#include <string>
#include <vector>

#include "db/db.hpp"
#include "db/patients.hpp"

namespace tessellane::commands {

using db::patients::Patient;
using db::patients::PatientInput;

Result<Patient> get_patient(db::Db& db, const std::string& id);
Result<std::vector<Patient>> list_patients(db::Db& db, bool include_archived);
Result<Patient> create_patient(db::Db& db, const PatientInput& input);
Result<Patient> update_patient(db::Db& db, const std::string& id, const PatientInput& input);
Status archive_patient(db::Db& db, const std::string& id, bool archived);

}  // namespace tessellane::commands
