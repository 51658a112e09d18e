/*
 * Checks UTF-8 against the standard's well-formed byte ranges. utf8_sequence_at classifies the
 * bytes at one offset: for a valid character it returns the whole length, otherwise the longest
 * prefix that could still have begun one. The other functions walk a string by those lengths.
 * is_valid_utf8 stops at the first bad sequence. replace_invalid_utf8 copies good sequences and
 * writes U+FFFD once per bad run, so its output is always well-formed. path_text applies that to a
 * path's native bytes.
 */
#include "text/utf8.hpp"

#include <cstdint>

namespace tessellane {

// By the well-formed byte ranges of the Unicode standard (table 3-7).
Utf8Sequence utf8_sequence_at(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    // There is no bounds check here, so callers must pass i < s.size().
    std::uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        return {true, 1};
    }
    std::size_t n = 0;
    // lo and hi bound only the second byte; every later byte must be a plain continuation byte,
    // 0x80..0xBF.
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    // Lead bytes 0xC0 and 0xC1 could only encode overlong forms. 0x80..0xBF are stray continuation
    // bytes, and 0xF5..0xFF are beyond Unicode. All of these fall to the else branch as one
    // invalid byte.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        // A second byte below 0xA0 after 0xE0 would be overlong; above 0x9F after 0xED would
        // encode a surrogate.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        // After 0xF0, a second byte below 0x90 is overlong; after 0xF4, one above 0x8F is past
        // U+10FFFF.
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {false, 1};
    }
    std::size_t k = 1;
    // Hitting the end of the string also stops the loop. For example, "\xE2\x82" at the end gives
    // n = 3 and k = 2, which returns {false, 2}.
    for (; k < n && i + k < s.size(); ++k) {
        std::uint8_t b = byte(i + k);
        bool ok = (k == 1) ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        if (!ok) {
            break;
        }
    }
    // k counts the lead byte plus the accepted bytes, so a rejected byte is not consumed. For
    // example, in "\xE2" followed by 'A', k stays 1, so 'A' is read next as its own character.
    return {k == n, k};
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Most text is ASCII: step over it without a call per byte.
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        Utf8Sequence seq = utf8_sequence_at(bytes, i);
        if (!seq.valid) {
            return false;
        }
        i += seq.length;
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view bytes) {
    std::string out;
    // This is only a first guess: one bad byte becomes three bytes of U+FFFD, so the output can
    // grow beyond the input.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        Utf8Sequence seq = utf8_sequence_at(bytes, i);
        if (seq.valid) {
            out.append(bytes.substr(i, seq.length));
        } else {
            // One replacement covers the whole ill-formed subpart. For example, "\xE2\x82"
            // followed by 'A' gives U+FFFD then 'A'.
            out += "\xEF\xBF\xBD";
        }
        i += seq.length;
    }
    return out;
}

// native() gives the path's bytes as the system stores them, and those need not be UTF-8.
std::string path_text(const std::filesystem::path& path) { return replace_invalid_utf8(path.native()); }

}  // namespace tessellane
