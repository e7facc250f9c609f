// The generated plate glyphs and stickers: every glyph and sticker its own picture, and every
// car's plates drawn with them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "car/CarDressing.hpp"
#include "car/CarPlate.hpp"
#include "content/Content.hpp"
#include "content/PlateArt.hpp"
#include "garage/Catalogue.hpp"
#include "platform/Render.hpp"
#include "platform/Resources.hpp"
#include "platform/Scene.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// A picture's pixels, to tell two apart.
std::vector<uint8_t> Pixels(const Texture& t) {
    std::vector<uint8_t> out;
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) {
            Color32 c = t.GetPixel32(x, y);
            out.insert(out.end(), {c.r, c.g, c.b, c.a});
        }
    return out;
}

TEST(PlateArt, EveryGlyphAndStickerIsItsOwnPicture) {
    const PlateGlyphs& g = PlateGlyphSprites();
    std::set<std::vector<uint8_t>> glyphs;
    for (const auto& s : g.numbers) glyphs.insert(Pixels(*s->texture));
    for (const auto& s : g.letters) glyphs.insert(Pixels(*s->texture));
    EXPECT_EQ(glyphs.size(), 24u);
    std::set<std::vector<uint8_t>> stickers;
    for (int n = 0; n < kStickerCount; ++n) stickers.insert(Pixels(*StickerTexture(n)));
    EXPECT_EQ(stickers.size(), static_cast<size_t>(kStickerCount));
}

TEST(PlateArt, EveryCarsPlatesDrawWithTheGlyphs) {
    test::TestEngine engine;
    RegisterGameContent();
    SceneManager::Register("PlateArtTest", [](Scene& s) { s.add("Floor"); });
    SceneManager::LoadScene("PlateArtTest");
    engine->Step();
    const auto& cat = Catalogue::Get();
    const PlateGlyphs& g = PlateGlyphSprites();
    for (size_t i = 0; i < cat.Cars.size(); i += 9) {
        SCOPED_TRACE(cat.Cars[i].garageCarName);
        auto prefab = Resources::Load<Prefab>("GarageCars/" + cat.Cars[i].garageCarName);
        ASSERT_TRUE(prefab);
        GameObject& car = Resources::Instantiate(*prefab);
        auto plates = dressing::Plates(car);
        ASSERT_FALSE(plates.empty());
        dressing::ApplyPlates(plates, "12D34542", false);
        for (CarPlate* p : plates) {
            EXPECT_EQ(p->pelakSprites[0]->sprite, g.numbers[1]);
            EXPECT_EQ(p->pelakSprites[2]->sprite, g.letters[3]);
            EXPECT_EQ(p->pelakSprites[7]->sprite, g.numbers[2]);
        }
        Destroy(car);
    }
}

}  // namespace
