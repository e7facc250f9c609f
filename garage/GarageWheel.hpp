#pragma once
// A wheel the player can tap in the garage: the tap plays its animation (animator bool "F").
#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class GarageWheel : public Component {
  public:
    Ref<Animator> animator;  // its own when not bound

    void Press();
};

}  // namespace kavrel
