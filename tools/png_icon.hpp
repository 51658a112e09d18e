#pragma once

// The window icon as 8-bit RGBA rows, from any valid PNG (palette, grey, 16-bit, interlaced).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessellane::tools {

struct PngError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // straight (not premultiplied) alpha, rows top to bottom
};

// Throws PngError with a sentence for the build's log.
RgbaImage decode_png_rgba(const std::string& png);

}  // namespace tessellane::tools
