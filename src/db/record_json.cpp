#include "db/record_json.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string_view>


namespace tessellane::db {

namespace {

// ---- decoding: single values ----

// What a field's value must be, as the messages name it.
constexpr std::string_view a_string = "a string";
constexpr std::string_view an_i64 = "i64";
constexpr std::string_view a_boolean = "a boolean";
constexpr std::string_view an_f64 = "f64";

std::string invalid_type(const nlohmann::json& v, std::string_view expected) {
    return "invalid type: " + describe_json_value(v) + ", expected " + std::string(expected);
}

Decoded<std::string> text(const nlohmann::json& v) {
    if (!v.is_string()) return std::unexpected(invalid_type(v, a_string));
    return v.get<std::string>();
}

Decoded<std::optional<std::string>> maybe_text(const nlohmann::json& v) {
    if (v.is_null()) return std::optional<std::string>();
    auto t = text(v);
    if (!t) return std::unexpected(std::move(t.error()));
    return std::optional<std::string>(std::move(*t));
}

Decoded<std::int64_t> integer(const nlohmann::json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        return v.get<std::int64_t>();
    }
    if (v.is_number_unsigned()) {
        // Non-negative numbers arrive as unsigned; above the signed range they are a value fault.
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::unexpected("invalid value: " + describe_json_value(v) + ", expected " + std::string(an_i64));
        }
        return static_cast<std::int64_t>(u);
    }
    return std::unexpected(invalid_type(v, an_i64));
}

Decoded<std::optional<std::int64_t>> maybe_integer(const nlohmann::json& v) {
    if (v.is_null()) return std::optional<std::int64_t>();
    auto i = integer(v);
    if (!i) return std::unexpected(std::move(i.error()));
    return std::optional<std::int64_t>(*i);
}

Decoded<bool> flag(const nlohmann::json& v) {
    if (!v.is_boolean()) return std::unexpected(invalid_type(v, a_boolean));
    return v.get<bool>();
}

Decoded<std::optional<double>> maybe_real(const nlohmann::json& v) {
    if (v.is_null()) return std::optional<double>();
    if (!v.is_number()) return std::unexpected(invalid_type(v, an_f64));
    return std::optional<double>(v.get<double>());
}

// ---- decoding: records ----

enum class Need { required, optional };

template <class R>
struct Field {
    std::string_view name;
    Need need;
    // Returns a message when the value breaks the field's rule.
    std::function<std::optional<std::string>(const nlohmann::json&, R&)> read;
};

template <class R, class T>
Field<R> field(std::string_view name, Need need, T R::*member, Decoded<T> (*decode)(const nlohmann::json&)) {
    return {name, need, [member, decode](const nlohmann::json& v, R& r) -> std::optional<std::string> {
                auto d = decode(v);
                if (!d) return std::move(d.error());
                r.*member = std::move(*d);
                return std::nullopt;
            }};
}

template <class R>
struct RecordShape {
    std::string_view type_name;  // "struct PatientInput"
    std::vector<Field<R>> fields;
    std::size_t fewest_elements;  // the array form may stop early only for PatientInput
};

template <class R>
Decoded<R> decode_object(const nlohmann::json& v, const RecordShape<R>& shape) {
    R record{};
    // Type faults of present values come before missing fields.
    for (const auto& f : shape.fields) {
        auto it = v.find(f.name);
        if (it == v.end()) continue;
        if (auto message = f.read(*it, record)) return std::unexpected(std::move(*message));
    }
    for (const auto& f : shape.fields) {
        if (f.need == Need::required && !v.contains(f.name)) {
            return std::unexpected("missing field `" + std::string(f.name) + "`");
        }
    }
    return record;
}

template <class R>
Decoded<R> decode_array(const nlohmann::json& v, const RecordShape<R>& shape) {
    R record{};
    const std::size_t count = v.size();
    const std::size_t field_count = shape.fields.size();
    for (std::size_t i = 0; i < count && i < field_count; ++i) {
        if (auto message = shape.fields[i].read(v[i], record)) return std::unexpected(std::move(*message));
    }
    if (count < shape.fewest_elements) {
        return std::unexpected("invalid length " + std::to_string(count) + ", expected " +
                               std::string(shape.type_name) + " with " + std::to_string(field_count) +
                               " elements");
    }
    if (count > field_count) {
        return std::unexpected("invalid length " + std::to_string(count) + ", expected fewer elements in array");
    }
    return record;
}

template <class R>
Decoded<R> decode_record(const nlohmann::json& v, const RecordShape<R>& shape) {
    if (v.is_object()) return decode_object(v, shape);
    if (v.is_array()) return decode_array(v, shape);
    return std::unexpected(invalid_type(v, shape.type_name));
}

