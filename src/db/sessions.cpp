#include "db/sessions.hpp"

#include "db/lookup.hpp"

namespace tessellane::db::sessions {

Result<Session> from_row(const Row& row) {
    Session s;
    TESSELLANE_ASSIGN(s.id, row.text("id"));
    TESSELLANE_ASSIGN(s.patient_id, row.text("patient_id"));
    TESSELLANE_ASSIGN(s.protocol_id, row.optional_text("protocol_id"));
    TESSELLANE_ASSIGN(s.protocol_snapshot_json, row.text("protocol_snapshot_json"));
    TESSELLANE_ASSIGN(s.test_type, row.text("test_type"));
    TESSELLANE_ASSIGN(s.session_label, row.text("session_label"));
    TESSELLANE_ASSIGN(s.rng_seed, row.integer("rng_seed"));
    TESSELLANE_ASSIGN(s.started_at, row.text("started_at"));
    TESSELLANE_ASSIGN(s.completed_at, row.optional_text("completed_at"));
    TESSELLANE_ASSIGN(s.status, row.text("status"));
    TESSELLANE_ASSIGN(s.calibration_json, row.text("calibration_json"));
    TESSELLANE_ASSIGN(s.environment_json, row.optional_text("environment_json"));
    // Read in this order although the record declares them the other way round.
    TESSELLANE_ASSIGN(s.readiness_json, row.optional_text("readiness_json"));
    TESSELLANE_ASSIGN(s.summary_json, row.optional_text("summary_json"));
    return s;
}

Result<Session> get(sqlite3* connection, std::string_view id) {
    return get_by_id<Session>(connection, "SELECT * FROM sessions WHERE id = ?1", "session", id, from_row);
}

}  // namespace tessellane::db::sessions
