#include "shell/json_out.hpp"

#include "db/record_json.hpp"
#include "db/utf8.hpp"

namespace tessellane::shell {

namespace {

template <class Record>
std::string list_json(const std::vector<Record>& records) {
    db::Json array = db::Json::array();
    for (const auto& record : records) array.push_back(db::to_json(record));
    return db::to_text(array);
}

}  // namespace

std::string page_json(const db::patients::Patient& patient) { return db::to_text(db::to_json(patient)); }

std::string page_json(const db::protocols::Protocol& protocol) { return db::to_text(db::to_json(protocol)); }

std::string page_json(const db::sessions::Session& session) { return db::to_text(db::to_json(session)); }

std::string page_json(const db::sessions::SessionWithTrials& session) {
    return db::to_text(db::to_json(session));
}

std::string page_json(const std::vector<db::patients::Patient>& patients) { return list_json(patients); }

std::string page_json(const std::vector<db::protocols::Protocol>& protocols) { return list_json(protocols); }

std::string page_json(const std::vector<db::sessions::Session>& sessions) { return list_json(sessions); }

std::string page_json(const std::optional<db::sessions::Session>& session) {
    return session ? page_json(*session) : std::string(null_json);
}

std::string page_json(const std::string& text) { return db::to_text(db::Json(text)); }

std::string page_json(const std::optional<std::string>& text) {
    return text ? page_json(*text) : std::string(null_json);
}

nlohmann::json rejection(std::string_view text) { return nlohmann::json(replace_invalid_utf8(text)); }

nlohmann::json rejection(const Error& error) { return rejection(error.display()); }

}  // namespace tessellane::shell
