#pragma once
// Marks an object as one the network layer keeps in step between players; the network backend
// finds every enabled one in its registry.
#include <cstdint>
#include <vector>

#include "platform/core/Object.hpp"

namespace kavrel {

class NetworkManager;
class NetworkBehaviour;

class NetworkIdentity : public Component {
  public:
    uint64_t netId = 0;        // the same on every player's copy; 0 until the session assigns it
    bool isLocalOwner = true;  // this player's copy drives it

    // Set by the session when it spawns the object.
    NetworkManager* manager = nullptr;
    int assetId = -1;          // index in the manager's spawnable list
    int ownerConnection = -1;  // on the server: the connection that owns it, -1 for none
    bool isServer = false;     // this copy is the server's
    bool isClient = false;     // this copy is seen by a client of this process
    // Room players outlive the room scene; set on the prefab before it is spawned.
    bool dontDestroyOnLoad = false;
    // The owner streams this object's position and rotation on the unreliable channel and the
    // other copies follow them smoothly.
    bool syncTransform = false;

    // In tree order, the same on every copy of the same prefab.
    std::vector<NetworkBehaviour*> behaviours;

  private:
    RegistryKind registryKind() const override { return RegistryKind::NetworkIdentity; }
};

}  // namespace kavrel
