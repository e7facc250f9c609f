#pragma once
#include "platform/core/Object.hpp"

namespace kavrel {

// Asks for a frame rate and turns vertical sync off.
class frameRateSetting : public Component {
  public:
    int Target = 60;
    void Start() override;
};

}  // namespace kavrel
