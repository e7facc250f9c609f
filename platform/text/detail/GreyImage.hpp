#pragma once
// A text layout drawn from its atlas on the CPU, without a GPU: the text tests' pictures and
// tools. Its pictures are read and written as grey PNGs through platform/Image.
#include "platform/files/Image.hpp"
#include "platform/text/Text.hpp"

namespace kavrel::text {

using GreyImage = ImageGrey;

// The layout's quads sampled from the atlas (nearest texel, coverage added up and clamped),
// at `origin` in a picture of the given size.
GreyImage Rasterise(const TextLayout& layout, const GlyphAtlas& atlas, int width, int height,
                    Vector2 origin = {});

}  // namespace kavrel::text
