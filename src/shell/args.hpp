#pragma once

// Taking a command's arguments from a call of the page. Every argument, injected or sent,
// is taken through one of these; a failure's text is the whole refusal for the page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/protocols.hpp"
#include "db/patients.hpp"
#include "db/protocols.hpp"
#include "db/sessions.hpp"
#include "db/trials.hpp"
#include "framework/call.hpp"
#include "shell/dispatch_context.hpp"

namespace tessellane::shell {

// The arguments of one call to one command.
class Arguments {
public:
    Arguments(std::string_view command, const framework::Payload& payload, const DispatchContext& context)
        : command_(command), payload_(payload), context_(context) {}

    Result<const commands::AppHandle*> app() const;
    Result<db::Db*> db() const;

    Result<std::string> string(std::string_view key) const;
    Result<bool> boolean(std::string_view key) const;
    Result<std::optional<std::string>> optional_string(std::string_view key) const;
    Result<db::patients::PatientInput> patient_input(std::string_view key) const;
    Result<db::protocols::ProtocolInput> protocol_input(std::string_view key) const;
    Result<db::sessions::SessionInput> session_input(std::string_view key) const;
    Result<std::vector<db::trials::Trial>> trials(std::string_view key) const;
    Result<std::vector<commands::BuiltinDefinition>> definitions(std::string_view key) const;
    Result<std::vector<std::uint8_t>> bytes(std::string_view key) const;

private:
    // The member under key; null pointer for an optional member that is absent.
    Result<const nlohmann::json*> member(std::string_view key, bool optional) const;
    template <class T, class Decoder>
    Result<T> required(std::string_view key, Decoder decode) const;

    std::string_view command_;
    const framework::Payload& payload_;
    const DispatchContext& context_;
};

}  // namespace tessellane::shell
