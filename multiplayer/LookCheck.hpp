#pragma once
// What a host accepts of the car record a client sends: every value inside the catalogue's and
// the car models' ranges. A value outside them is put back inside (an unknown part becomes the
// stock one, a height the nearest the car can take, a broken list its default), so a bad or
// hostile record can neither break a dresser nor fling a car, and the player still drives.
#include <array>
#include <string>
#include <vector>

#include "playerdata/CarLook.hpp"

namespace kavrel {

struct CatalogueData;

struct LookRanges {
    int stickers = 1;  // ids 0 .. stickers-1, and so on: the models' part counts
    int emojiVariants = 1;
    int steeringCovers = 1;
    int policeLights = 1;
    int bodyKitVariants = 1;
    float camberLimit = 15;     // degrees either way, as the stance panel allows
    float heightMargin = 0.1f;  // metres beyond the car's ride-height range (its stance sliders)
};

// Mends `look` in place; the names of the variables that were mended (none when it was fine).
std::vector<std::string> MendLook(CarLook& look, const CatalogueData& catalogue, const LookRanges& ranges);
// The air suspension's four wheel heights of car `carId`, each inside the car's ride-height
// range as MendLook takes it; true when one was mended.
bool MendWheelHeights(int carId, std::array<float, 4>& heights, const CatalogueData& catalogue,
                      const LookRanges& ranges);

}  // namespace kavrel
