#pragma once
// The simulation's side of the engine: stepped after each fixed-update pass, it reports which
// collider pairs touch; the engine turns those into enter, stay and exit callbacks. It also
// answers the scene queries of Physics.
#include <memory>
#include <vector>

#include "platform/core/Registries.hpp"
#include "platform/physics/Physics.hpp"

namespace kavrel {

// A pair of colliders touching after a step. `points` are seen from `a` (thisCollider = a);
// `relativeVelocity` is b's velocity relative to a's.
struct Contact {
    Collider* a = nullptr;
    Collider* b = nullptr;
    std::vector<ContactPoint> points;
    Vector3 relativeVelocity{};
    Vector3 impulse{};
};

class PhysicsBackend : public Backend {
  public:
    // Advances the world by dt and lists every touching pair, each once, in a stable order.
    virtual void Step(float dt, const Registries& world, std::vector<Contact>& touching) = 0;
    // The nearest hit along the ray within maxDistance (direction is unit length).
    virtual bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                         RaycastHit& hit) = 0;
    // Raycast from each of `count` origins along one direction; found[i] tells whether hits[i]
    // holds a hit. A backend may look up what the rays can meet once for all of them.
    virtual void Raycasts(const Vector3* origins, size_t count, Vector3 direction, float maxDistance,
                          int layerMask, RaycastHit* hits, bool* found) {
        for (size_t i = 0; i < count; ++i)
            found[i] = Raycast(origins[i], direction, maxDistance, layerMask, hits[i]);
    }
    virtual void OverlapSphere(Vector3 center, float radius, int layerMask, std::vector<Collider*>& out) = 0;
    virtual void OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, int layerMask,
                            std::vector<Collider*>& out) = 0;
    // Places interpolating bodies at `alpha` (0 .. 1) of the way from the previous step's pose
    // to the last one. The engine calls it with 1 before a frame's fixed steps, so game code
    // and the simulation see the true pose there, and with the left-over fraction after them.
    virtual void Interpolate(float alpha) {}
};

// The simulation on Bullet: Y up, triggers in their own group, wheel colliders as ray-cast
// wheels against the static world, fast bodies' moves swept so nothing at a car's top speed
// tunnels.
std::unique_ptr<PhysicsBackend> CreateBulletPhysicsBackend();

}  // namespace kavrel
