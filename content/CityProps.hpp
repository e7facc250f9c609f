#pragma once
// The shared art the city maps refer to by path: meshes ("CityMeshes/..."), materials
// ("CityMaterials/...") and prop prefabs ("CityProps/..."). A map names them instead of
// carrying meshes, so every city, the downloadable one too, builds from the same kit.
namespace kavrel {

void RegisterCityProps();

namespace cityprops {
inline constexpr float kGroundTile = 400;  // "CityMeshes/GroundTile" is this many metres square
inline constexpr const char* kProps[] = {"CityProps/FuelPump", "CityProps/Billboard", "CityProps/SpeedCamera",
                                         "CityProps/Lamppost", "CityProps/Tree"};
}  // namespace cityprops

}  // namespace kavrel
