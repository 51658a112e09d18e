#include "db/json_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

#include "db/utf8.hpp"

namespace tessellane::db {

namespace {

// Bytes that end a plain run: controls, the quote, the backslash and every non-ASCII byte
// (checked as UTF-8 on the way).
constexpr std::array<bool, 256> stops = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    for (int c = 0x80; c < 0x100; ++c) table[c] = true;
    table['"'] = true;
    table['\\'] = true;
    return table;
}();

void append_escape(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        default: break;
    }
    constexpr char hex[] = "0123456789abcdef";
    const char six[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
    out.append(six, sizeof six);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!stops[c]) {
            ++i;
            continue;
        }
        out.append(text, run, i - run);
        if (c < 0x80) {
            append_escape(out, c);
            ++i;
        } else {
            const Utf8Sequence sequence = utf8_sequence_at(text, i);
            if (sequence.valid) {
                out.append(text, i, sequence.length);
            } else {
                out += "\xEF\xBF\xBD";
            }
            i += sequence.length;
        }
        run = i;
    }
    out.append(text, run, text.size() - run);
    out += '"';
}

void append_json_integer(std::string& out, std::int64_t value) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, static_cast<std::size_t>(written.ptr - digits));
}

void append_json_real(std::string& out, double value) {
    if (!std::isfinite(value)) {
        append_json_null(out);
        return;
    }
    // The JSON library's own float writer, so that numbers read as they always have.
    char digits[64];
    const char* end = nlohmann::detail::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, static_cast<std::size_t>(end - digits));
}

}  // namespace tessellane::db
