#pragma once
// Sits in the entry scene and in every loading scene: passes on to the configured target.
#include <string>

#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"

namespace kavrel {

class ScenesLoader;

class SceneZero : public Component {
  public:
    Ref<ScenesLoader> S;
    std::string sceneName;  // the configured target

    void Start() override;

  private:
    Routine Begin();
};

}  // namespace kavrel
