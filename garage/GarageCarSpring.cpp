#include "garage/GarageCarSpring.hpp"

#include "platform/physics/Physics.hpp"

namespace kavrel {

void GarageCarSpring::Update() {
    if (!collider_) collider_ = getComponent<WheelCollider>();
    if (!collider_) return;
    Transform& t = transform();
    if (wheel) {
        Transform& w = wheel->transform();
        w.setPosition(t.position() - t.up() * collider_->suspensionDistance);
        w.setRotation(t.rotation() * Quaternion::Euler({0, collider_->steerAngle, 0}));
    }
    // Wheels "2" and "4" face forward; the other two are modelled turned round.
    const std::string& n = object().name();
    float yaw = (n == "2" || n == "4") ? 0.0f : 180.0f;
    t.setLocalEulerAngles({0, yaw, camber});
}

}  // namespace kavrel
