#pragma once
// The audio backend of a headless run: it serves nothing, so the frame pays nothing for it.
#include "platform/audio/AudioBackend.hpp"

namespace kavrel::detail {

class NullAudioBackend final : public AudioBackend {
  public:
    void Mix(const Registries&, float) override {}
};

}  // namespace kavrel::detail
