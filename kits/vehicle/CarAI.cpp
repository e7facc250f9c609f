#include "kits/vehicle/CarAI.hpp"

#include <algorithm>
#include <cmath>

#include "platform/physics/Physics.hpp"

namespace kavrel {

namespace {
constexpr float kRad = 180.0f / 3.14159265f;

Vector3 Flat(Vector3 v) {
    return {v.x, 0, v.z};
}

bool Under(const GameObject& o, const GameObject& top) {
    for (const GameObject* x = &o; x; x = x->parent())
        if (x == &top) return true;
    return false;
}
}  // namespace

CarController* CarAI::drivenCar() const {
    if (CarController* set = car.get()) return set;
    if (!own_) own_ = Ref<CarController>(getComponent<CarController>());
    return own_.get();
}

float CarAI::ObstacleDistance(const CarController& c) const {
    const Transform& t = c.transform();
    Rigidbody* own = c.body();
    float reach = 4 + lookAhead * std::clamp(c.speed / std::max(maxSpeed, 1.0f), 0.0f, 1.0f);
    float best = Physics::kInfinity;
    // Three rays from the nose: straight on and a little to either side.
    const Vector3 origins[3] = {t.TransformPoint({-0.8f, 0.6f, 2.4f}), t.TransformPoint({0, 0.6f, 2.4f}),
                                t.TransformPoint({0.8f, 0.6f, 2.4f})};
    RaycastHit hits[3];
    bool found[3];
    Physics::Raycasts(origins, t.forward(), hits, found, reach, obstacleLayerMask);
    for (int i = 0; i < 3; ++i) {
        if (!found[i]) continue;
        const RaycastHit& hit = hits[i];
        if (!(hit.distance < best)) continue;  // changes nothing, whatever it hit
        if (hit.collider && hit.collider->isTrigger) continue;
        // The ground under a slope is not in the way. Asked before the hit's body, which walks
        // up the hit's objects.
        if (hit.normal.y > 0.7f) continue;
        // Its own body's parts hang under the body: the hit's body is looked up only for those.
        if (own && hit.collider && Under(hit.collider->object(), own->object()) && hit.rigidbody() == own)
            continue;
        best = std::min(best, hit.distance);
    }
    return best;
}

void CarAI::Drive(CarControls& controls, float) {
    CarController* c = drivenCar();
    if (!c) return;
    const Transform& t = c->transform();
    Vector3 pos = t.position();

    float wantSpeed = maxSpeed;
    if (mode == Mode::ChaseTarget) {
        if (!chaseTarget) {
            controls.throttle = 0;
            controls.brake = 1;
            return;
        }
        target_ = chaseTarget->position();
    } else {
        if (pathNodes.empty()) {
            controls.throttle = 0;
            controls.brake = 1;
            return;
        }
        int n = static_cast<int>(pathNodes.size());
        currentNode = std::clamp(currentNode, 0, n - 1);
        auto laneOf = [&](int i) {
            // Right of the path line: the lane of the segment arriving at the node.
            Vector3 a = pathNodes[(i - 1 + n) % n], b = pathNodes[i];
            if (i == 0 && !loop && n > 1) a = b - (pathNodes[1] - b);
            Vector3 dir = Flat(b - a).normalized();
            Vector3 right = Vector3::Cross(Vector3::up(), dir);
            return b + right * laneOffset;
        };
        if (Vector3::Distance(Flat(pos), Flat(laneOf(currentNode))) < nodeReachedDistance) {
            if (currentNode + 1 < n)
                ++currentNode;
            else if (loop)
                currentNode = 0;
        }
        bool last = !loop && currentNode == n - 1;
        target_ = laneOf(currentNode);
        if (last && Vector3::Distance(Flat(pos), Flat(target_)) < nodeReachedDistance) wantSpeed = 0;
        // Slow for the corner at the next node by how sharply the path turns there.
        int next = (currentNode + 1) % n;
        if (!last && (loop || next > currentNode)) {
            Vector3 in = Flat(pathNodes[currentNode] - pos).normalized();
            Vector3 out = Flat(pathNodes[next] - pathNodes[currentNode]).normalized();
            float turn = std::acos(std::clamp(Vector3::Dot(in, out), -1.0f, 1.0f)) * kRad;
            float near = Vector3::Distance(pos, pathNodes[currentNode]);
            if (near < 30)
                wantSpeed =
                    std::min(wantSpeed, maxSpeed - (maxSpeed - cornerSpeed) * std::min(turn / 90, 1.0f));
        }
    }

    Vector3 to = Flat(target_ - pos);
    Vector3 fwd = Flat(t.forward()).normalized();
    float angle = std::atan2(Vector3::Dot(to, Flat(t.right())), Vector3::Dot(to, fwd)) * kRad;
    controls.steer = std::clamp(angle / std::max(c->steerAngle, 1.0f), -1.0f, 1.0f);
    if (std::fabs(angle) > 45) wantSpeed = std::min(wantSpeed, cornerSpeed);

    float ahead = ObstacleDistance(*c);
    obstacleAhead = std::isfinite(ahead);
    if (obstacleAhead) wantSpeed = std::min(wantSpeed, std::max(0.0f, (ahead - 7) * 3));

    float err = wantSpeed - c->speed;
    controls.handbrake = 0;
    if (err > 0) {
        controls.throttle = std::clamp(err / 10, 0.0f, 1.0f);
        controls.brake = 0;
    } else {
        controls.throttle = 0;
        controls.brake = std::clamp(-err / 15, 0.0f, 1.0f);
        if (wantSpeed < 3) controls.brake = 1;
        // Stopped and waiting: the handbrake holds it, so the gearbox does not take reverse.
        if (wantSpeed < 3 && c->speed < 2) {
            controls.brake = 0;
            controls.handbrake = 1;
        }
    }
}

}  // namespace kavrel
