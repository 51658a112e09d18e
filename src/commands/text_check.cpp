#include "commands/text_check.hpp"

#include "db/utf8.hpp"

namespace tessellane::commands {

Status require_utf8(std::string_view field, const std::string& text) {
    if (!is_valid_utf8(text)) {
        return fail(Error::invalid(std::string(field) + " is not valid UTF-8 text"));
    }
    return {};
}

Status require_utf8(std::string_view field, const std::optional<std::string>& text) {
    return text ? require_utf8(field, *text) : Status{};
}

Status require_utf8(const db::patients::PatientInput& input) {
    TESSELLANE_CHECK(require_utf8("external_id", input.external_id));
    TESSELLANE_CHECK(require_utf8("first_name", input.first_name));
    TESSELLANE_CHECK(require_utf8("last_name", input.last_name));
    TESSELLANE_CHECK(require_utf8("dob", input.dob));
    return require_utf8("notes", input.notes);
}

Status require_utf8(const db::protocols::ProtocolInput& input) {
    TESSELLANE_CHECK(require_utf8("name", input.name));
    TESSELLANE_CHECK(require_utf8("test_type", input.test_type));
    return require_utf8("params_json", input.params_json);
}

Status require_utf8(const db::sessions::SessionInput& input) {
    TESSELLANE_CHECK(require_utf8("patient_id", input.patient_id));
    TESSELLANE_CHECK(require_utf8("protocol_id", input.protocol_id));
    TESSELLANE_CHECK(require_utf8("protocol_snapshot_json", input.protocol_snapshot_json));
    TESSELLANE_CHECK(require_utf8("test_type", input.test_type));
    TESSELLANE_CHECK(require_utf8("session_label", input.session_label));
    TESSELLANE_CHECK(require_utf8("calibration_json", input.calibration_json));
    TESSELLANE_CHECK(require_utf8("environment_json", input.environment_json));
    return require_utf8("readiness_json", input.readiness_json);
}

Status require_utf8(const std::vector<db::trials::Trial>& trials) {
    for (std::size_t i = 0; i < trials.size(); ++i) {
        const db::trials::Trial& t = trials[i];
        const std::string at = "trials[" + std::to_string(i) + "].";
        // session_id is not checked: the trials are stored under the call's session id.
        TESSELLANE_CHECK(require_utf8(at + "stim_json", t.stim_json));
        TESSELLANE_CHECK(require_utf8(at + "response_key", t.response_key));
        TESSELLANE_CHECK(require_utf8(at + "outcome", t.outcome));
        TESSELLANE_CHECK(require_utf8(at + "extra_json", t.extra_json));
    }
    return {};
}

}  // namespace tessellane::commands
