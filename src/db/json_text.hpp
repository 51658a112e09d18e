#pragma once

// JSON tokens appended straight to a text, in the form the page receives: compact, the short
// escapes for \b \t \n \f \r, \u00xx for other controls, '/' and non-ASCII as they are,
// invalid UTF-8 replaced by U+FFFD.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessellane::db {

void append_json_string(std::string& out, std::string_view text);
inline void append_json_string(std::string& out, const std::string& text) {
    append_json_string(out, std::string_view(text));
}
void append_json_integer(std::string& out, std::int64_t value);
// The shortest form that reads back to the same double, always with a fraction or an exponent
// (300.0, 1e+21); null when not finite, as JSON has no NaN or infinity.
void append_json_real(std::string& out, double value);
inline void append_json_boolean(std::string& out, bool value) { out += value ? "true" : "false"; }
inline void append_json_null(std::string& out) { out += "null"; }

inline void append_json_string(std::string& out, const std::optional<std::string>& text) {
    text ? append_json_string(out, *text) : append_json_null(out);
}
inline void append_json_integer(std::string& out, const std::optional<std::int64_t>& value) {
    value ? append_json_integer(out, *value) : append_json_null(out);
}
inline void append_json_real(std::string& out, const std::optional<double>& value) {
    value ? append_json_real(out, *value) : append_json_null(out);
}

// The same tokens written in place, for writers that make room for a whole record at once:
// each returns the end of what it wrote, at most the room given here.
constexpr std::size_t json_string_room(std::size_t bytes) { return 6 * bytes + 2; }  // "\u00xx" a byte
constexpr std::size_t json_number_room = 32;
// nullptr, and what was written is to be dropped, for a text that is not valid UTF-8.
char* write_valid_json_string(char* to, std::string_view text);
char* write_json_integer(char* to, std::int64_t value);
char* write_json_real(char* to, double value);
inline char* write_json_literal(char* to, std::string_view text) {
    return std::char_traits<char>::copy(to, text.data(), text.size()) + text.size();
}

}  // namespace tessellane::db
