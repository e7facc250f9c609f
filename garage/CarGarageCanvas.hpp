#pragma once
// A garage car's floating hot-spot canvas: turns about the vertical to face the orbit camera.
#include "platform/core/Object.hpp"

namespace kavrel {

class CarGarageCanvas : public Component {
  public:
    Ref<GameObject> cameraObject;  // the garage orbit camera when empty

    void Update() override;
};

}  // namespace kavrel
