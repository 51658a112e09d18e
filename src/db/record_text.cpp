#include "db/record_text.hpp"

#include "db/json_text.hpp"

namespace tessellane::db {

namespace {

// The session's fields without the closing brace, so that a session with trials can go on.
void append_session_fields(std::string& out, const sessions::Session& s) {
    out += "{\"id\":";
    append_json_string(out, s.id);
    out += ",\"patient_id\":";
    append_json_string(out, s.patient_id);
    out += ",\"protocol_id\":";
    append_json_string(out, s.protocol_id);
    out += ",\"protocol_snapshot_json\":";
    append_json_string(out, s.protocol_snapshot_json);
    out += ",\"test_type\":";
    append_json_string(out, s.test_type);
    out += ",\"session_label\":";
    append_json_string(out, s.session_label);
    out += ",\"rng_seed\":";
    append_json_integer(out, s.rng_seed);
    out += ",\"started_at\":";
    append_json_string(out, s.started_at);
    out += ",\"completed_at\":";
    append_json_string(out, s.completed_at);
    out += ",\"status\":";
    append_json_string(out, s.status);
    out += ",\"calibration_json\":";
    append_json_string(out, s.calibration_json);
    out += ",\"environment_json\":";
    append_json_string(out, s.environment_json);
    out += ",\"summary_json\":";
    append_json_string(out, s.summary_json);
    out += ",\"readiness_json\":";
    append_json_string(out, s.readiness_json);
}

}  // namespace

void append_json(std::string& out, const patients::Patient& p) {
    out += "{\"id\":";
    append_json_string(out, p.id);
    out += ",\"external_id\":";
    append_json_string(out, p.external_id);
    out += ",\"first_name\":";
    append_json_string(out, p.first_name);
    out += ",\"last_name\":";
    append_json_string(out, p.last_name);
    out += ",\"dob\":";
    append_json_string(out, p.dob);
    out += ",\"notes\":";
    append_json_string(out, p.notes);
    out += ",\"archived\":";
    append_json_boolean(out, p.archived);
    out += ",\"created_at\":";
    append_json_string(out, p.created_at);
    out += ",\"updated_at\":";
    append_json_string(out, p.updated_at);
    out += '}';
}

void append_json(std::string& out, const protocols::Protocol& p) {
    out += "{\"id\":";
    append_json_string(out, p.id);
    out += ",\"name\":";
    append_json_string(out, p.name);
    out += ",\"test_type\":";
    append_json_string(out, p.test_type);
    out += ",\"params_json\":";
    append_json_string(out, p.params_json);
    out += ",\"is_builtin\":";
    append_json_boolean(out, p.is_builtin);
    out += ",\"archived\":";
    append_json_boolean(out, p.archived);
    out += ",\"created_at\":";
    append_json_string(out, p.created_at);
    out += '}';
}

void append_json(std::string& out, const sessions::Session& s) {
    append_session_fields(out, s);
    out += '}';
}

void append_json(std::string& out, const trials::Trial& t) {
    out += "{\"id\":";
    append_json_integer(out, t.id);
    out += ",\"session_id\":";
    append_json_string(out, t.session_id);
    out += ",\"trial_index\":";
    append_json_integer(out, t.trial_index);
    out += ",\"is_catch\":";
    append_json_boolean(out, t.is_catch);
    out += ",\"stim_json\":";
    append_json_string(out, t.stim_json);
    out += ",\"onset_ts_ms\":";
    append_json_real(out, t.onset_ts_ms);
    out += ",\"response_key\":";
    append_json_string(out, t.response_key);
    out += ",\"rt_ms\":";
    append_json_real(out, t.rt_ms);
    out += ",\"outcome\":";
    append_json_string(out, t.outcome);
    out += ",\"frame_drops\":";
    append_json_integer(out, t.frame_drops);
    out += ",\"extra_json\":";
    append_json_string(out, t.extra_json);
    out += '}';
}

void append_json(std::string& out, const sessions::SessionWithTrials& s) {
    append_session_fields(out, s.session);
    out += ",\"trials\":";
    append_json(out, s.trials);
    out += '}';
}

}  // namespace tessellane::db
