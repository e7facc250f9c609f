#include "garage/CenterGarage.hpp"

#include "platform/core/Time.hpp"

namespace kavrel {

void CenterGarage::Awake() {
    startPosition = transform().position();
    // Without this the first LateUpdate would pull the pivot away from its start.
    CenterPos = startPosition;
}

void CenterGarage::LateUpdate() {
    transform().setPosition(Vector3::Lerp(transform().position(), CenterPos, Clamp01(2 * Time::deltaTime())));
}

}  // namespace kavrel
