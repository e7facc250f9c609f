#pragma once
// Who drives a networked car in the shared city: the owner's copy runs the car controller on its
// own physics with the player's controls and the chase camera; every other copy (the other
// clients and the server) is kinematic and follows the owner's streamed, interpolated transforms.
#include "platform/Object.hpp"

namespace kavrel {

class NetworkCarDriver : public Component {
  public:
    // The side this copy is on, once known; re-checked each frame because ownership is only
    // settled after the spawn message has been applied.
    enum class Side { Unknown, Owner, Follower };
    Side side() const { return side_; }

    void Update() override;
    void OnDestroy() override;

  private:
    void apply(bool owner);
    Side side_ = Side::Unknown;
};

}  // namespace kavrel
