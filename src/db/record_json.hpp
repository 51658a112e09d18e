#pragma once

// Decoding what the page sends into records, by their field tables (db/fields.hpp). The
// records' text for the page is written by db/record_text.hpp.

#include <vector>

#include <nlohmann/json.hpp>

#include "db/json_decode.hpp"
#include "db/patients.hpp"
#include "db/protocols.hpp"
#include "db/sessions.hpp"
#include "db/trials.hpp"

namespace tessellane::db {

Result<patients::PatientInput> decode_patient_input(const nlohmann::json& value);
Result<protocols::ProtocolInput> decode_protocol_input(const nlohmann::json& value);
Result<sessions::SessionInput> decode_session_input(const nlohmann::json& value);
Result<trials::Trial> decode_trial(const nlohmann::json& value);
// The trials argument: an array whose elements are each a Trial.
Result<std::vector<trials::Trial>> decode_trials(const nlohmann::json& value);

}  // namespace tessellane::db
