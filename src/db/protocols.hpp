/*
 * Declares the protocol record as stored and as supplied on input, with the field lists that map
 * members to column and key names.
 */
#pragma once

#include <string>
#include <string_view>

#include "db/fields.hpp"
#include "db/sqlite.hpp"

namespace tessellane::db::protocols {

// One protocols row; params_json holds the parameters as JSON text, and the table limits test_type
// to peripheral_rt, central_rt, visual_field or choice_rt.
struct Protocol {
    std::string id;
    std::string name;
    std::string test_type;
    std::string params_json;
    bool is_builtin = false;
    bool archived = false;
    std::string created_at;
    bool operator==(const Protocol&) const = default;
};

struct ProtocolInput {
    std::string name;
    std::string test_type;
    std::string params_json;
    bool operator==(const ProtocolInput&) const = default;
};

// The records' fields in their order (db/fields.hpp).
inline constexpr std::tuple fields{
    Field{"id", &Protocol::id},
    Field{"name", &Protocol::name},
    Field{"test_type", &Protocol::test_type},
    Field{"params_json", &Protocol::params_json},
    Field{"is_builtin", &Protocol::is_builtin},
    Field{"archived", &Protocol::archived},
    Field{"created_at", &Protocol::created_at},
};

// All three are required: as object keys, none may be absent, and the array form needs exactly
// three elements.
inline constexpr std::tuple input_fields{
    Field{"name", &ProtocolInput::name},
    Field{"test_type", &ProtocolInput::test_type},
    Field{"params_json", &ProtocolInput::params_json},
};

Result<Protocol> from_row(const Row& row);
Result<Protocol> get(sqlite3* connection, std::string_view id);

}  // namespace tessellane::db::protocols
