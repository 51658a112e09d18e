#include "shell/json_out.hpp"

#include "db/json_text.hpp"
#include "db/record_text.hpp"
#include "text/utf8.hpp"

namespace tessellane::shell {

std::string page_json(const db::patients::Patient& patient) { return db::json_text(patient); }

std::string page_json(const db::protocols::Protocol& protocol) { return db::json_text(protocol); }

std::string page_json(const db::sessions::Session& session) { return db::json_text(session); }

std::string page_json(const db::sessions::SessionWithTrials& session) { return db::json_text(session); }

std::string page_json(const std::vector<db::patients::Patient>& patients) { return db::json_text(patients); }

std::string page_json(const std::vector<db::protocols::Protocol>& protocols) { return db::json_text(protocols); }

std::string page_json(const std::vector<db::sessions::Session>& sessions) { return db::json_text(sessions); }

std::string page_json(const std::optional<db::sessions::Session>& session) {
    return session ? page_json(*session) : std::string(null_json);
}

std::string page_json(const std::string& text) {
    std::string out;
    db::append_json_string(out, text);
    return out;
}

std::string page_json(const std::optional<std::string>& text) {
    return text ? page_json(*text) : std::string(null_json);
}

nlohmann::json rejection(std::string_view text) { return nlohmann::json(replace_invalid_utf8(text)); }

nlohmann::json rejection(const Error& error) { return rejection(error.display()); }

}  // namespace tessellane::shell
