#pragma once
// The single-player city: the map, then the city's controller object with the city game and its
// helpers, the chase camera and the city's screen.
#include <string>

namespace kavrel {

class Scene;

void RegisterCityScene();
// Adds the city game's controller object, camera and screen to a city map scene.
void BuildCityGame(Scene& scene);
// Stand-in city car models for catalogue entries that have none: the garage model made
// drivable, so the city game runs before the city's own models exist.
void RegisterStandInCityCars();

}  // namespace kavrel
