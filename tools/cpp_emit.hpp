#pragma once

// Writing C++ source text from the generators.

#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessellane::tools {

// A narrow string literal for any bytes; escapes are always three octal digits so that a
// following digit can never extend them.
inline std::string cpp_string(std::string_view bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view(" !#$%&'()*+,-./:;<=>@[]^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    out += "\"";
    return out;
}

inline std::string cpp_number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    std::string s = buf;
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}

// An expression that builds the same JSON value with nlohmann::json at run time.
template <class Json>
std::string cpp_json(const Json& v) {
    if (v.is_null()) return "nlohmann::json(nullptr)";
    if (v.is_boolean()) return v.template get<bool>() ? "nlohmann::json(true)" : "nlohmann::json(false)";
    if (v.is_number_unsigned()) return "nlohmann::json(" + std::to_string(v.template get<std::uint64_t>()) + "u)";
    if (v.is_number_integer()) return "nlohmann::json(" + std::to_string(v.template get<std::int64_t>()) + ")";
    if (v.is_number()) return "nlohmann::json(" + cpp_number(v.template get<double>()) + ")";
    if (v.is_string()) return "nlohmann::json(std::string(" + cpp_string(v.template get<std::string>()) + "))";
    std::string out;
    if (v.is_array()) {
        out = "nlohmann::json::array({";
        for (const auto& item : v) out += cpp_json(item) + ", ";
    } else {
        out = "nlohmann::json::object({";
        for (const auto& [key, item] : v.items()) out += "{" + cpp_string(key) + ", " + cpp_json(item) + "}, ";
    }
    return out + "})";
}

}  // namespace tessellane::tools
