#include "platform/text/detail/GreyImage.hpp"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace kavrel::text {

GreyImage Rasterise(const TextLayout& layout, const GlyphAtlas& atlas, int width, int height,
                    Vector2 origin) {
    GreyImage img{width, height,
                  std::vector<uint8_t>(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0))};
    if (atlas.width <= 0 || atlas.height <= 0) return img;
    for (const GlyphQuad& q : layout.quads) {
        // Glyph bitmaps are whole texels: place them on whole pixels as the renderer would.
        int x0 = static_cast<int>(std::lround(q.box.x + origin.x));
        int y0 = static_cast<int>(std::lround(q.box.y + origin.y));
        int w = static_cast<int>(std::lround(q.box.width)), h = static_cast<int>(std::lround(q.box.height));
        int u0 = static_cast<int>(std::lround(q.uv.x * atlas.width));
        int v0 = static_cast<int>(std::lround(q.uv.y * atlas.height));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int px = x0 + x, py = y0 + y, u = u0 + x, v = v0 + y;
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                if (u < 0 || v < 0 || u >= atlas.width || v >= atlas.height) continue;
                uint8_t& d = img.pixels[static_cast<size_t>(py) * width + px];
                d = static_cast<uint8_t>(
                    std::min(255, d + atlas.pixels[static_cast<size_t>(v) * atlas.width + u]));
            }
    }
    return img;
}

namespace {
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
void Set(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}
}  // namespace

bool WriteGreyPng(const std::string& path, const GreyImage& image, std::string* error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height) {
        Set(error, "empty or inconsistent picture");
        return false;
    }
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        Set(error, "cannot write " + path);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        Set(error, "cannot encode " + path);
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.pixels.data() + static_cast<size_t>(y) * image.width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool ReadGreyPng(const std::string& path, GreyImage& image, std::string* error) {
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        Set(error, "cannot read " + path);
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Declared before setjmp: a decoding error jumps back into this frame, never past them.
    GreyImage out;
    std::vector<png_bytep> rows;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        Set(error, "not a readable PNG: " + path);
        return false;
    }
    png_init_io(png, f.get());
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    int type = png_get_color_type(png, info);
    if (w == 0 || h == 0 || w > 16384 || h > 16384) png_error(png, "size");
    // Any PNG becomes 8-bit grey, so a reference saved by another tool still compares.
    png_set_strip_16(png);
    png_set_packing(png);
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (type & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png);
    if (type == PNG_COLOR_TYPE_RGB || type == PNG_COLOR_TYPE_RGB_ALPHA || type == PNG_COLOR_TYPE_PALETTE)
        png_set_rgb_to_gray_fixed(png, 1, -1, -1);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != w) png_error(png, "layout");
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.pixels.resize(static_cast<size_t>(w) * h);
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = out.pixels.data() + static_cast<size_t>(y) * w;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    image = std::move(out);
    return true;
}

}  // namespace kavrel::text
