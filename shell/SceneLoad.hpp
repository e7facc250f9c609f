#pragma once
// Shows its first child only in the multiplayer scenes; also the immediate scene change.
#include <string_view>

#include "platform/core/Object.hpp"

namespace kavrel {

class SceneLoad : public Component {
  public:
    void Update() override;
    // Change scene at once, without the loading screen (takes effect at the end of the frame).
    static void LoadScene(std::string_view sceneName);
};

}  // namespace kavrel
