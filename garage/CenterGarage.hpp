#pragma once
// The garage's orbit centre "Center": glides towards CenterPos after each frame's updates.
// Screens move it by setting CenterPos (the car centre, the hood camera, back to the start).
#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class CenterGarage : public Component {
  public:
    Vector3 CenterPos;      // where to glide; the start position until a screen sets it
    Vector3 startPosition;  // where the centre stood when the garage opened

    void Awake() override;
    void LateUpdate() override;
};

}  // namespace kavrel
