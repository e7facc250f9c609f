#pragma once
// The single-player city: the map, then the city's controller object with the city game and its
// helpers, the chase camera and the city's screen.
#include <string>

namespace kavrel {

class GameObject;
class PlayerControls;
class Scene;

void RegisterCityScene();
// Adds the city game's controller object, camera and screen to a city map scene. A scene
// without a map gets a small square of ground with the city game's places (tests use it);
// `mapFailed` sends the player back to the garage once the scene starts.
void BuildCityGame(Scene& scene, bool mapFailed = false);
// The on-screen pedals, steering and buttons of the touch device, under a screen canvas; returns
// their parent "controlUi", which windows hide while they are open.
GameObject& BuildTouchControls(GameObject& canvas, PlayerControls& controls);

}  // namespace kavrel
