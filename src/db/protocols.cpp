#include "db/protocols.hpp"

#include "db/lookup.hpp"

namespace tessellane::db::protocols {

Result<Protocol> from_row(const Row& row) {
    Protocol p;
    TESSELLANE_ASSIGN(p.id, row.text("id"));
    TESSELLANE_ASSIGN(p.name, row.text("name"));
    TESSELLANE_ASSIGN(p.test_type, row.text("test_type"));
    TESSELLANE_ASSIGN(p.params_json, row.text("params_json"));
    TESSELLANE_ASSIGN(p.is_builtin, row.flag("is_builtin"));
    TESSELLANE_ASSIGN(p.archived, row.flag("archived"));
    TESSELLANE_ASSIGN(p.created_at, row.text("created_at"));
    return p;
}

Result<Protocol> get(sqlite3* connection, std::string_view id) {
    return get_by_id<Protocol>(connection, "SELECT * FROM protocols WHERE id = ?1", "protocol", id, from_row);
}

}  // namespace tessellane::db::protocols
