#pragma once
// The city's small mechanics around the law and the shore: speed cameras that pay for passing
// fast, and the water that puts a fallen car back on the shore road.
#include <limits>
#include <string>
#include <vector>

#include "platform/core/Object.hpp"

namespace kavrel {

class BarManager;
class Collider;
class Image;
class MoeiManager;
class SingleManager;

// The chase of a cargo run: while a police car is inside the player's police zone the wanted
// meter fills; full, the player is caught and the run is lost. Every second away gives a
// second back.
class PoliceManager : public Component {
  public:
    std::vector<Ref<Image>> PoliceFillers;
    Ref<GameObject> WantedText;
    static constexpr float kFull = 5, kCaughtAt = 0.5f;  // seconds
    float timeToWanted = kFull;
    float timeFiller = 0;
    bool inZone = false;
    bool losed = false;
    bool inLevel = false;
    Ref<BarManager> bar;  // unset: the cargo run's instance

    static inline Ref<PoliceManager> instance;

    void Awake() override { instance = *this; }
    void OnDestroy() override;
    void Update() override;
    // One meter step of `dt` seconds.
    void Tick(float dt);
    void LosePolice();
    void DeactiveWantedText();

  private:
    void fill(float v);
};

// On a police car: at its first frame it joins the chase after the player's "PoliceTarget".
class policeComponen : public Component {
  public:
    Ref<GameObject> chaseTarget;  // empty: the car waits where it is
    void Start() override;
    // Hands the computer driver the target's place every frame.
    void Update() override;
    // The point on the player's car the police drive at, made when the model has none.
    static GameObject* PoliceTarget();
};

// The player's police zone (its collider tagged "PoliceEnter"): a police car inside stops
// chasing and fills the wanted meter.
class PoliceEntered : public Component {
  public:
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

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
