#pragma once
// The parking challenge: one level of the map at a time. Driving into its start point opens
// the bay; the car parked with front and rear inside for about five seconds completes it, pays
// a prize (coins, or by chance one diamond) and a new level is drawn.
#include <cstdint>
#include <random>
#include <vector>

#include "city/MissionCommon.hpp"

namespace kavrel {

class Collider;
class Image;
class Sprite;
class Text;

struct ParkElements {
    Ref<GameObject> Point;        // the start point
    Ref<GameObject> ParkTrigger;  // the bay
    std::vector<Ref<GameObject>> ActiveObjects;
    int reward_Star1 = 0, reward_Star2 = 0, reward_Star3 = 0;  // coins; the third is paid
};

class Challanges : public CityMission {
  public:
    std::vector<ParkElements> LevelElements;
    int Level = 0;
    std::vector<Ref<GameObject>> Spawned;  // start point, props, then the bay once open
    int DamageCount = 3;
    bool inLevel = false;
    bool diamondWin = false;
    Ref<GameObject> EndWindow, Star1, Star2, Star3, FailWindow, filParent;
    Ref<Text> reward_Coin;
    Ref<Image> coinDiamImage, fil1;
    std::shared_ptr<Sprite> coin, diamond;

    static constexpr int kDamageAllowed = 3;
    static inline Ref<Challanges> instance;

    void Awake() override;
    void Start() override { Startlevel(); }
    void OnDestroy() override;
    void Seed(uint32_t seed) { rng_.seed(seed); }

    void Startlevel();
    void ShowParkTrigger();
    // The bay's own completion: the result window and the drawn prize.
    void Completed(int levelId);
    void CompleteLevel();
    void FailLevel();
    void FailLevelContniue();
    void HideLevel() override;
    void ShowLevel() override;
    // A collision of the player's car while parking.
    void Collided();
    std::mt19937& rng() { return rng_; }

  private:
    void clearLevel();
    std::mt19937 rng_{std::random_device{}()};
    int collisions_ = 0;  // the "car collided" listener
};

// One end of a bay: set while a collider tagged `TagName` is inside.
class ParkingMiniTrigger : public Component {
  public:
    std::string TagName;
    bool inTrigger = false;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    // Whether a world point lies inside this end's box.
    bool Contains(Vector3 world) const;
};

// On a bay: fills the progress bar while both ends are inside, without a break.
class ParkingManager : public Component {
  public:
    int levelId = 0;
    Ref<ParkingMiniTrigger> Front, Rear;
    Ref<Challanges> Ch;
    static constexpr float kFillTime = 5, kDoneAt = 0.95f;

    void Update() override;
    void Tick(float dt);
    // Reads both ends from where the car's end markers are: one volume inside another is not a
    // contact the physics reports.
    void Sense();
};

// On a start point: the player's car driving in opens the bay.
class TriggerStartLevel : public Component {
  public:
    Ref<Challanges> Ch;
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace kavrel
