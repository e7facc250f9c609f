#pragma once
// A pop-up hint: opens when it starts and closes itself two seconds later.
#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class PointWindow : public Component {
  public:
    Ref<Animator> animator;  // its own when not bound

    void Start() override;
};

}  // namespace kavrel
