/*
 * Decodes a PNG held in memory into 8-bit straight RGBA through libpng. decode_png_rgba checks the
 * signature, creates the read structures inside a Decoder and calls decode, which feeds libpng
 * from a Reader through read_bytes. Any libpng error goes to on_error, which stores the message in
 * the Reader and jumps back to decode's setjmp. decode then returns false, and the caller throws
 * PngError carrying that message.
 */
#include "png_icon.hpp"

#include <csetjmp>
#include <cstring>
#include <memory>

#include <png.h>

namespace tessellane::tools {

namespace {

struct Reader {
    const std::string& bytes;
    std::size_t at = 0;
    std::string error;
};

void read_bytes(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // at never passes bytes.size(), so the subtraction cannot wrap, and a read past the end
    // becomes a libpng error.
    if (count > reader->bytes.size() - reader->at) png_error(png, "the icon PNG is truncated");
    std::memcpy(out, reader->bytes.data() + reader->at, count);
    reader->at += count;
}

void on_error(png_structp png, png_const_charp message) {
    static_cast<Reader*>(png_get_error_ptr(png))->error = message;
    // Jumps to the setjmp in decode and does not return.
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Owns the reader's two structures, and every row while libpng may still jump out.
struct Decoder {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t> rgba;
    std::vector<png_bytep> rows;
    // info is passed only when it was created, so one destructor handles every failure point.
    ~Decoder() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// Every transform maps to 8-bit straight RGBA without changing a value of such an image:
// palettes and grey expand, tRNS becomes alpha, 16-bit keeps its high byte, no gamma is applied.
bool decode(Decoder& d, Reader& reader, RgbaImage& image) {
    // setjmp returns nonzero only when on_error jumps back here.
    if (setjmp(png_jmpbuf(d.png))) return false;
    png_set_read_fn(d.png, &reader, read_bytes);
    png_read_info(d.png, d.info);
    const png_byte color = png_get_color_type(d.png, d.info);
    png_set_expand(d.png);
    png_set_strip_16(d.png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(d.png);
    // An image with tRNS already gets alpha from png_set_expand, so opaque 0xFF filler is added
    // only when there is neither alpha nor tRNS.
    if (!(color & PNG_COLOR_MASK_ALPHA) && !png_get_valid(d.png, d.info, PNG_INFO_tRNS)) {
        png_set_add_alpha(d.png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);
    image.width = png_get_image_width(d.png, d.info);
    image.height = png_get_image_height(d.png, d.info);
    const std::size_t stride = png_get_rowbytes(d.png, d.info);
    // Each pixel must be four bytes, so a 3-pixel-wide image needs a stride of 12.
    if (stride != static_cast<std::size_t>(image.width) * 4) png_error(d.png, "the icon PNG does not expand to RGBA");
    d.rgba.resize(stride * image.height);
    d.rows.resize(image.height);
    for (std::size_t y = 0; y < image.height; ++y) d.rows[y] = d.rgba.data() + y * stride;
    png_read_image(d.png, d.rows.data());
    png_read_end(d.png, nullptr);
    return true;
}

}  // namespace

RgbaImage decode_png_rgba(const std::string& bytes) {
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
        throw PngError("the icon is not a PNG file");
    }
    Reader reader{bytes, 0, {}};
    Decoder d;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_error, on_warning);
    if (d.png == nullptr) throw PngError("the PNG reader cannot start");
    d.info = png_create_info_struct(d.png);
    if (d.info == nullptr) throw PngError("the PNG reader cannot start");
    RgbaImage image;
    // reader.error holds the message that on_error stored.
    if (!decode(d, reader, image)) throw PngError("the icon PNG cannot be read: " + reader.error);
    image.rgba = std::move(d.rgba);
    return image;
}

}  // namespace tessellane::tools
