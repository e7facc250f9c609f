#pragma once
// The physics backend of a headless run: it serves nothing, so the frame pays nothing for it.
#include "platform/physics/PhysicsBackend.hpp"

namespace kavrel::detail {

class NullPhysicsBackend final : public PhysicsBackend {
  public:
    void Step(float, const Registries&, std::vector<Contact>&) override {}
    bool Raycast(Vector3, Vector3, float, int, RaycastHit&) override { return false; }
    void OverlapSphere(Vector3, float, int, std::vector<Collider*>&) override {}
    void OverlapBox(Vector3, Vector3, Quaternion, int, std::vector<Collider*>&) override {}
};

}  // namespace kavrel::detail
