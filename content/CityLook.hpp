#pragma once
// The city's street-level look, added to whichever map is loaded from what the map already
// says: its drawn roads get lane markings, kerbs, pavements, junction markings, traffic lights
// and trees; its buildings facades with windows and roofs; its fuel stations a sign and lit
// canopies; its water a surface that mirrors the sky. Only drawn parts are added: nothing here
// changes where cars can drive.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.hpp"

namespace kavrel {

class Scene;
class WeatherManager;

namespace citylook {

// A straight drawn road: its centre, which axis it runs along, its length and width.
struct RoadStrip {
    Vector3 centre;
    bool alongX = true;
    float length = 0, width = 0;
    float from() const { return (alongX ? centre.x : centre.z) - length * 0.5f; }
    float to() const { return (alongX ? centre.x : centre.z) + length * 0.5f; }
};

// Where two drawn roads cross: the crossing's centre and half its size along x and z.
struct Crossing {
    Vector3 centre;
    float halfX = 0, halfZ = 0;
    int arms = 0;  // roads leaving it, 2 to 4
};

std::vector<RoadStrip> FindRoads(const Scene& scene);
std::vector<Crossing> FindCrossings(const std::vector<RoadStrip>& roads);
// Stretches of `road` clear of every crossing, as [from, to] along its axis.
std::vector<std::pair<float, float>> ClearStretches(const RoadStrip& road,
                                                    const std::vector<Crossing>& crossings);

}  // namespace citylook

// Dresses the loaded map; the weather gets the materials that light up after dark.
void DressCity(Scene& scene, WeatherManager& weather);

}  // namespace kavrel
