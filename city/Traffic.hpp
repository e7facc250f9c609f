#pragma once
// City traffic: cars that drive the map's lanes around the player. The traffic root
// ("CarsTraffic") holds the cars as its children, so switching the root off hides and stops
// all of them at once. Cars appear on lanes between minSpawnDistance and spawnRadius from the
// player, where the player does not see them pop in, and are taken back into the pool once
// they are farther than despawnRadius, to appear again elsewhere.
//
// Each car follows its lane, keeps a gap to what drives ahead of it in the lane (another
// traffic car or the player) and turns at junctions onto one of the lane's successors. Two
// ways to drive: with `useComputerDriver` each car is a simulated car that the car
// controller's computer driver (CarAI) steers along a route of the next few lanes; without it
// the cars are moved kinematically along the lanes, which costs no physics at all.
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class CarAI;
class TrafficLane;
class Prefab;

// One traffic car's state, kept densely by the manager.
struct TrafficCar {
    Ref<GameObject> car;
    TrafficLane* lane = nullptr;
    float distance = 0;    // metres along the lane
    float speed = 0;       // m/s
    float paceFactor = 1;  // of the lane's speed limit, so the cars do not move as one block
    bool active = false;
    Vector3 routePoint{};  // where the driver aims, a few metres ahead
    float targetSpeed = 0;
    // With the computer driver: the lanes ahead, the first the one it is on.
    Ref<CarAI> driver;
    std::vector<TrafficLane*> route;
};

class TrafficManager : public Component {
  public:
    std::string modelFolder = "OfflineCars/";
    int maxCars = 20;
    float spawnRadius = 300;
    float minSpawnDistance = 120;
    float despawnRadius = 380;
    Ref<GameObject> lanesRoot;
    bool useComputerDriver = false;

    // The car the traffic gathers around; the city game sets it when it spawns the player.
    // Unset, the traffic finds the car the player drives by itself.
    Ref<GameObject> player;
    void SetPlayer(GameObject* p) { player = p; }

    // Test and tool hooks: a fixed draw, and the models to use (default: every prefab under
    // modelFolder).
    void Seed(uint32_t seed) { rng_.seed(seed); }
    std::vector<std::string> models;

    const std::vector<TrafficCar>& cars() const { return cars_; }
    int activeCount() const;
    const std::vector<TrafficLane*>& lanes() const { return lanes_; }
    int spawnedTotal() const { return spawnedTotal_; }
    int recycledTotal() const { return recycledTotal_; }

    // Run on every car the traffic builds (the city game puts its dresser on them).
    std::function<void(GameObject&)> onSpawned;

    void Start() override;
    void Update() override;
    // One frame of the traffic logic over `dt` seconds (Update calls it with the frame time).
    void Step(float dt);

  private:
    void FindLanes();
    void FindPlayer();
    void Recycle(TrafficCar& c);
    bool TrySpawn(Vector3 around);
    void NearLanes(Vector3 around);
    void Drive(TrafficCar& c, float dt);
    void DriveWithDriver(TrafficCar& c);
    void PlanRoute(TrafficCar& c);
    float GapAhead(const TrafficCar& c) const;
    void Place(TrafficCar& c);

    std::vector<TrafficLane*> lanes_;
    std::vector<TrafficCar> cars_;
    std::vector<TrafficLane*> near_;  // lanes that reach the spawn ring around nearCentre_
    Vector3 nearCentre_{};
    bool nearValid_ = false;
    std::mt19937 rng_{20240611u};
    int spawnedTotal_ = 0, recycledTotal_ = 0;
    long long frame_ = -1, nextPlayerSearch_ = 0;
    int newThisFrame_ = 0;
};

}  // namespace kavrel
