#pragma once

// Decoding what the page sends into records, and the reader's descriptions of JSON values.
// The records' text for the page is written by db/record_text.hpp.

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/patients.hpp"
#include "db/protocols.hpp"
#include "db/sessions.hpp"
#include "db/trials.hpp"

namespace tessellane::db {

// A decoding failure is a message, never an Error: the command table wraps it.
template <class T>
using Decoded = std::expected<T, std::string>;

Decoded<patients::PatientInput> decode_patient_input(const nlohmann::json& value);
Decoded<protocols::ProtocolInput> decode_protocol_input(const nlohmann::json& value);
Decoded<sessions::SessionInput> decode_session_input(const nlohmann::json& value);
Decoded<trials::Trial> decode_trial(const nlohmann::json& value);
// The trials argument: an array whose elements are each a Trial.
Decoded<std::vector<trials::Trial>> decode_trials(const nlohmann::json& value);

// A double as the shortest decimal that reads back to it, never with an exponent or a
// trailing ".0": 42 for 42.0, 0.0000001 for 1e-7, -0 for -0.0.
std::string plain_decimal(double value);

// "null", "boolean `true`", "integer `1`", "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

}  // namespace tessellane::db
