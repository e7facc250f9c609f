#pragma once
// The city's race: the circuits read from the map, the opponent car lists and the difficulty
// tuning, and the race's screens (setup, countdown, in-race display, result).
namespace kavrel {

class GameObject;
class Scene;

// Puts the race manager on the city's controller object and its panels on `canvas`. Circuits
// the map lacks or spoils are left out, each with a warning line; the rest of the city plays.
void BuildRace(Scene& scene, GameObject& controller, GameObject& canvas, GameObject* traffic);

}  // namespace kavrel
