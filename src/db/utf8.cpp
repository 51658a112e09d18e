/*
 * Checks and repairs UTF-8. sequence_length accepts only well-formed sequences: narrowing the
 * range of the second byte rejects overlong forms, surrogates and values above U+10FFFF.
 * invalid_length measures how many bytes of a bad sequence to consume. As a result,
 * replace_invalid_utf8 emits one replacement character per maximal ill-formed subpart.
 */
#include "db/utf8.hpp"

#include <cstdint>

namespace tessellane {

namespace {

// Length of the well-formed sequence at i, or 0 when the bytes there are not one (Unicode table 3-7).
std::size_t sequence_length(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t n = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    // Bytes 80–C1 and F5–FF never start a sequence. C0 and C1 could only begin overlong two-byte
    // forms.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        // E0 needs a second byte of at least A0 to exclude overlong forms. ED needs one of at most
        // 9F to exclude the surrogates U+D800–U+DFFF.
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is rejected before any byte past the end is read.
    if (i + n > s.size()) {
        return 0;
    }
    if (byte(i + 1) < lo || byte(i + 1) > hi) {
        return 0;
    }
    for (std::size_t k = 2; k < n; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) {
            return 0;
        }
    }
    return n;
}

// Bytes of the maximal subpart of an ill-formed sequence at i (at least 1).
std::size_t invalid_length(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t b0 = byte(i);
    std::size_t n = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    // Counts the lead byte plus each following byte that fits its position, stopping at the first
    // misfit or at the end. For example, E2 82 41 gives 2, so 41 is then read as a character of
    // its own.
    std::size_t k = 1;
    for (; k < n && i + k < s.size(); ++k) {
        std::uint8_t b = byte(i + k);
        bool ok = (k == 1) ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
        if (!ok) {
            break;
        }
    }
    return k;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = sequence_length(bytes, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::string replace_invalid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = sequence_length(bytes, i);
        if (n == 0) {
            // E2 82 41 thus becomes one replacement character followed by 41.
            out += "\xEF\xBF\xBD";
            i += invalid_length(bytes, i);
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace tessellane