const RecordShape<patients::PatientInput>& patient_input_shape() {
    using patients::PatientInput;
    static const RecordShape<PatientInput> shape{
        "struct PatientInput",
        {
            field("external_id", Need::optional, &PatientInput::external_id, maybe_text),
            field("first_name", Need::required, &PatientInput::first_name, text),
            field("last_name", Need::required, &PatientInput::last_name, text),
            field("dob", Need::optional, &PatientInput::dob, maybe_text),
            // Absent notes stay empty; a null is still refused.
            field("notes", Need::optional, &PatientInput::notes, text),
        },
        4,
    };
    return shape;
}

const RecordShape<protocols::ProtocolInput>& protocol_input_shape() {
    using protocols::ProtocolInput;
    static const RecordShape<ProtocolInput> shape{
        "struct ProtocolInput",
        {
            field("name", Need::required, &ProtocolInput::name, text),
            field("test_type", Need::required, &ProtocolInput::test_type, text),
            field("params_json", Need::required, &ProtocolInput::params_json, text),
        },
        3,
    };
    return shape;
}

const RecordShape<sessions::SessionInput>& session_input_shape() {
    using sessions::SessionInput;
    static const RecordShape<SessionInput> shape{
        "struct SessionInput",
        {
            field("patient_id", Need::required, &SessionInput::patient_id, text),
            field("protocol_id", Need::optional, &SessionInput::protocol_id, maybe_text),
            field("protocol_snapshot_json", Need::required, &SessionInput::protocol_snapshot_json, text),
            field("test_type", Need::required, &SessionInput::test_type, text),
            field("session_label", Need::required, &SessionInput::session_label, text),
            field("rng_seed", Need::required, &SessionInput::rng_seed, integer),
            field("calibration_json", Need::required, &SessionInput::calibration_json, text),
            field("environment_json", Need::optional, &SessionInput::environment_json, maybe_text),
            field("readiness_json", Need::optional, &SessionInput::readiness_json, maybe_text),
        },
        9,
    };
    return shape;
}

const RecordShape<trials::Trial>& trial_shape() {
    using trials::Trial;
    static const RecordShape<Trial> shape{
        "struct Trial",
        {
            field("id", Need::optional, &Trial::id, maybe_integer),
            field("session_id", Need::required, &Trial::session_id, text),
            field("trial_index", Need::required, &Trial::trial_index, integer),
            field("is_catch", Need::required, &Trial::is_catch, flag),
            field("stim_json", Need::required, &Trial::stim_json, text),
            field("onset_ts_ms", Need::optional, &Trial::onset_ts_ms, maybe_real),
            field("response_key", Need::optional, &Trial::response_key, maybe_text),
            field("rt_ms", Need::optional, &Trial::rt_ms, maybe_real),
            field("outcome", Need::required, &Trial::outcome, text),
            field("frame_drops", Need::required, &Trial::frame_drops, integer),
            field("extra_json", Need::optional, &Trial::extra_json, maybe_text),
        },
        11,
    };
    return shape;
}

}  // namespace

std::string plain_decimal(double value) {
    // Shortest digits from the scientific form, then laid out without the exponent.
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
    std::string out;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    if (text.starts_with("inf") || text.starts_with("nan")) return out + std::string(text);
    const std::size_t e = text.find('e');
    std::string digits(1, text.front());
    if (e > 1) digits += text.substr(2, e - 2);
    std::string_view exponent_text = text.substr(e + 1);
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    // Digits before the decimal point.
    const long point = static_cast<long>(exponent) + 1;
    const long count = static_cast<long>(digits.size());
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

Decoded<patients::PatientInput> decode_patient_input(const nlohmann::json& value) {
    return decode_record(value, patient_input_shape());
}

Decoded<protocols::ProtocolInput> decode_protocol_input(const nlohmann::json& value) {
    return decode_record(value, protocol_input_shape());
}

Decoded<sessions::SessionInput> decode_session_input(const nlohmann::json& value) {
    return decode_record(value, session_input_shape());
}

Decoded<trials::Trial> decode_trial(const nlohmann::json& value) { return decode_record(value, trial_shape()); }

Decoded<std::vector<trials::Trial>> decode_trials(const nlohmann::json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<trials::Trial> out;
    out.reserve(value.size());
    for (const auto& element : value) {
        auto t = decode_trial(element);
        if (!t) return std::unexpected(std::move(t.error()));
        out.push_back(std::move(*t));
    }
    return out;
}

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
            for (char ch : value.get_ref<const std::string&>()) {
                if (ch == '"' || ch == '\\') out += '\\';
                out += ch;
            }
            out += '"';
            return out;
        }
        case Type::array:
            return "sequence";
        case Type::object:
            return "map";
        case Type::binary:
            return "byte array";
        case Type::discarded:
            break;
    }
    return "unit value";
}

}  // namespace tessellane::db
