#include "multiplayer/LookCheck.hpp"

#include <algorithm>
#include <cmath>

#include "catalogue/Catalogue.hpp"
#include "playerdata/Encodings.hpp"

namespace kavrel {

namespace {

bool Index(int& v, int count) {
    if (v >= 0 && v < std::max(1, count)) return true;
    v = 0;
    return false;
}

bool Paint(Color& c) {
    for (float f : {c.r, c.g, c.b, c.a})
        if (!std::isfinite(f) || f < 0 || f > 1) {
            c = Color::white();
            return false;
        }
    return true;
}

// A list of `n` whole numbers in 0..count-1 joined by `separator`, exactly as the store writes it.
template <size_t N>
bool List(std::string& text, char separator, int count, std::string_view fallback) {
    if (text.empty()) return true;  // read as the default
    std::array<int, N> values{};
    ParseIntList(text, separator, values);
    bool ok = FormatIntList(values, separator, N) == text;
    for (int v : values) ok = ok && v >= 0 && v < std::max(1, count);
    if (!ok) text = std::string(fallback);
    return ok;
}

std::pair<float, float> HeightRange(int carId, const CatalogueData& catalogue, const LookRanges& ranges) {
    float lo = -0.4f, hi = -0.2f;
    if (carId >= 0 && static_cast<size_t>(carId) < catalogue.Cars.size()) {
        lo = catalogue.Cars[static_cast<size_t>(carId)].minHeight;
        hi = catalogue.Cars[static_cast<size_t>(carId)].maxHeight;
    }
    return {lo - ranges.heightMargin, hi + ranges.heightMargin};
}

// Eight characters: digits, and a capital letter third.
bool PlateShaped(const std::string& text) {
    if (text.size() != 8 || text[2] < 'A' || text[2] > 'Z') return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != 2 && (text[i] < '0' || text[i] > '9')) return false;
    return true;
}

}  // namespace

std::vector<std::string> MendLook(CarLook& look, const CatalogueData& catalogue, const LookRanges& ranges) {
    std::vector<std::string> mended;
    auto check = [&](bool ok, const char* name) {
        if (!ok) mended.emplace_back(name);
    };
    check(Index(look.Car_Id, static_cast<int>(catalogue.Cars.size())), "Car_Id");
    check(Index(look.RimSelected, static_cast<int>(catalogue.Rims.size())), "Rim_Id");
    check(Index(look.SpoilerSelected, static_cast<int>(catalogue.Spoilers.size())), "Spoiler_Id");
    check(Index(look.DecalSelected, static_cast<int>(catalogue.Decals.size())), "Poosteh_Id");

    auto [lo, hi] = HeightRange(look.Car_Id, catalogue, ranges);
    for (auto [h, name] : {std::pair{&look.FrontHeight, "Height_Front"}, {&look.RearHeight, "Height_Rear"}}) {
        // 0 is the model's own stance.
        if (*h == 0) continue;
        if (!std::isfinite(*h)) {
            *h = 0;
            check(false, name);
        } else if (*h < lo || *h > hi) {
            *h = std::clamp(*h, lo, hi);
            check(false, name);
        }
    }
    for (auto [c, name] : {std::pair{&look.FrontCamber, "Camber_Front"}, {&look.RearCamber, "Camber_Rear"}}) {
        if (!std::isfinite(*c)) {
            *c = 0;
            check(false, name);
        } else if (std::fabs(*c) > ranges.camberLimit) {
            *c = std::clamp(*c, -ranges.camberLimit, ranges.camberLimit);
            check(false, name);
        }
    }

    check(Paint(look.BodyColor), "BodyColor");
    check(Paint(look.Rim_Color), "Rim_Color");
    check(Paint(look.Spoiler_Color), "Spoiler_Color");
    check(Paint(look.PoostehColor), "PoostehColor");
    check(Paint(look.GlassColor), "GlassColor");
    check(Paint(look.InteriorColor), "InteriorColor");
    check(Paint(look.FrontLightColor), "F_LightColor");
    check(Paint(look.FlusherLightColor), "F_FlusherColor");

    // No plate at all is the plate panel's other stored form. A letter the plate has no picture
    // for keeps the slot's letter when drawn, so any capital passes.
    if (!look.IranianPelak.empty() && !PlateShaped(look.IranianPelak)) {
        look.IranianPelak.clear();
        check(false, "PelakText");
    }
    check(Index(look.CoverSteeringBought, ranges.steeringCovers), "steerCoverInt");
    check(Index(look.PoliceLightSelected, ranges.policeLights), "policeLightInt");
    check(List<kEmojiPositions>(look.Emojies, ',', ranges.emojiVariants, kDefaultEmojis), "emojiInt");
    check(List<kStickerAreas>(look.Stickers, ',', ranges.stickers, kDefaultStickers), "stickerDefault");
    check(List<kBodyKitGroups>(look.CustomData, ':', ranges.bodyKitVariants, kDefaultCustomData),
          "customData");
    return mended;
}

bool MendWheelHeights(int carId, std::array<float, 4>& heights, const CatalogueData& catalogue,
                      const LookRanges& ranges) {
    auto [lo, hi] = HeightRange(carId, catalogue, ranges);
    bool mended = false;
    for (float& h : heights) {
        float fixed = std::isfinite(h) ? std::clamp(h, lo, hi) : (lo + hi) / 2;
        mended = mended || fixed != h;
        h = fixed;
    }
    return mended;
}

}  // namespace kavrel
