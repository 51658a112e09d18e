#include "framework/bridge_protocol.hpp"

namespace tessellane::framework {

std::expected<BridgeRequest, std::string> parse_bridge_message(std::string_view text) {
    nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return std::unexpected(std::string("malformed IPC message"));
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return std::unexpected(std::string("IPC message without a command name"));
    BridgeRequest request{cmd->get<std::string>(), nlohmann::json::object()};
    // Arguments of any other kind reach the command, which finds no keys in them.
    if (auto args = message.find("args"); args != message.end() && !args->is_null()) request.args = std::move(*args);
    return request;
}

std::string bridge_reply_ok(std::string_view value_json) {
    std::string reply = R"({"ok":true,"value":)";
    reply += value_json.empty() ? std::string_view("null") : value_json;
    reply += '}';
    return reply;
}

std::string bridge_reply_kept(std::string_view url) {
    return R"({"ok":true,"body":)" + nlohmann::json(url).dump() + "}";
}

std::string bridge_reply_error(const nlohmann::json& error) {
    return R"({"ok":false,"error":)" + error.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "}";
}

}  // namespace tessellane::framework
