#include "platform/files/Image.hpp"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace kavrel {

void ImageRGBA::Resize(int w, int h) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
}

const uint8_t* ImageRGBA::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    return pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
}

uint8_t* ImageRGBA::at(int x, int y) {
    return const_cast<uint8_t*>(static_cast<const ImageRGBA*>(this)->at(x, y));
}

namespace {

void Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
}

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

// libpng reports errors by longjmp; its message is kept for the caller.
struct PngErrors {
    std::jmp_buf jump;
    std::string message;
};

void OnPngError(png_structp png, png_const_charp msg) {
    auto* e = static_cast<PngErrors*>(png_get_error_ptr(png));
    e->message = msg ? msg : "unknown libpng error";
    std::longjmp(e->jump, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The libpng part of a write, kept free of C++ objects with destructors between setjmp and
// longjmp.
bool WriteRows(FILE* f, int width, int height, int channels, const uint8_t* data, PngErrors& errors) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, OnPngError, OnPngWarning);
    if (!png) {
        errors.message = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(errors.jump)) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(data + static_cast<size_t>(y) * static_cast<size_t>(width) *
                                                            static_cast<size_t>(channels)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool ReadRows(FILE* f, ImageRGBA& image, PngErrors& errors, png_uint_32 maxWidth = 16384,
              png_uint_32 maxHeight = 16384) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, OnPngError, OnPngWarning);
    if (!png) {
        errors.message = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(errors.jump)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    // A picture of absurd size is refused before any memory is taken for it.
    png_set_user_limits(png, maxWidth, maxHeight);
    png_set_chunk_malloc_max(png, 1 << 20);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    int w = static_cast<int>(png_get_image_width(png, info));
    int h = static_cast<int>(png_get_image_height(png, info));
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) {
        errors.message = "unexpected pixel layout";
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    image.Resize(w, h);
    // Row by row into the picture: nothing here may own memory, as an error jumps past it.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) png_read_row(png, image.at(0, y), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

namespace {

bool WriteFile(const std::string& path, int width, int height, int channels,
               const std::vector<uint8_t>& pixels, std::string* error) {
    if (path.empty()) {
        Fail(error, "no file name");
        return false;
    }
    if (width <= 0 || height <= 0 ||
        pixels.size() !=
            static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(channels)) {
        Fail(error, "the picture is empty");
        return false;
    }
    std::string tmp = path + ".tmp";
    std::unique_ptr<FILE, FileCloser> f(std::fopen(tmp.c_str(), "wb"));
    if (!f) {
        Fail(error, "cannot write " + tmp + ": " + std::strerror(errno));
        return false;
    }
    PngErrors errors;
    bool ok = WriteRows(f.get(), width, height, channels, pixels.data(), errors);
    bool closed = std::fclose(f.release()) == 0;
    std::error_code ec;
    if (!ok || !closed) {
        Fail(error, ok ? "cannot finish " + tmp : errors.message);
        std::filesystem::remove(tmp, ec);
        return false;
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        Fail(error, "cannot rename " + tmp + " to " + path + ": " + ec.message());
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const ImageRGBA& image, std::string* error) {
    return WriteFile(path, image.width, image.height, 4, image.pixels, error);
}

bool WritePng(const std::string& path, const ImageGrey& image, std::string* error) {
    return WriteFile(path, image.width, image.height, 1, image.pixels, error);
}

bool ReadPng(const std::string& path, ImageGrey& image, std::string* error) {
    ImageRGBA rgba;
    if (!ReadPng(path, rgba, error)) return false;
    ImageGrey out{rgba.width, rgba.height,
                  std::vector<uint8_t>(static_cast<size_t>(rgba.width) * rgba.height)};
    // Luminance in libpng's default weights (of 32768), so a grey file comes back exactly.
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const uint8_t* p = rgba.pixels.data() + i * 4;
        out.pixels[i] = static_cast<uint8_t>((6968u * p[0] + 23434u * p[1] + 2366u * p[2] + 16384u) >> 15);
    }
    image = std::move(out);
    return true;
}

bool DecodePng(std::string_view bytes, ImageRGBA& image, const PngLimits& limits, std::string* error) {
    if (bytes.size() > limits.maxBytes) {
        Fail(error, "picture of " + std::to_string(bytes.size()) + " bytes is over the limit of " +
                        std::to_string(limits.maxBytes));
        return false;
    }
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0) {
        Fail(error, "not a PNG picture");
        return false;
    }
    std::unique_ptr<FILE, FileCloser> f(fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"));
    if (!f) {
        Fail(error, std::string("cannot read the picture: ") + std::strerror(errno));
        return false;
    }
    PngErrors errors;
    ImageRGBA out;
    if (!ReadRows(f.get(), out, errors, static_cast<png_uint_32>(std::max(1, limits.maxWidth)),
                  static_cast<png_uint_32>(std::max(1, limits.maxHeight)))) {
        Fail(error, "bad PNG picture: " + errors.message);
        return false;
    }
    image = std::move(out);
    return true;
}

bool ReadPng(const std::string& path, ImageRGBA& image, std::string* error) {
    std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        Fail(error, "cannot read " + path + ": " + std::strerror(errno));
        return false;
    }
    unsigned char sig[8] = {};
    if (std::fread(sig, 1, 8, f.get()) != 8 || png_sig_cmp(sig, 0, 8) != 0) {
        Fail(error, path + " is not a PNG file");
        return false;
    }
    std::rewind(f.get());
    PngErrors errors;
    ImageRGBA out;
    if (!ReadRows(f.get(), out, errors)) {
        Fail(error, path + ": " + errors.message);
        return false;
    }
    image = std::move(out);
    return true;
}

std::string ImageDifference::Describe() const {
    char buf[200];
    if (!sameSize) return "the pictures differ in size";
    if (differing == 0) return "the pictures match";
    std::snprintf(buf, sizeof buf,
                  "%.3f%% of pixels differ, by up to %d, within x %d..%d, y %d..%d (from the top)",
                  share() * 100, maxChannelDelta, boxX0, boxX1, boxY0, boxY1);
    return buf;
}

ImageDifference CompareImages(const ImageRGBA& a, const ImageRGBA& b, int tolerance) {
    ImageDifference d;
    d.total = static_cast<long long>(std::max(a.width, b.width)) * std::max(a.height, b.height);
    d.sameSize = a.width == b.width && a.height == b.height && !a.empty();
    if (!d.sameSize) {
        d.differing = d.total;
        return d;
    }
    d.boxX0 = a.width;
    d.boxY0 = a.height;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const uint8_t* p = a.at(x, y);
            const uint8_t* q = b.at(x, y);
            int delta = 0;
            for (int c = 0; c < 4; ++c) delta = std::max(delta, std::abs(int(p[c]) - int(q[c])));
            if (delta <= tolerance) continue;
            ++d.differing;
            d.maxChannelDelta = std::max(d.maxChannelDelta, delta);
            d.boxX0 = std::min(d.boxX0, x);
            d.boxY0 = std::min(d.boxY0, y);
            d.boxX1 = std::max(d.boxX1, x);
            d.boxY1 = std::max(d.boxY1, y);
        }
    return d;
}

}  // namespace kavrel
