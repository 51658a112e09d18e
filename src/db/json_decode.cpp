/*
 * Turns single JSON values from the page into typed fields, and words the fault when a value
 * cannot be taken. Each decoder checks the JSON kind, then returns the value or an invalid Error
 * from invalid_type or invalid_value, whose text embeds describe_json_value of the offending
 * value. Floats are described through plain_decimal, so numbers in messages never carry an
 * exponent. The optional decoders map null to an empty optional and otherwise share the plain
 * decoder's checks.
 */
#include "db/json_decode.hpp"

#include <charconv>
#include <limits>

namespace tessellane::db {

std::string describe_json_value(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
        case Type::null:
            return "null";
        case Type::boolean:
            return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Type::number_integer:
            return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case Type::number_unsigned:
            return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case Type::number_float:
            return "floating point `" + plain_decimal(value.get<double>()) + "`";
        case Type::string: {
            std::string out = "string \"";
            // Quotes and backslashes get a backslash before them so the quoted text keeps its
            // closing quote unambiguous; every other character is copied as it is.
            for (char ch : value.get_ref<const std::string&>()) {
                if (ch == '"' || ch == '\\') out += '\\';
                out += ch;
            }
            out += '"';
            return out;
        }
        // Binary only ever holds a byte array the page sent as integers (framework/call_args.hpp).
        case Type::array:
        case Type::binary:
            return "sequence";
        case Type::object:
            return "map";
        // Discarded has no text of its own and falls through to "unit value" after the switch.
        case Type::discarded:
            break;
    }
    return "unit value";
}

std::string plain_decimal(double value) {
    // Shortest digits from the scientific form, then laid out without the exponent.
    char buffer[32];
    // 32 bytes hold the longest shortest-form scientific double, such as -2.2250738585072014e-308
    // at 24 characters.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    // Infinity and NaN have no exponent to lay out and are returned as to_chars wrote them, after
    // any sign.
    if (text.starts_with("inf") || text.starts_with("nan")) return out + std::string(text);
    const std::size_t e = text.find('e');
    std::string digits(1, text.front());
    // The mantissa without its point: "4.2e+01" gives digits "42", while "1e-07" has e at 1 and
    // gives just "1".
    if (e > 1) digits += text.substr(2, e - 2);
    std::string_view exponent_text = text.substr(e + 1);
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    // Digits before the decimal point.
    const long point = static_cast<long>(exponent) + 1;
    const long count = static_cast<long>(digits.size());
    // For 1e-07 the point is -6, so six zeros follow "0." to give 0.0000001; 4.2e+01 has point 2,
    // equal to the digit count, and gives 42; 1.5e+00 has point 1 and splits "15" into 1.5.
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(point - count), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
    return out;
}

Error invalid_type(const nlohmann::json& value, std::string_view expected) {
    return Error::invalid("invalid type: " + describe_json_value(value) + ", expected " + std::string(expected));
}

Error invalid_value(const nlohmann::json& value, std::string_view expected) {
    return Error::invalid("invalid value: " + describe_json_value(value) + ", expected " + std::string(expected));
}

Error invalid_length(std::size_t length, std::string_view expected) {
    return Error::invalid("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

// Only a JSON string passes; null is a type fault here, unlike in decode_optional_string.
Result<std::string> decode_string(const nlohmann::json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

Result<std::optional<std::string>> decode_optional_string(const nlohmann::json& value) {
    if (value.is_null()) return std::optional<std::string>();
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return std::optional<std::string>(value.get<std::string>());
}

Result<bool> decode_boolean(const nlohmann::json& value) {
    if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

Result<std::int64_t> decode_integer(const nlohmann::json& value) {
    constexpr std::string_view i64 = "i64";
    if (value.is_number_unsigned()) {
        // Non-negative numbers arrive as unsigned; above the signed range they are a value fault.
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::unexpected(invalid_value(value, i64));
        }
        return static_cast<std::int64_t>(u);
    }
    // Negative integers arrive as signed and always fit the range.
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::unexpected(invalid_type(value, i64));
}

Result<std::optional<std::int64_t>> decode_optional_integer(const nlohmann::json& value) {
    if (value.is_null()) return std::optional<std::int64_t>();
    TESSELLANE_TRY(auto integer, decode_integer(value));
    return std::optional<std::int64_t>(integer);
}

Result<std::optional<double>> decode_optional_real(const nlohmann::json& value) {
    if (value.is_null()) return std::optional<double>();
    // An integer or unsigned number passes as well as a float, and one beyond 2^53 may be rounded
    // when taken as a double.
    if (!value.is_number()) return std::unexpected(invalid_type(value, "f64"));
    return std::optional<double>(value.get<double>());
}

}  // namespace tessellane::db
