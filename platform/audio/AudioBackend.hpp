#pragma once
// The mixer's side of the engine: pumped once a frame after drawing, it plays what the
// registered sources say (clip, play state, volume, position) on real time.
#include "platform/Registries.hpp"

namespace kavrel {

class AudioBackend : public Backend {
  public:
    virtual void Mix(const Registries& world, float unscaledDeltaTime) = 0;
};

}  // namespace kavrel
