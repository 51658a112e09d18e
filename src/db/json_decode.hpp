#pragma once

// Taking single values out of the JSON the page sends, and the messages of a value that cannot be
// taken. The record decoders (db/record_json.hpp) and the command table's arguments
// (shell/args.hpp) both decode through these, so that a fault reads the same wherever it is.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "error/error.hpp"

namespace tessellane::db {

// "null", "boolean `true`", "integer `1`", "floating point `1.5`", "string \"a\"", "sequence" (an array
// or a binary), "map".
std::string describe_json_value(const nlohmann::json& value);

// A double as the shortest decimal that reads back to it, never with an exponent or a
// trailing ".0": 42 for 42.0, 0.0000001 for 1e-7, -0 for -0.0.
std::string plain_decimal(double value);

// A value that cannot be taken is an invalid Error whose text is the reason alone
// ("invalid type: null, expected a string"): the command table puts it into its refusal.

// "invalid type: <value>, expected <expected>": a value of the wrong JSON kind.
Error invalid_type(const nlohmann::json& value, std::string_view expected);
// "invalid value: <value>, expected <expected>": the right kind out of range.
Error invalid_value(const nlohmann::json& value, std::string_view expected);
// "invalid length <length>, expected <expected>": an array of the wrong size.
Error invalid_length(std::size_t length, std::string_view expected);

Result<std::string> decode_string(const nlohmann::json& value);
Result<std::optional<std::string>> decode_optional_string(const nlohmann::json& value);
Result<bool> decode_boolean(const nlohmann::json& value);
// Written without fraction or exponent and within the signed 64-bit range.
Result<std::int64_t> decode_integer(const nlohmann::json& value);
Result<std::optional<std::int64_t>> decode_optional_integer(const nlohmann::json& value);
// Any number; integers are taken as doubles.
Result<std::optional<double>> decode_optional_real(const nlohmann::json& value);

// A byte of a binary value as the integer element it was sent as: a posted call's arguments hold
// a top-level array of bytes as binary (framework/call_args.hpp), and it decodes as that array.
inline nlohmann::json byte_element(std::uint8_t byte) {
    return nlohmann::json(static_cast<nlohmann::json::number_unsigned_t>(byte));
}

// An array whose elements each decode by `element`, in order; the first failure is the whole's.
template <class Element>
auto decode_sequence(const nlohmann::json& value, Element element)
    -> Result<std::vector<typename std::invoke_result_t<Element, const nlohmann::json&>::value_type>> {
    std::vector<typename std::invoke_result_t<Element, const nlohmann::json&>::value_type> out;
    if (value.is_binary()) {
        out.reserve(value.get_binary().size());
        for (std::uint8_t byte : value.get_binary()) {
            TESSELLANE_TRY(auto decoded, element(byte_element(byte)));
            out.push_back(std::move(decoded));
        }
        return out;
    }
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    out.reserve(value.size());
    for (const auto& each : value) {
        TESSELLANE_TRY(auto decoded, element(each));
        out.push_back(std::move(decoded));
    }
    return out;
}

}  // namespace tessellane::db
