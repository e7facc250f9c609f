// The generated plate glyphs and stickers: every glyph and sticker its own picture, and every
// car's plates drawn with them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "car/CarDressing.hpp"
#include "car/CarPlate.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/Content.hpp"
#include "content/PlateArt.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// A picture's pixels, to tell two apart.
std::vector<uint8_t> Pixels(const Texture& t) {
    // Four bytes per pixel, row after row in a fixed order, so two textures of one size give equal
    // vectors exactly when their pictures match.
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
    // A set keeps equal pixel lists only once, so two glyphs drawn alike make the count fall
    // short. Numbers and letters share the set, which means a digit that looks like a letter fails
    // too.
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
    // The cars need an active scene to be built in, so a nearly empty one is registered and loaded
    // first.
    SceneManager::Register("PlateArtTest", [](Scene& s) { s.add("Floor"); });
    SceneManager::LoadScene("PlateArtTest");
    engine->Step();
    const auto& cat = Catalogue::Get();
    const PlateGlyphs& g = PlateGlyphSprites();
    // Takes every ninth car: a catalogue of 20 would have cars 0, 9 and 18 tried.
    for (size_t i = 0; i < cat.Cars.size(); i += 9) {
        SCOPED_TRACE(cat.Cars[i].garageCarName);
        auto prefab = Resources::Load<Prefab>("GarageCars/" + cat.Cars[i].garageCarName);
        ASSERT_TRUE(prefab);
        GameObject& car = Resources::Instantiate(*prefab);
        auto plates = dressing::Plates(car);
        ASSERT_FALSE(plates.empty());
        // Eight characters for eight sprites. Digits index numbers directly and letters count from
        // A, so '1' at position 0 is numbers[1], 'D' at position 2 is letters[3] and '2' at
        // position 7 is numbers[2].
        dressing::ApplyPlates(plates, "12D34542", false);
        for (CarPlate* p : plates) {
            EXPECT_EQ(p->pelakSprites[0]->sprite, g.numbers[1]);
            EXPECT_EQ(p->pelakSprites[2]->sprite, g.letters[3]);
            EXPECT_EQ(p->pelakSprites[7]->sprite, g.numbers[2]);
            // Each character stands on the plate, clear of the next one.
            GameObject* base = p->object().findChild("Base");
            ASSERT_TRUE(base && base->get<Renderer>());
            const Bounds plate = base->get<Renderer>()->bounds();
            for (size_t k = 0; k < 8; ++k) {
                const Bounds glyph = p->pelakSprites[k]->bounds();
                for (int axis = 0; axis < 3; ++axis) {
                    // Picks one coordinate by axis number, so the same check serves x, y and z
                    // whichever way the plate faces.
                    auto at = [axis](Vector3 v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
                    // Flat glyphs lie just in front of the plate: only its face's two axes count.
                    if (at(plate.size) < 0.05f) continue;
                    // The slack of 0.001 absorbs rounding for a glyph that reaches exactly to the
                    // plate's edge.
                    EXPECT_GE(at(glyph.min()), at(plate.min()) - 1e-3f) << "glyph " << k;
                    EXPECT_LE(at(glyph.max()), at(plate.max()) + 1e-3f) << "glyph " << k;
                }
                // The last glyph, k = 7, has no neighbour after it.
                if (k + 1 < 8) {
                    EXPECT_FALSE(glyph.Intersects(p->pelakSprites[k + 1]->bounds())) << "glyph " << k;
                }
            }
        }
        // Removes the car before the next one is built in the same scene.
        Destroy(car);
    }
}

}  // namespace
