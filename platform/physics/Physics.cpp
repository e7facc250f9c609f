#include "platform/physics/Physics.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.hpp"
#include "platform/physics/PhysicsBackend.hpp"

namespace kavrel {

namespace {

Bounds WorldBox(const Transform& t, Vector3 center, Vector3 size) {
    Vector3 h = size * 0.5f;
    Bounds out{t.TransformPoint(center - h), {}};
    for (int i = 1; i < 8; ++i) {
        Vector3 c{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
        out.Encapsulate(t.TransformPoint(center + c));
    }
    return out;
}

float MaxScale(const Transform& t) {
    Vector3 s = t.lossyScale();
    return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}

}  // namespace

void Rigidbody::AddForce(Vector3 f, ForceMode mode) {
    if (isKinematic) return;
    float m = std::max(mass(), 1e-6f);
    switch (mode) {
        case ForceMode::Force:
            pendingAcceleration += f / m;
            break;
        case ForceMode::Acceleration:
            pendingAcceleration += f;
            break;
        case ForceMode::Impulse:
            velocity += f / m;
            break;
        case ForceMode::VelocityChange:
            velocity += f;
            break;
    }
    WakeUp();
}

void Rigidbody::AddTorque(Vector3 t, ForceMode mode) {
    if (isKinematic) return;
    float m = std::max(mass(), 1e-6f);
    switch (mode) {
        case ForceMode::Force:
            pendingAngularAcceleration += t / m;
            break;
        case ForceMode::Acceleration:
            pendingAngularAcceleration += t;
            break;
        case ForceMode::Impulse:
            angularVelocity += t / m;
            break;
        case ForceMode::VelocityChange:
            angularVelocity += t;
            break;
    }
    WakeUp();
}

void Rigidbody::MovePosition(Vector3 world) {
    transform().setPosition(world);
}
void Rigidbody::MoveRotation(Quaternion world) {
    transform().setRotation(world);
}
Vector3 Rigidbody::worldCenterOfMass() const {
    return transform().TransformPoint(centerOfMass);
}

Rigidbody* Collider::attachedRigidbody() const {
    return object().getInParent<Rigidbody>();
}
Bounds Collider::bounds() const {
    return {transform().position(), {}};
}

Bounds BoxCollider::bounds() const {
    return WorldBox(transform(), center, size);
}

Bounds SphereCollider::bounds() const {
    float r = radius * MaxScale(transform());
    return {transform().TransformPoint(center), Vector3::one() * (2 * r)};
}

Bounds CapsuleCollider::bounds() const {
    Vector3 size = Vector3::one() * (2 * radius);
    float len = std::max(height(), 2 * radius);
    if (direction == 0)
        size.x = len;
    else if (direction == 2)
        size.z = len;
    else
        size.y = len;
    return WorldBox(transform(), center, size);
}

Bounds MeshCollider::bounds() const {
    if (!sharedMesh()) return Collider::bounds();
    return WorldBox(transform(), sharedMesh()->bounds.center, sharedMesh()->bounds.size);
}

void WheelCollider::GetWorldPose(Vector3& pos, Quaternion& rot) const {
    pos = GetWorldPosition();
    rot = transform().rotation() * Quaternion::AngleAxis(steerAngle, Vector3::up()) *
          Quaternion::AngleAxis(rotationAngle, Vector3::right());
}

Vector3 WheelCollider::GetWorldPosition() const {
    const Transform& t = transform();
    // Hanging wheels drop to the end of their travel; grounded ones sit at their compression.
    float travel = suspensionDistance * (isGrounded ? 1 - Clamp01(compression) : 1);
    return t.TransformPoint(center) - t.up() * travel;
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    if (!isGrounded) return false;
    hit = groundHit;
    return true;
}

Bounds WheelCollider::bounds() const {
    Vector3 pos;
    Quaternion rot;
    GetWorldPose(pos, rot);
    return {pos, Vector3::one() * (2 * radius * MaxScale(transform()))};
}

// ---------------------------------------------------------------- queries

namespace {

bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, int layerMask) {
    hit = {};
    float len = direction.magnitude();
    if (!Engine::Exists() || !Finite(origin) || !Finite(direction) || len < 1e-6f ||
        std::isnan(maxDistance) || maxDistance < 0)
        return false;
    return Engine::Get().physicsBackend().Raycast(origin, direction / len, maxDistance, layerMask, hit);
}

bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask);
}

void Physics::Raycasts(std::span<const Vector3> origins, Vector3 direction, std::span<RaycastHit> hits,
                       std::span<bool> found, float maxDistance, int layerMask) {
    size_t n = std::min({origins.size(), hits.size(), found.size()});
    for (size_t i = 0; i < n; ++i) {
        hits[i] = {};
        found[i] = false;
    }
    float len = direction.magnitude();
    if (!Engine::Exists() || !Finite(direction) || len < 1e-6f || std::isnan(maxDistance) || maxDistance < 0)
        return;
    for (size_t i = 0; i < n; ++i)
        if (!Finite(origins[i])) return;
    Engine::Get().physicsBackend().Raycasts(origins.data(), n, direction / len, maxDistance, layerMask,
                                            hits.data(), found.data());
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 center, float radius, int layerMask) {
    std::vector<Collider*> out;
    if (Engine::Exists() && Finite(center) && std::isfinite(radius) && radius >= 0)
        Engine::Get().physicsBackend().OverlapSphere(center, radius, layerMask, out);
    return out;
}

std::vector<Collider*> Physics::OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation,
                                           int layerMask) {
    std::vector<Collider*> out;
    if (Engine::Exists() && Finite(center) && Finite(halfExtents) && halfExtents.x >= 0 &&
        halfExtents.y >= 0 && halfExtents.z >= 0)
        Engine::Get().physicsBackend().OverlapBox(center, halfExtents, orientation, layerMask, out);
    return out;
}

}  // namespace kavrel
