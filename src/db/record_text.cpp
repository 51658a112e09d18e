#include "db/record_text.hpp"

#include <initializer_list>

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

// Keys, quotes and numbers, plus an eighth more for the escapes of stored JSON texts.
std::size_t texts(std::initializer_list<std::size_t> sizes, std::size_t keys) {
    std::size_t size = keys;
    for (std::size_t s : sizes) size += s + s / 8 + 2;
    return size;
}

std::size_t size_of(const std::optional<std::string>& text) { return text ? text->size() : 4; }

}  // namespace

std::size_t text_size_hint(const patients::Patient& p) {
    return texts({p.id.size(), size_of(p.external_id), p.first_name.size(), p.last_name.size(), size_of(p.dob),
                  p.notes.size(), p.created_at.size(), p.updated_at.size()},
                 120);
}

std::size_t text_size_hint(const protocols::Protocol& p) {
    return texts({p.id.size(), p.name.size(), p.test_type.size(), p.params_json.size(), p.created_at.size()}, 100);
}

std::size_t text_size_hint(const sessions::Session& s) {
    return texts({s.id.size(), s.patient_id.size(), size_of(s.protocol_id), s.protocol_snapshot_json.size(),
                  s.test_type.size(), s.session_label.size(), s.started_at.size(), size_of(s.completed_at),
                  s.status.size(), s.calibration_json.size(), size_of(s.environment_json), size_of(s.summary_json),
                  size_of(s.readiness_json)},
                 230);
}

std::size_t text_size_hint(const trials::Trial& t) {
    return texts({t.session_id.size(), t.stim_json.size(), size_of(t.response_key), t.outcome.size(),
                  size_of(t.extra_json)},
                 200);
}

std::size_t text_size_hint(const sessions::SessionWithTrials& s) {
    return text_size_hint(s.session) + text_size_hint(s.trials) + 12;
}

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

void open_session_with_trials(std::string& out, const sessions::Session& s) {
    append_session_fields(out, s);
    out += ",\"trials\":";
}

void close_session_with_trials(std::string& out) { out += '}'; }

void append_json(std::string& out, const sessions::SessionWithTrials& s) {
    open_session_with_trials(out, s.session);
    append_json(out, s.trials);
    close_session_with_trials(out);
}

}  // namespace tessellane::db
