#pragma once

#include <string>
#include <string_view>

#include "db/sqlite.hpp"

namespace tessellane::db::protocols {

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

Result<Protocol> from_row(const Row& row);
Result<Protocol> get(sqlite3* connection, std::string_view id);

}  // namespace tessellane::db::protocols
