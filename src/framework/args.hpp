/*
 * Helpers that read named arguments from a call and phrase the usual refusals; a raw-byte payload,
 * a payload that is not an object, a missing key and a null value all read as absent.
 */
#pragma once

// Reading the arguments of a plug-in call.

#include <optional>
#include <string>
#include <string_view>

#include "framework/call.hpp"
#include "text/argument_error.hpp"

namespace tessellane::framework {

// The pointer points into the call's payload, so it is valid only while that call lives and is not
// changed.
inline const nlohmann::json* arg(const Call& call, std::string_view key) {
    const auto* object = std::get_if<nlohmann::json>(&call.payload);
    if (object == nullptr || !object->is_object()) return nullptr;
    auto it = object->find(key);
    if (it == object->end() || it->is_null()) return nullptr;
    return &*it;
}

inline std::optional<std::string> string_arg(const Call& call, std::string_view key) {
    const nlohmann::json* value = arg(call, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

inline std::optional<bool> bool_arg(const Call& call, std::string_view key) {
    const nlohmann::json* value = arg(call, key);
    if (value == nullptr || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

inline std::string missing_arg_text(const Call& call, std::string_view key, std::string_view expected) {
    return argument_error(call.name, key, "expected " + std::string(expected));
}

inline std::string unsupported_text(const Call& call) { return "Command " + call.name + " is not supported"; }

// The replace handler turns invalid UTF-8 in strings into U+FFFD instead of throwing during the
// dump.
inline void resolve_json(const Call& call, const nlohmann::json& value) {
    call.responder.resolve(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace tessellane::framework
