#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessellane {

struct Utf8Sequence {
    bool valid;
    // The whole sequence when valid; else the maximal ill-formed subpart (at least one byte).
    std::size_t length;
};

// The sequence that starts at byte i (i < bytes.size()).
Utf8Sequence utf8_sequence_at(std::string_view bytes, std::size_t i);

bool is_valid_utf8(std::string_view bytes);
// Each maximal invalid sequence becomes U+FFFD.
std::string replace_invalid_utf8(std::string_view bytes);

// The path as UTF-8 text for the page and for messages.
std::string path_text(const std::filesystem::path& path);

}  // namespace tessellane
