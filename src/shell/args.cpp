/*
 * Implements Arguments, the one way a command's runner reads its inputs. The db and app handle
 * come from the DispatchContext; every keyed getter goes through member, which looks the key up in
 * the call's JSON object. Most typed getters then go through required, which runs a decoder on the
 * found value. Any failure, whether a missing key, a bytes payload or a decode error, becomes an
 * invalid Error whose text names the command and the key.
 */
#include "shell/args.hpp"

#include <utility>

#include "db/json_decode.hpp"
#include "db/record_json.hpp"
#include "text/argument_error.hpp"

namespace tessellane::shell {

namespace {

// An argument's fault refuses the whole call.
Error refusal(std::string_view command, std::string_view key, std::string_view reason) {
    // Every refusal has the invalid kind, whatever the reason, so the page always gets the
    // argument_error sentence and never a different error kind.
    return Error::invalid(argument_error(command, key, reason));
}

// A decoder's Error keeps only its display text here, so its own kind is dropped and the argument
// refusal is always invalid.
Error refusal(std::string_view command, std::string_view key, const Error& reason) {
    return refusal(command, key, reason.display());
}

// Walks the definition's slots before checking extras. An array shorter than the definition fails
// with invalid_length when i reaches its size. A longer one fills every slot and then fails at the
// size check below. A non-string element fails in decode_string, before any later element is read.
Result<commands::BuiltinDefinition> decode_definition(const nlohmann::json& value) {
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

// A byte must be a whole JSON number in 0..255. For example, 200 passes, 256 and -1 fail with
// invalid_value, and "7" or 7.0 fail with invalid_type.
Result<std::uint8_t> decode_byte(const nlohmann::json& value) {
    constexpr std::string_view byte = "u8";
    // Whole numbers only: 1.0 and 1e0 are floating point to the reader and refused.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() <= 255) return static_cast<std::uint8_t>(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        // Negative values land in this branch; a signed value that is not negative still passes if
        // it is at most 255.
        const auto n = value.get<std::int64_t>();
        if (n >= 0 && n <= 255) return static_cast<std::uint8_t>(n);
    } else {
        return std::unexpected(db::invalid_type(value, byte));
    }
    return std::unexpected(db::invalid_value(value, byte));
}

// Uses decode_sequence, so each element is decoded in turn through decode_definition.
Result<std::vector<commands::BuiltinDefinition>> decode_definitions(const nlohmann::json& value) {
    return db::decode_sequence(value, decode_definition);
}

Result<std::vector<std::uint8_t>> decode_bytes(const nlohmann::json& value) {
    // A posted call holds its bytes as binary already, every one of them checked.
    if (value.is_binary()) return std::vector<std::uint8_t>(value.get_binary());
    // Without a binary value, the bytes must arrive as a JSON array of numbers, each checked by
    // decode_byte.
    return db::decode_sequence(value, decode_byte);
}

}  // namespace

// Never fails; it returns a Result only so runners can take it with TESSELLANE_TRY like the other
// getters.
Result<const commands::AppHandle*> Arguments::app() const { return &context_.app(); }

Result<db::Db*> Arguments::db() const {
    db::Db* db = context_.db();
    if (db == nullptr) {
        // Only before the setup hook has registered the data file; the command must not run.
        return fail(refusal(command_, "db", "state `Db` is not managed"));
    }
    return db;
}

// A JSON payload that is not an object, such as null or an array, counts as having no keys. An
// optional member then comes back null, and a required one is refused as missing.
Result<const nlohmann::json*> Arguments::member(std::string_view key, bool optional) const {
    const std::string command(command_);
    const std::string name(key);
    if (std::holds_alternative<framework::RawBody>(payload_)) {
        return fail(refusal(
            command_, key,
            "command " + command + " expected a value for key " + name + " but the IPC call used a bytes payload"));
    }
    const auto& arguments = std::get<nlohmann::json>(payload_);
    if (arguments.is_object()) {
        const auto found = arguments.find(name);
        if (found != arguments.end()) return &*found;
    }
    // Callers of an optional member must test for this null pointer before dereferencing it.
    if (optional) return nullptr;
    return fail(refusal(command_, key, "command " + command + " missing required key " + name));
}

// Asks member for a required key, so an absent key is refused before the decoder runs. The
// decoder's failure is rewrapped to name the command and the key.
template <class T, class Decoder>
Result<T> Arguments::required(std::string_view key, Decoder decode) const {
    TESSELLANE_TRY(auto value, member(key, false));
    auto decoded = decode(*value);
    if (!decoded) return fail(refusal(command_, key, decoded.error()));
    return std::move(*decoded);
}

Result<std::string> Arguments::string(std::string_view key) const {
    return required<std::string>(key, db::decode_string);
}

Result<bool> Arguments::boolean(std::string_view key) const { return required<bool>(key, db::decode_boolean); }

Result<std::optional<std::string>> Arguments::optional_string(std::string_view key) const {
    // An absent key yields an empty optional without calling the decoder; a present value goes
    // through decode_optional_string.
    TESSELLANE_TRY(auto value, member(key, true));
    if (value == nullptr) return std::optional<std::string>();
    auto decoded = db::decode_optional_string(*value);
    if (!decoded) return fail(refusal(command_, key, decoded.error()));
    return std::move(*decoded);
}

Result<db::patients::PatientInput> Arguments::patient_input(std::string_view key) const {
    return required<db::patients::PatientInput>(key, db::decode_patient_input);
}

Result<db::protocols::ProtocolInput> Arguments::protocol_input(std::string_view key) const {
    return required<db::protocols::ProtocolInput>(key, db::decode_protocol_input);
}

Result<db::sessions::SessionInput> Arguments::session_input(std::string_view key) const {
    return required<db::sessions::SessionInput>(key, db::decode_session_input);
}

Result<std::vector<db::trials::Trial>> Arguments::trials(std::string_view key) const {
    return required<std::vector<db::trials::Trial>>(key, db::decode_trials);
}

Result<std::vector<commands::BuiltinDefinition>> Arguments::definitions(std::string_view key) const {
    return required<std::vector<commands::BuiltinDefinition>>(key, decode_definitions);
}

// Accepts either a JSON binary value or an array of numbers, through decode_bytes.
Result<std::vector<std::uint8_t>> Arguments::bytes(std::string_view key) const {
    return required<std::vector<std::uint8_t>>(key, decode_bytes);
}

}  // namespace tessellane::shell
