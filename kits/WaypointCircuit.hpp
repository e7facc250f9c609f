#pragma once
// The racing kit's circuit: a closed path through nodes, smoothed between them, with its total
// `Length` and a route point (a position and a unit direction) for any distance along it.
// Distances wrap around, so a lap later, or before the start, is the same place.
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

struct RoutePoint {
    Vector3 position;
    Vector3 direction;  // unit, along the driving order
};

class WaypointCircuit : public Component {
  public:
    bool smoothRoute = true;  // a curve through the nodes instead of straight legs
    float Length = 0;         // metres round the circuit

    // Takes the nodes in driving order (the last joins the first). Nodes closer than a
    // centimetre to the one before are dropped, as they give the curve no direction.
    void SetNodes(std::vector<Vector3> nodes);
    // The nodes from the positions of `container`'s transforms below it, depth first.
    void SetNodesFrom(const GameObject& container);
    const std::vector<Vector3>& nodes() const { return nodes_; }
    // The distance of node i from node 0 along the circuit.
    float NodeDistance(int i) const;

    RoutePoint GetRoutePoint(float dist) const;
    Vector3 GetRoutePosition(float dist) const;
    // The distance along the circuit of the point of it nearest to `p` (on the straight legs).
    float NearestDistance(Vector3 p) const;

  private:
    Vector3 SegmentPoint(int i, float t) const;
    std::vector<Vector3> nodes_;
    std::vector<float> distances_;  // distances_[i]: node i from node 0; back() is Length
};

}  // namespace kavrel
