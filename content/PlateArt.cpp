// Plate glyphs and stickers, drawn at start-up: a 5 x 7 pixel font for the plate's digits and
// letters, scaled up, and 80 stickers as simple badges of a shape, two colours and a number
// of stripes, so every sticker looks different from its neighbours.
#include "content/PlateArt.hpp"

#include <array>
#include <cmath>
#include <string>

#include "platform/core/Resources.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

namespace {

using Glyph = std::array<const char*, 7>;

// Digits 0-9.
constexpr Glyph kDigits[10] = {
    Glyph{".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},
    Glyph{"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},
    Glyph{".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},
    Glyph{"####.", "....#", "....#", ".###.", "....#", "....#", "####."},
    Glyph{"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
    Glyph{"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},
    Glyph{".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."},
    Glyph{"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},
    Glyph{".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},
    Glyph{".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."},
};

// The 14 plate letters in the plate table's order (alef ... meem), as rough letter shapes.
constexpr Glyph kLetters[14] = {
    Glyph{"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // alef
    Glyph{".....", ".....", "#...#", "#####", ".....", "..#..", "....."},  // beh
    Glyph{".....", ".###.", "...#.", "..#..", ".#...", ".#.#.", "..##."},  // jeem
    Glyph{".....", "...#.", "....#", "....#", "#####", ".....", "....."},  // dal
    Glyph{".....", ".###.", "#...#", "#.#.#", "#...#", ".###.", "....."},  // heh
    Glyph{".....", "..##.", "..#.#", "..##.", "...#.", "..#..", ".#..."},  // waw
    Glyph{".....", "...##", "#..#.", "#...#", ".###.", ".....", ".#.#."},  // yeh
    Glyph{"..#..", ".....", "#...#", "#...#", ".###.", ".....", "....."},  // noon
    Glyph{"....#", "....#", "....#", "#...#", "#...#", ".###.", "....."},  // lam
    Glyph{".#...", ".#...", ".#.#.", ".##.#", ".#..#", "#####", "....."},  // tah
    Glyph{".....", "..##.", ".#..#", "#####", ".....", ".....", "....."},  // sad
    Glyph{".....", ".....", "#.#.#", "#####", ".....", ".....", "....."},  // seen
    Glyph{".#.#.", ".....", ".###.", "#...#", ".####", "....#", "####."},  // qaf
    Glyph{".....", "..##.", ".#..#", "..##.", "..#..", "..#..", "..#.."},  // meem
};

constexpr int kScale = 4;  // texture pixels per font pixel

std::shared_ptr<Sprite> GlyphSprite(const Glyph& g, const std::string& name) {
    auto tex = std::make_shared<Texture>(5 * kScale, 7 * kScale, Color32{0, 0, 0, 0});
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col) {
            if (g[static_cast<size_t>(row)][col] != '#') continue;
            for (int dy = 0; dy < kScale; ++dy)
                for (int dx = 0; dx < kScale; ++dx)
                    // Texture rows run bottom-up; the font's top-down.
                    tex->SetPixel32(col * kScale + dx, (6 - row) * kScale + dy, {255, 255, 255, 255});
        }
    tex->name = name;
    auto sprite = Sprite::FromTexture(tex, name);
    // A character 4 cm wide, so eight fit side by side on a 52 cm plate.
    sprite->pixelsPerUnit = 5 * kScale / 0.04f;
    return sprite;
}

Color32 Hue(int step) {
    Color c = Color::HSVToRGB(std::fmod(step * 0.137f, 1.0f), 0.75f, 0.95f);
    return Color32::From(c);
}

}  // namespace

const PlateGlyphs& PlateGlyphSprites() {
    static const PlateGlyphs glyphs = [] {
        PlateGlyphs g;
        for (int d = 0; d < 10; ++d)
            g.numbers[d] = GlyphSprite(kDigits[d], "PelakNumber" + std::to_string(d));
        for (int l = 0; l < 14; ++l)
            g.letters[l] = GlyphSprite(kLetters[l], "PelakAlpha" + std::to_string(l));
        return g;
    }();
    return glyphs;
}

std::shared_ptr<Texture> StickerTexture(int n) {
    constexpr int size = 32;
    auto tex = std::make_shared<Texture>(size, size, Color32{0, 0, 0, 0});
    tex->name = "Sticker" + std::to_string(n);
    // Sticker 0 is the empty area every car starts with.
    if (n == 0) return tex;
    const Color32 ink = Hue(n), stripe = Hue(n + 40);
    const int shape = n % 4, stripes = (n / 4) % 5;
    // Sticker 0 is no sticker: it stays clear.
    for (int y = 0; y < size && n != 0; ++y)
        for (int x = 0; x < size; ++x) {
            float dx = x + 0.5f - size / 2.0f, dy = y + 0.5f - size / 2.0f;
            bool inside = shape == 0   ? dx * dx + dy * dy <= 15.0f * 15.0f               // disc
                          : shape == 1 ? std::abs(dx) + std::abs(dy) <= 15.0f             // diamond
                          : shape == 2 ? std::abs(dx) <= 14.0f && std::abs(dy) <= 10.0f   // badge
                                       : dy >= -12.0f && std::abs(dx) * 2 <= 12.0f - dy;  // triangle
            if (!inside) continue;
            bool onStripe = stripes > 0 && (y * (stripes + 1) / size) % 2 == 1;
            tex->SetPixel32(x, y, onStripe ? stripe : ink);
        }
    tex->name = "Sticker" + std::to_string(n);
    return tex;
}

void RegisterPlateAndStickerArt() {
    for (int n = 0; n < kStickerCount; ++n)
        Resources::Register("Stickers/" + std::to_string(n), StickerTexture(n));
}

}  // namespace kavrel
