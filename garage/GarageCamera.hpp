#pragma once
// A plain follow camera: eases its position and rotation towards a target's on game time.
#include "platform/core/Object.hpp"

namespace kavrel {

class GarageCamera : public Component {
  public:
    Ref<GameObject> target;

    void Update() override;
};

}  // namespace kavrel
