#include "city/LaneRoute.hpp"

#include <limits>

#include "city/CityMap.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Scene.hpp"

namespace kavrel {

namespace {
constexpr int kRouteLanes = 24;
constexpr float kOncomingPenalty = 40;  // metres
}  // namespace

std::vector<Vector3> LaneRoute(const CarController& car, int turn) {
    const Vector3 at = car.transform().position();
    const Vector3 forward = car.transform().forward();
    TrafficLane* lane = nullptr;
    float best = std::numeric_limits<float>::max();
    for (TrafficLane* l : FindObjectsOfType<TrafficLane>(true)) {
        if (l->nodes.size() < 2 || l->distances.empty()) continue;
        const float along = l->NearestDistance(at);
        float d = Vector3::Distance(l->PointAt(along), at);
        // A lane running against the car's heading means turning round on the spot, which a
        // car beside the road often cannot do: it counts as much farther away.
        Vector3 ahead = l->PointAt(along + 1) - l->PointAt(along);
        // Compares headings on the ground plane, ignoring height. An oncoming lane 3 m away counts
        // as 43 m, so a lane going the car's way wins if it is nearer than that.
        if (ahead.x * forward.x + ahead.z * forward.z < 0) d += kOncomingPenalty;
        if (d < best) {
            best = d;
            lane = l;
        }
    }
    std::vector<Vector3> route;
    const size_t offset = turn < 0 ? 0 : static_cast<size_t>(turn);
    for (int i = 0; lane && i < kRouteLanes; ++i) {
        size_t from = 0;
        // Skips nodes already behind the car: with distances {0, 10, 20} and the nearest point at
        // 12, the route starts at node 2.
        if (i == 0)
            while (from + 1 < lane->distances.size() && lane->distances[from] < lane->NearestDistance(at))
                ++from;
        for (size_t n = from; n < lane->nodes.size(); ++n) route.push_back(lane->nodes[n]);
        // With three successors and turn 1, the first lane takes index 1, the next takes 2, then
        // 0. A lane without successors ends the route early.
        lane = lane->nextLanes.empty()
                   ? nullptr
                   : lane->nextLanes[(static_cast<size_t>(i) + offset) % lane->nextLanes.size()];
    }
    if (route.size() >= 2) return route;
    // Too few points to follow, so the car gets a square with 60 m sides that ends where it
    // stands.
    route.clear();
    Vector3 f = car.transform().forward(), s = car.transform().right();
    for (Vector3 p : {f * 60, f * 60 + s * 60, s * 60, Vector3{}}) route.push_back(at + p);
    return route;
}

}  // namespace kavrel
