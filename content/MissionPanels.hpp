#pragma once
// The city's missions on a city scene: their controllers on the city's controller object, their
// components on the map's mission places, and their panels on the city's screen.
namespace kavrel {

class GameObject;
class Scene;

// Fits every mission to the map's places. A mission whose places are missing or broken is left
// off with one log line naming it; the others and the city play on.
void BuildCityMissions(Scene& scene, GameObject& controller, GameObject& canvas);
// Only the map's places (tests that add places after the scene is built call it again; a place
// already fitted is left as it is).
void FitMissionPlaces(Scene& scene);

}  // namespace kavrel
