#pragma once
// Every car's garage model ("GarageCars/<garageCarName>"), the wrap textures
// ("Poosteh/Poosteh<n>") and the car-list logos ("CarsLogo/<i>"), built from the catalogue
// data. Nothing is registered when the catalogue failed to load (the error is logged there).
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.hpp"

namespace kavrel {

struct CarModelData;
struct CatalogueData;
class GameObject;
class Mesh;

void RegisterCarModels();

// The garage model of catalogue entry `index`, built under `root` (the prefab recipe).
void BuildGarageCarModel(GameObject& root, const CatalogueData& catalogue, int index);

// Where the car's head and tail lamps sit in its model's frame (the right-hand ones; the left
// mirror them), so the city's lamps light the lenses the body wears.
struct CarLampPlace {
    bool front = true;
    Vector3 centre;
    float width = 0, height = 0;
    std::shared_ptr<Mesh> right, left;  // the lens's shape on each side, centred on the origin
};
std::vector<CarLampPlace> CarLampPlaces(const CatalogueData& catalogue, int index);

// Child names of the car's root object and of the model, for the scenes and the tests.
namespace carmodel {
inline constexpr const char* kChassis = "Chassis";
inline constexpr const char* kModel = "Model";
inline constexpr const char* kWheelModels = "WheelModels";
inline constexpr const char* kWheelColliders = "WheelColliders";
inline constexpr const char* kWheelNames[4] = {"FrontLeft", "FrontRight", "RearLeft", "RearRight"};

// The part counts every model carries.
inline constexpr int kCoverCount = 6;      // cover 0 is the bare wheel
inline constexpr int kPoliceBarCount = 4;  // bar 0 is none
inline constexpr int kEmojiSlots = 6;
inline constexpr int kEmojiVariants = 8;  // variant 0 is the empty slot
inline constexpr int kBodyKitVariants = 4;
}  // namespace carmodel

}  // namespace kavrel
