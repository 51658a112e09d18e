// The tree encoder that wrote the page's JSON before records were written straight to text:
// each record built as an ordered JSON tree, strings repaired, then dumped. Kept only to check
// the text writer against it.

#include "db/tree_encoder.hpp"

#include <cmath>

#include "text/utf8.hpp"

namespace tessellane::db::reference {

namespace {

// An empty optional becomes JSON null, so the key is still written with a null value and is never
// left out of the object.
Json optional_text(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

Json optional_integer(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }

// JSON has no NaN or infinity.
Json optional_real(const std::optional<double>& v) { return v && std::isfinite(*v) ? Json(*v) : Json(nullptr); }

// Used by both the Session and the SessionWithTrials encoders, so both write the same keys. Json
// is an ordered_json, which keeps keys in insertion order, so the order of these assignments is
// the key order in the dumped text.
void put_session_fields(Json& out, const sessions::Session& s) {
    out["id"] = s.id;
    out["patient_id"] = s.patient_id;
    out["protocol_id"] = optional_text(s.protocol_id);
    out["protocol_snapshot_json"] = s.protocol_snapshot_json;
    out["test_type"] = s.test_type;
    out["session_label"] = s.session_label;
    out["rng_seed"] = s.rng_seed;
    out["started_at"] = s.started_at;
    out["completed_at"] = optional_text(s.completed_at);
    out["status"] = s.status;
    out["calibration_json"] = s.calibration_json;
    out["environment_json"] = optional_text(s.environment_json);
    out["summary_json"] = optional_text(s.summary_json);
    out["readiness_json"] = optional_text(s.readiness_json);
}

// Walks the tree recursively and checks every string value and every object key, returning true at
// the first invalid one. Numbers, booleans and null can never be invalid, so they fall through to
// false.
bool has_invalid_utf8(const Json& v) {
    if (v.is_string()) {
        return !is_valid_utf8(v.get_ref<const std::string&>());
    }
    if (v.is_array()) {
        for (const auto& e : v) {
            if (has_invalid_utf8(e)) return true;
        }
    } else if (v.is_object()) {
        for (const auto& [key, e] : v.items()) {
            if (!is_valid_utf8(key) || has_invalid_utf8(e)) return true;
        }
    }
    return false;
}

// Rebuilds a deep copy with every string and key passed through replace_invalid_utf8, and copies
// other scalars unchanged. If two keys repair to the same text, the later value overwrites the
// earlier one and stays at the first key's position.
Json with_valid_utf8(const Json& v) {
    if (v.is_string()) {
        return Json(replace_invalid_utf8(v.get_ref<const std::string&>()));
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto& e : v) out.push_back(with_valid_utf8(e));
        return out;
    }
    if (v.is_object()) {
        Json out = Json::object();
        for (const auto& [key, e] : v.items()) out[replace_invalid_utf8(key)] = with_valid_utf8(e);
        return out;
    }
    return v;
}

}  // namespace

// The keys appear in the dumped text in exactly this assignment order, so reordering these lines
// changes the output bytes.
Json to_json(const patients::Patient& p) {
    Json out = Json::object();
    out["id"] = p.id;
    out["external_id"] = optional_text(p.external_id);
    out["first_name"] = p.first_name;
    out["last_name"] = p.last_name;
    out["dob"] = optional_text(p.dob);
    out["notes"] = p.notes;
    out["archived"] = p.archived;
    out["created_at"] = p.created_at;
    out["updated_at"] = p.updated_at;
    return out;
}

Json to_json(const protocols::Protocol& p) {
    Json out = Json::object();
    out["id"] = p.id;
    out["name"] = p.name;
    out["test_type"] = p.test_type;
    out["params_json"] = p.params_json;
    out["is_builtin"] = p.is_builtin;
    out["archived"] = p.archived;
    out["created_at"] = p.created_at;
    return out;
}

Json to_json(const sessions::Session& s) {
    Json out = Json::object();
    put_session_fields(out, s);
    return out;
}

// The id, onset, response key, reaction time and extra text may be absent and then become null. A
// non-finite time also becomes null through optional_real.
Json to_json(const trials::Trial& t) {
    Json out = Json::object();
    out["id"] = optional_integer(t.id);
    out["session_id"] = t.session_id;
    out["trial_index"] = t.trial_index;
    out["is_catch"] = t.is_catch;
    out["stim_json"] = t.stim_json;
    out["onset_ts_ms"] = optional_real(t.onset_ts_ms);
    out["response_key"] = optional_text(t.response_key);
    out["rt_ms"] = optional_real(t.rt_ms);
    out["outcome"] = t.outcome;
    out["frame_drops"] = t.frame_drops;
    out["extra_json"] = optional_text(t.extra_json);
    return out;
}

// The session's own keys come first, then "trials" as the last key, with each trial encoded in
// vector order.
Json to_json(const sessions::SessionWithTrials& s) {
    Json out = Json::object();
    put_session_fields(out, s.session);
    Json list = Json::array();
    for (const auto& t : s.trials) list.push_back(to_json(t));
    out["trials"] = std::move(list);
    return out;
}

std::string tree_text(const Json& value) {
    // The writer's escapes are the page's: short forms for \b \t \n \f \r, \u00xx for other
    // controls, '/' and non-ASCII as they are. Strings are repaired first so dumping cannot throw.
    constexpr auto handler = Json::error_handler_t::replace;
    if (has_invalid_utf8(value)) {
        return with_valid_utf8(value).dump(-1, ' ', false, handler);
    }
    return value.dump(-1, ' ', false, handler);
}

}  // namespace tessellane::db::reference
