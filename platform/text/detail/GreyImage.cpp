/*
 * Paints laid-out glyphs into a grey picture on the CPU. Box corners round to whole pixels and uv
 * corners to whole texels, then coverage is copied one texel to one pixel, with no scaling.
 */
#include "platform/text/detail/GreyImage.hpp"

#include <algorithm>
#include <cmath>

namespace kavrel::text {

GreyImage Rasterise(const TextLayout& layout, const GlyphAtlas& atlas, int width, int height,
                    Vector2 origin) {
    // The vector starts zeroed, so untouched pixels stay 0; a negative size gives an empty buffer.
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
                // Clipping goes pixel by pixel, so a glyph that hangs over the edge keeps its
                // visible part.
                if (px < 0 || py < 0 || px >= width || py >= height) continue;
                if (u < 0 || v < 0 || u >= atlas.width || v >= atlas.height) continue;
                // Overlapping glyphs add up: 200 over 100 stops at 255, where a plain byte would
                // wrap to 44.
                uint8_t& d = img.pixels[static_cast<size_t>(py) * width + px];
                d = static_cast<uint8_t>(
                    std::min(255, d + atlas.pixels[static_cast<size_t>(v) * atlas.width + u]));
            }
    }
    return img;
}

}  // namespace kavrel::text
