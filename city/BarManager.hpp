#pragma once
// Cargo runs: a load picked up at a start marker goes in the player's own car to a destination
// more than 600 m away in a straight line. The reward shrinks every moment of the run down to
// a floor; two police cars chase the car, and a reward of 400 coins or more also pays 2
// diamonds. Won or lost, a new run is drawn.
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "city/MissionCommon.hpp"

namespace kavrel {

class Collider;
class Prefab;

class BarManager : public CityMission {
  public:
    std::vector<Ref<GameObject>> Locations;
    Ref<GameObject> StartLocation, EndLocation;
    std::shared_ptr<Prefab> StartBarTrigger, EndBarTrigger;
    Ref<GameObject> startTriggerSpawned, endTriggerSpawned;
    int StartCoinFrom = 2000;
    int MinimumCoin = 200;
    int CoinWin = 500;
    bool inLevel = false;
    Ref<GameObject> StartPanel, EndPanel, TimerWindow;
    std::vector<std::shared_ptr<Prefab>> CarPolice;  // the run's two police cars
    std::vector<Ref<GameObject>> polices;
    float defHeight = 0;
    Vector3 policeZone{16, 4, 16};  // size of the player's police zone, metres

    static constexpr float kMinDistance = 600;  // metres, straight line
    static constexpr int kBonusFrom = 400, kBonusDiamonds = 2;
    static constexpr float kTick = 0.2f;

    static inline Ref<BarManager> instance;

    void Awake() override { instance = *this; }
    void Start() override;
    void OnDestroy() override;
    void Seed(uint32_t seed) { rng_.seed(seed); }

    // False when no two places are far enough apart: the mission stays off.
    bool usable() const;
    void FindLocations();
    void ShowStartMenu();
    void HideStartMenu();
    void PlayerSetStart();
    void ShowEndMenu();
    void HideEndMenu();
    void WantedMenu();
    void LoseEndMenu();
    void HideLevel() override;
    void ShowLevel() override;
    void MyUpdate();
    // The result panel's line for a reward.
    static std::string ResultLine(int coins);

  private:
    void unload();
    void removeMarker(Ref<GameObject>& marker);
    GameObject* playerCar() const;
    std::mt19937 rng_{std::random_device{}()};
    bool loaded_ = false;  // the rear sits lower with the load
};

// A start or end marker of a cargo run; its role comes from its name.
class BarTrigger : public Component {
  public:
    Ref<BarManager> BM;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

}  // namespace kavrel
