#pragma once
// Who drives a networked car in the shared city: the owner's copy runs the car controller on its
// own physics with the player's controls and the chase camera; a car no player owns (a computer
// driver's) is driven on the server's copy by the package's computer driver along the map's
// lanes; every other copy is kinematic and follows the streamed, interpolated transforms.
#include "kits/vehicle/CarControls.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class NetworkCarDriver : public Component {
  public:
    // The side this copy is on, once known; re-checked each frame because ownership is only
    // settled after the spawn message has been applied.
    enum class Side { Unknown, Owner, Computer, Follower };
    Side side() const { return side_; }

    int computerTurn = 0;  // the server's copy of a computer driver's car: which way it turns

    void Update() override;
    void OnDestroy() override;

  private:
    void apply(Side side);
    Side side_ = Side::Unknown;
};

// The driver of a follower's copy.
class NetFollower : public CarDriver {
  public:
    void Drive(CarControls& out, float dt) override;
};

}  // namespace kavrel
