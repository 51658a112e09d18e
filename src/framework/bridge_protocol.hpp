#pragma once

// The page's side of a call: the message the bridge script posts and the reply it expects.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "error/error.hpp"

namespace tessellane::framework {

struct BridgeRequest {
    std::string cmd;
    nlohmann::json args;  // as sent: usually an object; a missing or null args is {}
    std::string key;      // the sender's mark; empty when it sent none
};

// Parses JSON.stringify({cmd, args}).
Result<BridgeRequest> parse_bridge_message(std::string_view text);

// What the channel makes of a message (none when it is not a text): the call, none for a call
// without the view's key (a frame inside the page sent it; nothing answers), or the refusal to
// answer one that cannot be read, which runs nothing.
Result<std::optional<BridgeRequest>> read_bridge_message(std::optional<std::string_view> text, std::string_view key);

// A call posted to the ipc scheme: the command named by the address after `prefix`, the body
// its arguments as JSON (an empty body is {}), with byte arrays held as binary
// (framework/call_args.hpp). Only commands of the application, no plug-ins.
inline constexpr std::string_view call_address_prefix = "ipc://localhost/call/";
Result<BridgeRequest> parse_call_request(std::string_view address, std::string_view body);

// {"ok":true,"value":<value_json>}: the value text is embedded as it is.
std::string bridge_reply_ok(std::string_view value_json);
// {"ok":true,"body":<url>}: the value waits at url for one fetch.
std::string bridge_reply_kept(std::string_view url);
// {"ok":false,"error":<error>}
std::string bridge_reply_error(const nlohmann::json& error);

}  // namespace tessellane::framework
