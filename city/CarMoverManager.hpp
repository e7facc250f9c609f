#pragma once
// Car deliveries: a customer's car waits by a start marker; the player takes it over and drives
// it to a destination marker. Every second over the offer's speed limit and every collision
// costs 50 coins of the reward; what is left is paid at the destination. Then a new offer.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "city/MissionCommon.hpp"

namespace kavrel {

class CarController;
class Collider;
class Text;

class CarMoverManager : public CityMission {
  public:
    std::vector<Ref<GameObject>> shopCarSpawnPoint;  // child 1 car, child 2 start, child 3 end
    int carSpawnPosition = 0, carSpawnPositionReach = 0;
    Ref<CarController> carShopSpawned;
    Ref<GameObject> triggerStartLevel, triggerEndLevel;
    int rewardCoins = 600;
    int maxSpeedLimited = 60;  // km/h
    bool inLevel = false;
    Ref<GameObject> startPanel, endPanel, failPanel, errorSpeedLimit;
    Ref<Text> rewardText;  // inside the panel shown while driving

    static constexpr int kPenalty = 50;
    static constexpr float kOfferDelay = 2, kFirstCheck = 20, kFailDelay = 3;
    static constexpr float kNextAfterFinish = 10, kNextAfterFail = 30;
    static constexpr int kCustomerCars = 8;

    static inline Ref<CarMoverManager> instance;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // False when the map's places cannot carry a delivery; the mission then never offers.
    bool usable() const;
    void Seed(uint32_t seed) { rng_.seed(seed); }

    void CreateLvl();
    void StartLevel();
    void FinishLevel();
    void FailLevel();
    void CheckSpeed();
    void StartLevelStatus();
    void EndLevelStatus();
    void HideLevel() override;
    void ShowLevel() override;
    // A collision of the car being delivered.
    void Collided();
    // The reward after one penalty: never below 0.
    static int Penalised(int reward) { return reward <= kPenalty ? 0 : reward - kPenalty; }

  private:
    void endDelivery(bool finished);
    int collisions_ = 0;  // the "car collided" listener
    void clearOffer();
    int draw(int lo, int hi);  // uniform in lo..hi inclusive
    std::mt19937 rng_{std::random_device{}()};
    bool checking_ = false;  // the speed check has begun (from 20 s after the start)
};

// A start or destination marker of a delivery; its role comes from its name.
class CarShopTrigger : public Component {
  public:
    Ref<CarMoverManager> cm;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

}  // namespace kavrel
