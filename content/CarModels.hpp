#pragma once
// Every car's garage model ("GarageCars/<garageCarName>"), the wrap textures
// ("Poosteh/Poosteh<n>") and the car-list logos ("CarsLogo/<i>"), built from the catalogue
// data. Nothing is registered when the catalogue failed to load (the error is logged there).
#include <string>

namespace kavrel {

struct CarModelData;
struct CatalogueData;
class GameObject;

void RegisterCarModels();

// The garage model of catalogue entry `index`, built under `root` (the prefab recipe).
void BuildGarageCarModel(GameObject& root, const CatalogueData& catalogue, int index);

// Child names of the car's root object and of the model, for the scenes and the tests.
namespace carmodel {
inline constexpr const char* kChassis = "Chassis";
inline constexpr const char* kModel = "Model";
inline constexpr const char* kWheelModels = "WheelModels";
inline constexpr const char* kWheelColliders = "WheelColliders";
inline constexpr const char* kWheelNames[4] = {"FrontLeft", "FrontRight", "RearLeft", "RearRight"};
}  // namespace carmodel

}  // namespace kavrel
