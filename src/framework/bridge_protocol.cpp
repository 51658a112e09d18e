/*
 * Turns what the page posts into a BridgeRequest and builds the reply texts. Script messages carry
 * {cmd, args, key}; calls posted to the ipc address take the command from the address and the
 * arguments from the byte-collecting parser. Replies are assembled as text, so an already
 * serialized value is embedded without being parsed again.
 */
#include "framework/bridge_protocol.hpp"

#include <algorithm>

#include "framework/call_args.hpp"

namespace tessellane::framework {

Result<BridgeRequest> parse_bridge_message(std::string_view text) {
    // With exceptions off, bad text yields a discarded value instead of throwing.
    nlohmann::json message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return fail(Error::invalid("malformed IPC message"));
    auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return fail(Error::invalid("IPC message without a command name"));
    BridgeRequest request{cmd->get<std::string>(), nlohmann::json::object(), {}};
    // Arguments of any other kind reach the command, which finds no keys in them.
    if (auto args = message.find("args"); args != message.end() && !args->is_null()) request.args = std::move(*args);
    if (auto key = message.find("key"); key != message.end() && key->is_string()) request.key = key->get<std::string>();
    return request;
}

Result<std::optional<BridgeRequest>> read_bridge_message(std::optional<std::string_view> text, std::string_view key) {
    if (!text) return fail(Error::invalid("malformed IPC message"));
    auto request = parse_bridge_message(*text);
    if (!request) return std::unexpected(std::move(request.error()));
    // A mismatched key is not an error: the caller gets no request and sends no reply.
    if (request->key != key) return std::nullopt;
    return std::move(*request);
}

Result<BridgeRequest> parse_call_request(std::string_view address, std::string_view body) {
    if (!address.starts_with(call_address_prefix)) return fail(Error::invalid("no such call address"));
    std::string_view cmd = address.substr(call_address_prefix.size());
    const bool plain =
        !cmd.empty() && std::ranges::all_of(cmd, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
    if (!plain) return fail(Error::invalid("no such call address"));
    BridgeRequest request{std::string(cmd), nlohmann::json::object(), {}};
    if (body.empty()) return request;
    auto args = parse_call_arguments(body);
    if (!args) return fail(Error::invalid("malformed IPC message"));
    // A body of literal null keeps the {} default.
    if (!args->is_null()) request.args = std::move(*args);
    return request;
}

std::string bridge_reply_ok(std::string_view value_json) {
    std::string reply = R"({"ok":true,"value":)";
    // Without this, an empty value text would leave invalid JSON after "value":.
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
