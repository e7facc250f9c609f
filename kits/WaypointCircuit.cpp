#include "kits/WaypointCircuit.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace kavrel {

void WaypointCircuit::SetNodes(std::vector<Vector3> nodes) {
    nodes_.clear();
    for (const Vector3& n : nodes)
        if (nodes_.empty() || Vector3::Distance(nodes_.back(), n) > 0.01f) nodes_.push_back(n);
    while (nodes_.size() > 1 && Vector3::Distance(nodes_.back(), nodes_.front()) <= 0.01f) nodes_.pop_back();
    distances_.assign(nodes_.size() + 1, 0);
    const size_t n = nodes_.size();
    for (size_t i = 0; i < n; ++i)
        distances_[i + 1] = distances_[i] + Vector3::Distance(nodes_[i], nodes_[(i + 1) % n]);
    Length = n > 1 ? distances_.back() : 0;
}

void WaypointCircuit::SetNodesFrom(const GameObject& container) {
    std::vector<Vector3> points;
    std::function<void(const GameObject&)> walk = [&](const GameObject& o) {
        for (size_t i = 0; i < o.childCount(); ++i) {
            points.push_back(o.child(i).transform().position());
            walk(o.child(i));
        }
    };
    walk(container);
    SetNodes(std::move(points));
}

float WaypointCircuit::NodeDistance(int i) const {
    if (nodes_.empty()) return 0;
    int n = static_cast<int>(nodes_.size());
    return distances_[static_cast<size_t>(((i % n) + n) % n)];
}

Vector3 WaypointCircuit::SegmentPoint(int i, float t) const {
    const int n = static_cast<int>(nodes_.size());
    auto at = [&](int k) { return nodes_[static_cast<size_t>(((k % n) + n) % n)]; };
    Vector3 p1 = at(i), p2 = at(i + 1);
    if (!smoothRoute || n < 3) return p1 + (p2 - p1) * t;
    // Catmull-Rom through the neighbours: it passes every node, so checkpoints placed on the
    // nodes stay on the racing line.
    Vector3 p0 = at(i - 1), p3 = at(i + 2);
    float t2 = t * t, t3 = t2 * t;
    return (p1 * 2 + (p2 - p0) * t + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * t2 +
            (p1 * 3 - p0 - p2 * 3 + p3) * t3) *
           0.5f;
}

Vector3 WaypointCircuit::GetRoutePosition(float dist) const {
    if (nodes_.empty()) return Vector3::zero();
    if (nodes_.size() == 1 || Length <= 0) return nodes_[0];
    float d = std::fmod(dist, Length);
    if (d < 0) d += Length;
    auto it = std::upper_bound(distances_.begin(), distances_.end(), d);
    int i = std::clamp(static_cast<int>(it - distances_.begin()) - 1, 0, static_cast<int>(nodes_.size()) - 1);
    float leg = distances_[static_cast<size_t>(i) + 1] - distances_[static_cast<size_t>(i)];
    float t = leg > 0 ? (d - distances_[static_cast<size_t>(i)]) / leg : 0;
    return SegmentPoint(i, std::clamp(t, 0.0f, 1.0f));
}

RoutePoint WaypointCircuit::GetRoutePoint(float dist) const {
    Vector3 p = GetRoutePosition(dist);
    // The direction from a little behind to a little ahead: smooth across the nodes.
    Vector3 d = GetRoutePosition(dist + 0.5f) - GetRoutePosition(dist - 0.5f);
    float m = d.magnitude();
    return {p, m > 1e-5f ? d / m : Vector3::forward()};
}

float WaypointCircuit::NearestDistance(Vector3 p) const {
    const size_t n = nodes_.size();
    if (n < 2) return 0;
    float best = std::numeric_limits<float>::max(), bestD = 0;
    for (size_t i = 0; i < n; ++i) {
        Vector3 a = nodes_[i], b = nodes_[(i + 1) % n], ab = b - a;
        float len2 = Vector3::Dot(ab, ab);
        float t = len2 > 0 ? std::clamp(Vector3::Dot(p - a, ab) / len2, 0.0f, 1.0f) : 0;
        float dd = (a + ab * t - p).sqrMagnitude();
        if (dd < best) {
            best = dd;
            bestD = distances_[i] + t * std::sqrt(len2);
        }
    }
    return bestD;
}

}  // namespace kavrel
