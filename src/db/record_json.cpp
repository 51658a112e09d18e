/*
 * Turns JSON values into input records, guided by the field lists in each record's header. A
 * record may come as an object keyed by field name, as an array whose nth element fills the nth
 * field, or as binary data whose bytes are read as array elements. decode_record picks the form,
 * and decode_object and decode_array then walk the fields with each_field. The first value that
 * fails its type's decoder supplies the error that is returned. Trial lists go through
 * decode_sequence, one decode_trial per element.
 */
#include "db/record_json.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "db/fields.hpp"

namespace tessellane::db {

namespace {

template <class T>
Result<T> decode_as(const nlohmann::json& value) {
    // The decoder is chosen by the member's type; any type not named here reaches
    // decode_optional_real.
    if constexpr (std::is_same_v<T, std::string>)
        return decode_string(value);
    else if constexpr (std::is_same_v<T, std::optional<std::string>>)
        return decode_optional_string(value);
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return decode_integer(value);
    else if constexpr (std::is_same_v<T, std::optional<std::int64_t>>)
        return decode_optional_integer(value);
    else if constexpr (std::is_same_v<T, bool>)
        return decode_boolean(value);
    else
        return decode_optional_real(value);
}

// False, with the reason in `fault`, when the value breaks the field's rule.
template <class T>
bool decode_into(const nlohmann::json& value, T& out, std::optional<Error>& fault) {
    auto decoded = decode_as<T>(value);
    if (!decoded) {
        fault = std::move(decoded.error());
        return false;
    }
    // The member is assigned only on success, so a failing field leaves it at its default.
    out = std::move(*decoded);
    return true;
}

// What the messages call a record, and how short its array form may be.
struct InputShape {
    std::string_view type_name;  // "struct PatientInput"
    // An array shorter than this fails with an invalid length error that names the type and its
    // full field count.
    std::size_t fewest_elements;
};

template <class R, class Fields>
Result<R> decode_object(const nlohmann::json& value, const Fields& fields) {
    R record{};
    std::optional<Error> fault;
    // Type faults of present values come before missing fields.
    each_field(fields, [&](const auto& field, std::size_t) {
        const auto found = value.find(field.name);
        // A missing key is passed over here; the lambda returns false only when a present value
        // fails, with the reason left in fault.
        return found == value.end() || decode_into(*found, record.*field.member, fault);
    });
    if (!fault) {
        each_field(fields, [&](const auto& field, std::size_t) {
            // Reached only when every present value decoded. An absent field flagged may_be_absent
            // keeps its default, and any other absent field gives "missing field `name`". Example:
            // {"first_name": 1} with no last_name reports the type fault on first_name.
            if (field.may_be_absent || value.contains(field.name)) return true;
            fault = Error::invalid("missing field `" + std::string(field.name) + "`");
            return false;
        });
    }
    if (fault) return std::unexpected(std::move(*fault));
    return record;
}

// The array form: `count` elements, element_at(position) each.
template <class R, class Fields, class ElementAt>
Result<R> decode_array(std::size_t count, ElementAt element_at, const Fields& fields, const InputShape& shape) {
    R record{};
    std::optional<Error> fault;
    // The full number of fields, used to name the expected length and to bound the array from
    // above.
    constexpr std::size_t needed = field_count<Fields>;
    each_field(fields, [&](const auto& field, std::size_t position) {
        // Positions past count are skipped, so a short array still has its present elements
        // type-checked before its length is judged. Example: a three-element PatientInput decodes
        // three fields, then fails as 3 < 4 with "struct PatientInput with 5 elements".
        return position >= count || decode_into(element_at(position), record.*field.member, fault);
    });
    if (fault) return std::unexpected(std::move(*fault));
    if (count < shape.fewest_elements) {
        return std::unexpected(
            invalid_length(count, std::string(shape.type_name) + " with " + std::to_string(needed) + " elements"));
    }
    // Extra elements fail even when every used one decoded; a six-element PatientInput is refused
    // here.
    if (count > needed) return std::unexpected(invalid_length(count, "fewer elements in array"));
    return record;
}

template <class R, class Fields>
Result<R> decode_record(const nlohmann::json& value, const Fields& fields, const InputShape& shape) {
    if (value.is_object()) return decode_object<R>(value, fields);
    if (value.is_array()) {
        return decode_array<R>(
            value.size(), [&](std::size_t at) -> const nlohmann::json& { return value[at]; }, fields, shape);
    }
    if (value.is_binary()) {
        const auto& bytes = value.get_binary();
        // Each byte becomes an element through byte_element and is then decoded like an array
        // element.
        return decode_array<R>(
            bytes.size(), [&](std::size_t at) { return byte_element(bytes[at]); }, fields, shape);
    }
    // Strings, numbers, booleans and null are none of the three forms and fail with invalid_type
    // naming the shape.
    return std::unexpected(invalid_type(value, shape.type_name));
}

// Four elements leave notes empty.
constexpr InputShape patient_input{"struct PatientInput", 4};
// Apart from PatientInput, every shape needs all of its fields in the array form.
constexpr InputShape protocol_input{"struct ProtocolInput", field_count<decltype(protocols::input_fields)>};
constexpr InputShape session_input{"struct SessionInput", field_count<decltype(sessions::input_fields)>};
// Trial is decoded by its full stored field list rather than an input subset.
constexpr InputShape trial{"struct Trial", field_count<decltype(trials::fields)>};

}  // namespace

Result<patients::PatientInput> decode_patient_input(const nlohmann::json& value) {
    return decode_record<patients::PatientInput>(value, patients::input_fields, patient_input);
}

Result<protocols::ProtocolInput> decode_protocol_input(const nlohmann::json& value) {
    return decode_record<protocols::ProtocolInput>(value, protocols::input_fields, protocol_input);
}

Result<sessions::SessionInput> decode_session_input(const nlohmann::json& value) {
    return decode_record<sessions::SessionInput>(value, sessions::input_fields, session_input);
}

Result<trials::Trial> decode_trial(const nlohmann::json& value) {
    return decode_record<trials::Trial>(value, trials::fields, trial);
}

Result<std::vector<trials::Trial>> decode_trials(const nlohmann::json& value) {
    // Each element of value goes through decode_trial, by way of decode_sequence.
    return decode_sequence(value, decode_trial);
}

}  // namespace tessellane::db
