#pragma once
// Marks an object as one the network layer keeps in step between players; the network backend
// finds every enabled one in its registry.
#include <cstdint>

#include "platform/Object.hpp"

namespace kavrel {

class NetworkIdentity : public Component {
  public:
    uint64_t netId = 0;        // the same on every player's copy; 0 until the session assigns it
    bool isLocalOwner = true;  // this player's copy drives it

  private:
    RegistryKind registryKind() const override { return RegistryKind::NetworkIdentity; }
};

}  // namespace kavrel
