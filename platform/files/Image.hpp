#pragma once
// Pictures on disk: PNG files read into and written from 8-bit RGBA pixels. Screenshots, the
// picture tests and tools share it; row 0 is the top row, as in the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

struct ImageRGBA {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes, top row first

    bool empty() const { return width <= 0 || height <= 0; }
    void Resize(int w, int h);  // cleared to transparent black
    // The four channels of a pixel; nothing for one outside the picture.
    const uint8_t* at(int x, int y) const;
    uint8_t* at(int x, int y);
};

// One byte a pixel, top row first: coverage and masks (text drawn on the CPU).
struct ImageGrey {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height bytes
    uint8_t at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

// Writes through a temporary name and renames, so a failed write leaves no half file. On
// failure returns false and says why in `error`.
bool WritePng(const std::string& path, const ImageRGBA& image, std::string* error = nullptr);
bool WritePng(const std::string& path, const ImageGrey& image, std::string* error = nullptr);  // 8-bit grey
// Any PNG (grey, palette, 16-bit, with or without alpha) comes back as RGBA8.
bool ReadPng(const std::string& path, ImageRGBA& image, std::string* error = nullptr);
// A PNG held in memory that came from outside (a download): refused, with why, when it is
// over `maxBytes`, is not a PNG, or is wider or taller than the limits, which are checked from
// its header before any pixel memory is taken.
struct PngLimits {
    std::size_t maxBytes = 1 << 20;
    int maxWidth = 2048, maxHeight = 2048;
};
bool DecodePng(std::string_view bytes, ImageRGBA& image, const PngLimits& limits,
               std::string* error = nullptr);
// Any PNG as its luminance; alpha is dropped.
bool ReadPng(const std::string& path, ImageGrey& image, std::string* error = nullptr);

// How two pictures differ: a pixel differs when any channel is further apart than the
// tolerance. A size mismatch counts every pixel.
struct ImageDifference {
    bool sameSize = false;
    long long differing = 0;
    long long total = 0;
    int maxChannelDelta = 0;
    int boxX0 = 0, boxY0 = 0, boxX1 = -1, boxY1 = -1;  // the box around differing pixels
    double share() const {
        return total > 0 ? static_cast<double>(differing) / static_cast<double>(total) : 1;
    }
    std::string Describe() const;  // "1.2% of pixels differ, by up to 40, within x 10..200, y 5..90"
};
ImageDifference CompareImages(const ImageRGBA& a, const ImageRGBA& b, int tolerance);

}  // namespace kavrel
