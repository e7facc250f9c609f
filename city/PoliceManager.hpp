#pragma once
// The city's small mechanics around the law and the shore: speed cameras that pay for passing
// fast, and the water that puts a fallen car back on the shore road.
#include <limits>
#include <string>
#include <vector>

#include "platform/Object.hpp"

namespace kavrel {

class Collider;
class MoeiManager;
class SingleManager;

// A camera across the road: every pass of the player's car shows its speed on the trap banner,
// and one at `kPayingSpeed` or more pays half of it.
class SpeedCamera : public Component {
  public:
    Ref<SingleManager> SM;  // unset: the city game's instance (its TrapAnimator is the banner)
    Ref<MoeiManager> M;     // unset: the drift popup's instance

    static constexpr int kPayingSpeed = 100;  // km/h
    static constexpr float kBannerTime = 3;   // seconds

    void OnTriggerExit(Collider& other) override;
    // One pass at `kmh`: the coins paid.
    int Measure(float kmh);
    void DisableTrap();
    // The banner's line for a measured speed.
    static std::string SpeedLabel(int kmh);
};

// Water: a player or police car that falls in goes to the nearest recovery point, the earlier
// one of two equally near.
class WaterTrigger : public Component {
  public:
    std::vector<Ref<GameObject>> SpawnPoints;
    static constexpr float kFar = 2147483648.0f;
    float bestDistance = kFar;
    int bestDistanceId = 0;

    void OnTriggerEnter(Collider& other) override;
    // Index of the recovery point nearest `p`, or -1 without any.
    int Nearest(Vector3 p);
    // Puts the car whose root is `car` on recovery point `id`, at rest.
    void Recover(GameObject& car, int id);
};

}  // namespace kavrel
