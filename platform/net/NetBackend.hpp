#pragma once
// The network session's side of the engine: what arrived is handed in at the start of the frame,
// before any callback runs; what the frame changed goes out after LateUpdate.
#include "platform/core/Registries.hpp"

namespace kavrel {

class NetBackend : public Backend {
  public:
    virtual void Receive(const Registries& world) = 0;
    virtual void Send(const Registries& world) = 0;
};

}  // namespace kavrel
