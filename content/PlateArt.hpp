#pragma once
// The generated pictures of plates and stickers: the plate's digit and letter sprites (the
// letters in the plate table's order) and the sticker textures "Stickers/0" ... "Stickers/79".
#include <array>
#include <memory>

namespace kavrel {

class Sprite;
class Texture;

inline constexpr int kStickerCount = 80;

struct PlateGlyphs {
    std::array<std::shared_ptr<Sprite>, 10> numbers;
    std::array<std::shared_ptr<Sprite>, 14> letters;
};
const PlateGlyphs& PlateGlyphSprites();

std::shared_ptr<Texture> StickerTexture(int n);

// Registers the sticker textures as resources.
void RegisterPlateAndStickerArt();

}  // namespace kavrel
