#pragma once

#include <cstdint>
#include <span>

namespace tessellane::config {

// Straight RGBA, four bytes a pixel, row by row.
struct Icon {
    std::span<const std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// 32 x 32, decoded from config/icons/32x32.png when the program is built.
Icon default_window_icon();

}  // namespace tessellane::config
