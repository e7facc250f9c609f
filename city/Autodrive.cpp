// The console's `autodrive on|off`: the player's car goes to the package's computer driver along
// a route of the map's lanes, so scripts can drive missions and races without holding the keys.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "city/CityMap.hpp"
#include "city/PlayerControls.hpp"
#include "platform/Automation.hpp"
#include "platform/Scene.hpp"
#include "platform/Vehicle.hpp"
#include "platform/vehicle/CarAI.hpp"

namespace kavrel {

namespace {

constexpr int kRouteLanes = 24;

// From the lane nearest the car, lane after lane; without lanes, a square around the car.
std::vector<Vector3> RouteFor(const CarController& car) {
    const Vector3 at = car.transform().position();
    TrafficLane* lane = nullptr;
    float best = std::numeric_limits<float>::max();
    for (TrafficLane* l : FindObjectsOfType<TrafficLane>(true)) {
        if (l->nodes.size() < 2 || l->distances.empty()) continue;
        float d = Vector3::Distance(l->PointAt(l->NearestDistance(at)), at);
        if (d < best) {
            best = d;
            lane = l;
        }
    }
    std::vector<Vector3> route;
    for (int i = 0; lane && i < kRouteLanes; ++i) {
        size_t from = 0;
        if (i == 0)
            while (from + 1 < lane->distances.size() && lane->distances[from] < lane->NearestDistance(at))
                ++from;
        for (size_t n = from; n < lane->nodes.size(); ++n) route.push_back(lane->nodes[n]);
        lane = lane->nextLanes.empty() ? nullptr
                                       : lane->nextLanes[static_cast<size_t>(i) % lane->nextLanes.size()];
    }
    if (route.size() >= 2) return route;
    route.clear();
    Vector3 f = car.transform().forward(), s = car.transform().right();
    for (Vector3 p : {f * 60, f * 60 + s * 60, s * 60, Vector3{}}) route.push_back(at + p);
    return route;
}

std::string Autodrive(Engine&, std::string_view rest) {
    if (rest != "on" && rest != "off") return "error: autodrive on|off";
    CarController* car = CarSceneManager::activePlayerVehicle();
    if (!car) return "error: no player car";
    auto* driver = car->object().get<CarAI>();
    if (rest == "on") {
        if (!driver) driver = &car->object().add<CarAI>();
        driver->car = car;
        driver->pathNodes = RouteFor(*car);
        driver->currentNode = 0;
        driver->loop = true;
        driver->setEnabled(true);
        car->externalController = true;
        return "ok on";
    }
    if (driver) driver->setEnabled(false);
    car->externalController = false;
    car->throttleInput = car->brakeInput = car->steerInput = 0;
    return "ok off";
}

}  // namespace

void RegisterAutodriveCommand() {
    Automation::AddCommand("autodrive", Autodrive);
}

}  // namespace kavrel
