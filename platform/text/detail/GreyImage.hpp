#pragma once
// Grey (one byte a pixel) pictures on the CPU: a text layout drawn from its atlas without a GPU,
// and PNG files of them, for reference pictures and tools.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text/Text.hpp"

namespace kavrel::text {

struct GreyImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // rows top to bottom
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The layout's quads sampled from the atlas (nearest texel, coverage added up and clamped),
// at `origin` in a picture of the given size.
GreyImage Rasterise(const TextLayout& layout, const GlyphAtlas& atlas, int width, int height,
                    Vector2 origin = {});

// False with `error` set when the file cannot be written or read as an 8-bit grey PNG.
bool WriteGreyPng(const std::string& path, const GreyImage& image, std::string* error = nullptr);
bool ReadGreyPng(const std::string& path, GreyImage& image, std::string* error = nullptr);

}  // namespace kavrel::text
