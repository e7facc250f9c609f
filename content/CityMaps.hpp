#pragma once
// The city maps: "map0" read from data/maps/map0.json (data/maps/README.md describes the
// layout), and the reading of any city map file into a scene.
#include <string>

namespace kavrel {

class Scene;
class SceneFile;

void RegisterCityMaps();

// <data folder>/maps/<name>.json
std::string CityMapPath(const std::string& name);

// Adds a city map to the scene. A file that does not read adds nothing: each fault is logged
// as one line naming the file and the entry, CityMapSetup::LastError() holds the first, and
// the result is false. A file that reads is checked further when it goes live (CityMapSetup).
bool LoadCityMap(Scene& scene, const SceneFile& file);
bool LoadCityMap(Scene& scene, const std::string& path);

}  // namespace kavrel
