#include "garage/GarageCamera.hpp"

#include "platform/core/Time.hpp"

namespace kavrel {

void GarageCamera::Update() {
    if (!target) return;
    const float dt = Time::deltaTime();
    Transform& t = target->transform();
    // A 0.1 s frame covers a tenth of the distance left.
    transform().setPosition(Vector3::Lerp(transform().position(), t.position(), Clamp01(dt)));
    transform().setRotation(Quaternion::Slerp(transform().rotation(), t.rotation(), dt));
}

}  // namespace kavrel
