// The build's icon reader against PNGs written here in every layout libpng can write.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "png_icon.hpp"

namespace tessellane::tools {
namespace {

// One PNG layout to write, given as libpng constants for colour type, bits per sample and
// interlace method; name only labels failure messages.
struct Layout {
    const char* name;
    int color_type;
    int bit_depth;
    int interlace;
};

// libpng write callback: the io pointer is the std::string handed to png_set_write_fn, and each
// block of output is appended to it.
void append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// The RGBA image written in the given layout; the layout must be able to hold every pixel exactly.
std::string encode(const RgbaImage& image, const Layout& layout) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports write errors by jumping back here. The structs are freed and the failure is
    // recorded, and the empty result lets the test carry on.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write " << layout.name;
        return {};
    }
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, image.width, image.height, layout.bit_depth, layout.color_type, layout.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

    const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
    // Sample c of pixel i in the row-major RGBA bytes.
    auto pixel = [&](std::size_t i, int c) { return image.rgba[i * 4 + static_cast<std::size_t>(c)]; };
    std::vector<png_color> palette;
    std::vector<png_byte> alphas;
    std::vector<std::uint8_t> packed;
    const bool wide = layout.bit_depth == 16;
    // Every sample takes whole bytes with no sub-byte packing, so gray and colour layouts must use
    // depth 8 or 16.
    auto put = [&](std::uint8_t v) {
        packed.push_back(v);
        if (wide) packed.push_back(v);  // v * 257: its high byte is v again
    };
    for (std::size_t i = 0; i < count; ++i) {
        switch (layout.color_type) {
            case PNG_COLOR_TYPE_PALETTE: {
                // Looks through the palette for an entry with equal RGBA. An unmatched pixel adds
                // a new entry, and k is then its index, stored as one byte per pixel for depth 8.
                std::size_t k = 0;
                while (k < palette.size() && !(palette[k].red == pixel(i, 0) && palette[k].green == pixel(i, 1) &&
                                               palette[k].blue == pixel(i, 2) && alphas[k] == pixel(i, 3))) {
                    ++k;
                }
                if (k == palette.size()) {
                    palette.push_back({pixel(i, 0), pixel(i, 1), pixel(i, 2)});
                    alphas.push_back(pixel(i, 3));
                }
                packed.push_back(static_cast<std::uint8_t>(k));
                break;
            }
            case PNG_COLOR_TYPE_GRAY:
                put(pixel(i, 0));
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                put(pixel(i, 0));
                put(pixel(i, 3));
                break;
            case PNG_COLOR_TYPE_RGB:
                for (int c = 0; c < 3; ++c) put(pixel(i, c));
                break;
            default:
                for (int c = 0; c < 4; ++c) put(pixel(i, c));
                break;
        }
    }
    // tRNS holds one alpha per palette entry in the same order, so the soft alpha of each entry
    // survives.
    if (layout.color_type == PNG_COLOR_TYPE_PALETTE) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    png_write_info(png, info);
    // All rows have equal length, so the stride is total bytes over height. The 5 by 3 grey image
    // as 16-bit grey and alpha has 15 * 2 * 2 = 60 bytes, giving a stride of 20.
    const std::size_t stride = packed.size() / image.height;
    std::vector<png_bytep> rows(image.height);
    for (std::size_t y = 0; y < image.height; ++y) rows[y] = packed.data() + y * stride;
    // png_write_image takes the full rows and does the Adam7 passes itself when interlacing is
    // set, so the same rows serve every layout.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A grey image with soft alpha: every layout below can hold it exactly.
RgbaImage grey_image() {
    // Over the 15 pixels the grey level steps by 17 from 0 to 238 and alpha falls by 9 from 255 to
    // 129. Every pixel is therefore distinct, and the palette needs 15 entries.
    RgbaImage image{5, 3, {}};
    for (std::uint32_t i = 0; i < image.width * image.height; ++i) {
        const auto v = static_cast<std::uint8_t>(i * 17);
        image.rgba.insert(image.rgba.end(), {v, v, v, static_cast<std::uint8_t>(255 - i * 9)});
    }
    return image;
}

// The real icon is decoded, then re-encoded in RGBA layouts at 8 and 16 bits, plain and
// interlaced, and each decoded result must match byte for byte. The grey image also passes through
// palette and grey layouts, which hold it exactly because its channels are equal and its pixels
// are few.
TEST(PngIcon, EveryLayoutOfTheSamePixelsDecodesToTheSameRgba) {
    const RgbaImage icon =
        decode_png_rgba(read_file(std::filesystem::path(TESSELLANE_SOURCE_DIR) / "config/icons/32x32.png"));
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 32u * 32u * 4u);
    const Layout colour[] = {
        {"RGBA 8", PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE},
        {"RGBA 16", PNG_COLOR_TYPE_RGBA, 16, PNG_INTERLACE_NONE},
        {"RGBA 8 interlaced", PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_ADAM7},
        {"RGBA 16 interlaced", PNG_COLOR_TYPE_RGBA, 16, PNG_INTERLACE_ADAM7},
    };
    for (const auto& layout : colour) {
        EXPECT_EQ(decode_png_rgba(encode(icon, layout)).rgba, icon.rgba) << layout.name;
    }
    const RgbaImage grey = grey_image();
    const Layout any[] = {
        {"palette with alpha", PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE},
        {"palette interlaced", PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_ADAM7},
        {"grey and alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, PNG_INTERLACE_NONE},
        {"grey and alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, PNG_INTERLACE_ADAM7},
        {"RGBA 16", PNG_COLOR_TYPE_RGBA, 16, PNG_INTERLACE_NONE},
    };
    for (const auto& layout : any) {
        const RgbaImage decoded = decode_png_rgba(encode(grey, layout));
        EXPECT_EQ(decoded.width, grey.width) << layout.name;
        EXPECT_EQ(decoded.rgba, grey.rgba) << layout.name;
    }
}

TEST(PngIcon, OpaqueLayoutsGainAFullAlpha) {
    RgbaImage opaque = grey_image();
    // Alpha is set to 255 on every pixel, since these layouts carry no alpha channel and the
    // decoder must fill it in as opaque.
    for (std::size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
    const Layout layouts[] = {
        {"RGB 8", PNG_COLOR_TYPE_RGB, 8, PNG_INTERLACE_NONE},
        {"RGB 16 interlaced", PNG_COLOR_TYPE_RGB, 16, PNG_INTERLACE_ADAM7},
        {"grey 8", PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE},
        {"grey 16", PNG_COLOR_TYPE_GRAY, 16, PNG_INTERLACE_NONE},
    };
    for (const auto& layout : layouts) {
        EXPECT_EQ(decode_png_rgba(encode(opaque, layout)).rgba, opaque.rgba) << layout.name;
    }
}

// A non-PNG header and the first half of a valid PNG must both throw PngError, and the truncated
// case must also give a message with the fixed prefix.
TEST(PngIcon, WhatIsNotAWholePngIsRefusedWithASentence) {
    EXPECT_THROW(decode_png_rgba("GIF89a"), PngError);
    const std::string whole = encode(grey_image(), {"RGBA 8", PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_NONE});
    try {
        decode_png_rgba(whole.substr(0, whole.size() / 2));
        ADD_FAILURE() << "a truncated PNG was read";
    } catch (const PngError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("the icon PNG cannot be read: ")) << e.what();
    }
}

}  // namespace
}  // namespace tessellane::tools
