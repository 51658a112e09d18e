#include "db/sessions.hpp"

#include "db/lookup.hpp"

namespace tessellane::db::sessions {

Status read_row(const Row& row, Session& s) {
    TESSELLANE_CHECK(row.text_into("id", s.id));
    TESSELLANE_CHECK(row.text_into("patient_id", s.patient_id));
    TESSELLANE_CHECK(row.optional_text_into("protocol_id", s.protocol_id));
    TESSELLANE_CHECK(row.text_into("protocol_snapshot_json", s.protocol_snapshot_json));
    TESSELLANE_CHECK(row.text_into("test_type", s.test_type));
    TESSELLANE_CHECK(row.text_into("session_label", s.session_label));
    TESSELLANE_ASSIGN(s.rng_seed, row.integer("rng_seed"));
    TESSELLANE_CHECK(row.text_into("started_at", s.started_at));
    TESSELLANE_CHECK(row.optional_text_into("completed_at", s.completed_at));
    TESSELLANE_CHECK(row.text_into("status", s.status));
    TESSELLANE_CHECK(row.text_into("calibration_json", s.calibration_json));
    TESSELLANE_CHECK(row.optional_text_into("environment_json", s.environment_json));
    // Read in this order although the record declares them the other way round.
    TESSELLANE_CHECK(row.optional_text_into("readiness_json", s.readiness_json));
    TESSELLANE_CHECK(row.optional_text_into("summary_json", s.summary_json));
    return {};
}

Result<Session> from_row(const Row& row) {
    Session s;
    TESSELLANE_CHECK(read_row(row, s));
    return s;
}

Result<Session> get(sqlite3* connection, std::string_view id) {
    return get_by_id<Session>(connection, "SELECT * FROM sessions WHERE id = ?1", "session", id, from_row);
}

}  // namespace tessellane::db::sessions
