#include "db/json_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "db/answer_text.hpp"
#include "text/utf8.hpp"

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

// Eight bytes at once: does any of them end a plain run?
bool has_stop(std::uint64_t bytes) {
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    const auto has_zero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const std::uint64_t below_space = (bytes - 0x20 * ones) & ~bytes;
    return ((bytes | below_space | has_zero(bytes ^ ('"' * ones)) | has_zero(bytes ^ ('\\' * ones))) & highs) != 0;
}

char* write_escape(char* to, unsigned char c) {
    char short_form = 0;
    switch (c) {
        case '"':
            short_form = '"';
            break;
        case '\\':
            short_form = '\\';
            break;
        case '\b':
            short_form = 'b';
            break;
        case '\t':
            short_form = 't';
            break;
        case '\n':
            short_form = 'n';
            break;
        case '\f':
            short_form = 'f';
            break;
        case '\r':
            short_form = 'r';
            break;
        default:
            break;
    }
    *to++ = '\\';
    if (short_form != 0) {
        *to++ = short_form;
        return to;
    }
    constexpr char hex[] = "0123456789abcdef";
    *to++ = 'u';
    *to++ = '0';
    *to++ = '0';
    *to++ = hex[c >> 4];
    *to++ = hex[c & 0xF];
    return to;
}

// Writes the quoted, escaped text from `to` on and returns its end; at invalid UTF-8 either
// writes U+FFFD (repair) or gives up and returns nullptr.
template <bool repair>
char* write_json_string(char* to, std::string_view text) {
    const char* from = text.data();
    const std::size_t size = text.size();
    *to++ = '"';
    for (std::size_t i = 0; i < size;) {
        for (std::uint64_t block; i + 8 <= size; i += 8, to += 8) {
            std::memcpy(&block, from + i, 8);
            if (has_stop(block)) break;
            std::memcpy(to, &block, 8);
        }
        while (i < size && !stops[static_cast<unsigned char>(from[i])]) *to++ = from[i++];
        if (i == size) break;
        const auto c = static_cast<unsigned char>(from[i]);
        if (c < 0x80) {
            to = write_escape(to, c);
            ++i;
        } else {
            const Utf8Sequence sequence = utf8_sequence_at(text, i);
            if (sequence.valid) {
                std::memcpy(to, from + i, sequence.length);
                to += sequence.length;
            } else if constexpr (repair) {
                std::memcpy(to, "\xEF\xBF\xBD", 3);
                to += 3;
            } else {
                return nullptr;
            }
            i += sequence.length;
        }
    }
    *to++ = '"';
    return to;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    const std::size_t before = out.size();
    make_room(out, json_string_room(text.size()));
    out.resize_and_overwrite(before + json_string_room(text.size()), [&](char* begin, std::size_t) {
        return static_cast<std::size_t>(write_json_string<true>(begin + before, text) - begin);
    });
}

char* write_valid_json_string(char* to, std::string_view text) { return write_json_string<false>(to, text); }

char* write_json_integer(char* to, std::int64_t value) { return std::to_chars(to, to + json_number_room, value).ptr; }

char* write_json_real(char* to, double value) {
    if (!std::isfinite(value)) return write_json_literal(to, "null");
    // The JSON library's own float writer, so that numbers keep the bytes they always had.
    // std::to_chars writes other digits for some values (373495.5859662609 for
    // 373495.58596626087); the library offers its writer only under detail.
    return nlohmann::detail::to_chars(to, to + json_number_room, value);
}

void append_json_integer(std::string& out, std::int64_t value) {
    char digits[json_number_room];
    out.append(digits, static_cast<std::size_t>(write_json_integer(digits, value) - digits));
}

void append_json_real(std::string& out, double value) {
    char digits[json_number_room];
    out.append(digits, static_cast<std::size_t>(write_json_real(digits, value) - digits));
}

}  // namespace tessellane::db
