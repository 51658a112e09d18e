#include "shell/args.hpp"

#include <utility>

#include "db/json_decode.hpp"
#include "db/record_json.hpp"
#include "text/argument_error.hpp"

namespace tessellane::shell {

using db::Decoded;

namespace {

Decoded<commands::BuiltinDefinition> decode_definition(const nlohmann::json& value) {
    constexpr std::string_view tuple = "a tuple of size 3";
    if (!value.is_array()) return std::unexpected(db::invalid_type(value, tuple));
    commands::BuiltinDefinition definition;
    for (std::size_t i = 0; i < definition.size(); ++i) {
        if (i >= value.size()) return std::unexpected(db::invalid_length(value.size(), tuple));
        TESSELLANE_TRY(auto text, db::decode_string(value[i]));
        definition[i] = std::move(text);
    }
    if (value.size() > definition.size()) {
        return std::unexpected(db::invalid_length(value.size(), "fewer elements in array"));
    }
    return definition;
}

Decoded<std::uint8_t> decode_byte(const nlohmann::json& value) {
    constexpr std::string_view byte = "u8";
    // Whole numbers only: 1.0 and 1e0 are floating point to the reader and refused.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() <= 255) return static_cast<std::uint8_t>(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n >= 0 && n <= 255) return static_cast<std::uint8_t>(n);
    } else {
        return std::unexpected(db::invalid_type(value, byte));
    }
    return std::unexpected(db::invalid_value(value, byte));
}

Decoded<std::vector<commands::BuiltinDefinition>> decode_definitions(const nlohmann::json& value) {
    return db::decode_sequence(value, decode_definition);
}

Decoded<std::vector<std::uint8_t>> decode_bytes(const nlohmann::json& value) {
    // A posted call holds its bytes as binary already, every one of them checked.
    if (value.is_binary()) return std::vector<std::uint8_t>(value.get_binary());
    return db::decode_sequence(value, decode_byte);
}

}  // namespace

Taken<const commands::AppHandle*> Arguments::app() const { return &context_.app(); }

Taken<db::Db*> Arguments::db() const {
    db::Db* db = context_.db();
    if (db == nullptr) {
        // Only before the setup hook has registered the data file; the command must not run.
        return std::unexpected(text::argument_error(command_, "db", "state `Db` is not managed"));
    }
    return db;
}

Taken<const nlohmann::json*> Arguments::member(std::string_view key, bool optional) const {
    const std::string command(command_);
    const std::string name(key);
    if (std::holds_alternative<framework::RawBody>(payload_)) {
        return std::unexpected(text::argument_error(command_, key,
                                              "command " + command + " expected a value for key " + name +
                                                  " but the IPC call used a bytes payload"));
    }
    const auto& arguments = std::get<nlohmann::json>(payload_);
    if (arguments.is_object()) {
        const auto found = arguments.find(name);
        if (found != arguments.end()) return &*found;
    }
    if (optional) return nullptr;
    return std::unexpected(text::argument_error(command_, key, "command " + command + " missing required key " + name));
}

template <class T, class Decoder>
Taken<T> Arguments::required(std::string_view key, Decoder decode) const {
    TESSELLANE_TRY(auto value, member(key, false));
    auto decoded = decode(*value);
    if (!decoded) return std::unexpected(text::argument_error(command_, key, decoded.error()));
    return std::move(*decoded);
}

Taken<std::string> Arguments::string(std::string_view key) const {
    return required<std::string>(key, db::decode_string);
}

Taken<bool> Arguments::boolean(std::string_view key) const { return required<bool>(key, db::decode_boolean); }

Taken<std::optional<std::string>> Arguments::optional_string(std::string_view key) const {
    TESSELLANE_TRY(auto value, member(key, true));
    if (value == nullptr) return std::optional<std::string>();
    auto decoded = db::decode_optional_string(*value);
    if (!decoded) return std::unexpected(text::argument_error(command_, key, decoded.error()));
    return std::move(*decoded);
}

Taken<db::patients::PatientInput> Arguments::patient_input(std::string_view key) const {
    return required<db::patients::PatientInput>(key, db::decode_patient_input);
}

Taken<db::protocols::ProtocolInput> Arguments::protocol_input(std::string_view key) const {
    return required<db::protocols::ProtocolInput>(key, db::decode_protocol_input);
}

Taken<db::sessions::SessionInput> Arguments::session_input(std::string_view key) const {
    return required<db::sessions::SessionInput>(key, db::decode_session_input);
}

Taken<std::vector<db::trials::Trial>> Arguments::trials(std::string_view key) const {
    return required<std::vector<db::trials::Trial>>(key, db::decode_trials);
}

Taken<std::vector<commands::BuiltinDefinition>> Arguments::definitions(std::string_view key) const {
    return required<std::vector<commands::BuiltinDefinition>>(key, decode_definitions);
}

Taken<std::vector<std::uint8_t>> Arguments::bytes(std::string_view key) const {
    return required<std::vector<std::uint8_t>>(key, decode_bytes);
}

}  // namespace tessellane::shell
