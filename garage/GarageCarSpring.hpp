#pragma once
// On each wheel collider of a garage car model: keeps the visual wheel where the suspension
// puts it, turned by the steering, and leans the collider by the wheel's camber.
#include "platform/core/Object.hpp"

namespace kavrel {

class WheelCollider;

class GarageCarSpring : public Component {
  public:
    Ref<GameObject> wheel;  // the visual wheel
    float camber = 0;       // set by the tuning screen

    void Update() override;

  private:
    Ref<WheelCollider> collider_;
};

}  // namespace kavrel
