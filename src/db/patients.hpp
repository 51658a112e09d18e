#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"

namespace tessellane::db::patients {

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

struct PatientInput {
    std::optional<std::string> external_id;
    std::string first_name;
    std::string last_name;
    std::optional<std::string> dob;
    std::string notes;
    bool operator==(const PatientInput&) const = default;
};

Result<Patient> from_row(const Row& row);
Result<Patient> get(sqlite3* connection, std::string_view id);

}  // namespace tessellane::db::patients
