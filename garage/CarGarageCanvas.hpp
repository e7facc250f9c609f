#pragma once
// A garage car's floating hot-spot canvas: turns about the vertical to face the orbit camera.
#include "platform/core/Object.hpp"

namespace kavrel {

class CarGarageCanvas : public Component {
  public:
    Ref<GameObject> cameraObject;  // the garage orbit camera when empty

    void Update() override;
    // Shown: faces the camera at once, so a tap in the same frame meets it face on.
    void OnEnable() override;
};

}  // namespace kavrel
