/*
 * Implements the protocol commands. Each holds the Db lock throughout. Saving checks UTF-8 and the
 * params JSON, then inserts under a new id or updates an existing row after refusing built-ins,
 * and finally reads the row back. Seeding inserts missing built-in rows and rewrites the built-in
 * rows whose params differ from the given definitions.
 */
#include "commands/protocols.hpp"

#include "text/json_check.hpp"
#include "commands/text_check.hpp"
#include "system/uuid.hpp"
#include "db/lookup.hpp"
#include "db/row_fields.hpp"

namespace tessellane::commands {

namespace {

// The input's fields as parameters 2 to 4.
Status bind_protocol_fields(db::Statement& stmt, const ProtocolInput& input) {
    // Parameters 2 to 4 follow the column order name, test_type, params_json in both the INSERT
    // and the UPDATE.
    return db::bind_fields(stmt, 2, input, db::protocols::input_fields);
}

}  // namespace

Result<Protocol> get_protocol(db::Db& db, const std::string& id) {
    auto guard = db.lock();
    return db::protocols::get(guard.connection(), id);
}

Result<std::vector<Protocol>> list_protocols(db::Db& db) {
    auto guard = db.lock();
    TESSELLANE_TRY(auto stmt,
                   db::Statement::prepare(guard.connection(),
                                          "SELECT * FROM protocols WHERE archived = 0 ORDER BY is_builtin DESC, name"));
    // Built-in protocols come first, then the rest by name; archived ones are left out.
    return db::map_rows<Protocol>(stmt, db::protocols::from_row);
}

Result<Protocol> save_protocol(db::Db& db, const std::optional<std::string>& id, const ProtocolInput& input) {
    auto guard = db.lock();
    TESSELLANE_CHECK(require_utf8(input));
    // Bad JSON is refused before any statement runs, with the position found by check_json in its
    // message.
    if (auto checked = check_json(input.params_json); !checked) {
        return fail(Error::invalid("protocol params is not valid JSON: " + checked.error().display()));
    }
    sqlite3* c = guard.connection();
    if (!id) {
        const std::string new_id = new_uuid();
        TESSELLANE_TRY(auto stmt,
                       db::Statement::prepare(
                           c, "INSERT INTO protocols (id, name, test_type, params_json) VALUES (?1, ?2, ?3, ?4)"));
        TESSELLANE_CHECK(stmt.bind_text(1, new_id));
        TESSELLANE_CHECK(bind_protocol_fields(stmt, input));
        TESSELLANE_CHECK(stmt.run());
        return db::protocols::get(c, new_id);
    }
    // An unknown id fails here with get's error, so the UPDATE below always targets an existing
    // row.
    TESSELLANE_TRY(Protocol stored, db::protocols::get(c, *id));
    if (stored.is_builtin) {
        return fail(Error::invalid("built-in protocols cannot be edited; save a copy"));
    }
    TESSELLANE_TRY(auto stmt, db::Statement::prepare(
                                  c, "UPDATE protocols SET name = ?2, test_type = ?3, params_json = ?4 WHERE id = ?1"));
    TESSELLANE_CHECK(stmt.bind_text(1, *id));
    TESSELLANE_CHECK(bind_protocol_fields(stmt, input));
    TESSELLANE_CHECK(stmt.run());
    return db::protocols::get(c, *id);
}

Status archive_protocol(db::Db& db, const std::string& id) {
    auto guard = db.lock();
    sqlite3* c = guard.connection();
    // The protocol is looked up first so that a missing id fails with get's error and a built-in
    // one is refused.
    TESSELLANE_TRY(Protocol stored, db::protocols::get(c, id));
    if (stored.is_builtin) {
        return fail(Error::invalid("built-in protocols cannot be archived"));
    }
    TESSELLANE_TRY(auto stmt, db::Statement::prepare(c, "UPDATE protocols SET archived = 1 WHERE id = ?1"));
    TESSELLANE_CHECK(stmt.bind_text(1, id));
    return stmt.run();
}

Status seed_builtin_protocols(db::Db& db, const std::vector<BuiltinDefinition>& defs) {
    auto guard = db.lock();
    sqlite3* c = guard.connection();
    // Every definition is checked before the first insert, so one bad text leaves the table
    // untouched.
    for (const auto& [name, test_type, params_json] : defs) {
        TESSELLANE_CHECK(require_utf8(ProtocolInput{name, test_type, params_json}));
    }
    for (const auto& [name, test_type, params_json] : defs) {
        // OR IGNORE also skips a row that fails the test-type check.
        TESSELLANE_TRY(
            auto insert,
            db::Statement::prepare(c,
                                   "INSERT OR IGNORE INTO protocols (id, name, test_type, params_json, is_builtin)\n"
                                   "         VALUES (?1, ?2, ?3, ?4, 1)"));
        TESSELLANE_CHECK(insert.bind_text(1, new_uuid()));
        TESSELLANE_CHECK(insert.bind_text(2, name));
        TESSELLANE_CHECK(insert.bind_text(3, test_type));
        TESSELLANE_CHECK(insert.bind_text(4, params_json));
        TESSELLANE_CHECK(insert.run());

        // Only built-in rows of this name whose params_json differs are rewritten. Seeding again
        // with the same definitions therefore changes nothing, and a row whose params already
        // match keeps its test type.
        TESSELLANE_TRY(auto refresh,
                       db::Statement::prepare(c,
                                              "UPDATE protocols SET params_json = ?2, test_type = ?3\n"
                                              "         WHERE is_builtin = 1 AND name = ?1 AND params_json != ?2"));
        TESSELLANE_CHECK(refresh.bind_text(1, name));
        TESSELLANE_CHECK(refresh.bind_text(2, params_json));
        TESSELLANE_CHECK(refresh.bind_text(3, test_type));
        TESSELLANE_CHECK(refresh.run());
    }
    return {};
}

}  // namespace tessellane::commands
