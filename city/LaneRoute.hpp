#pragma once
// A route for the package's computer driver along the map's lanes: from the lane nearest the
// car, lane after lane. The console's autodrive and the shared city's computer drivers use it.
#include <vector>

#include "platform/core/Math.hpp"

namespace kavrel {

class CarController;

// `turn` picks among a lane's following lanes (the k-th lane takes next lane k + turn), so
// cars starting side by side spread over the map. Without lanes, a square around the car.
std::vector<Vector3> LaneRoute(const CarController& car, int turn = 0);

}  // namespace kavrel
