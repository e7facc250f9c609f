#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "city/CityMap.hpp"
#include "city/Traffic.hpp"
#include "content/CityMaps.hpp"
#include "content/Content.hpp"
#include "kits/Minimap.hpp"
#include "kits/vehicle/CarAI.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "tests/support/Drivers.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

float Flat(Vector3 a, Vector3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

class TrafficTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterGameContent();
        // The map alone, without the city game that spawns and names its own player's car.
        SceneManager::Register("TrafficCity", [](Scene& s) { LoadCityMap(s, CityMapPath("map0")); });
    }

    // The city with a stand-in player car at the spawn point.
    TrafficManager& City() {
        SceneManager::LoadScene("TrafficCity");
        engine->Step();
        Scene& s = *SceneManager::GetActiveScene();
        player = &s.add("Player");
        player->transform().setPosition(s.find("SpawnPoint")->transform().position());
        auto* tm = s.find("CarsTraffic")->get<TrafficManager>();
        tm->SetPlayer(player);
        tm->Seed(7);
        return *tm;
    }
    // The lane point nearest the car: traffic cars stay on their lanes.
    static float OffLane(const TrafficCar& c) {
        Vector3 p = c.car->transform().position();
        return (c.lane->PointAt(c.lane->NearestDistance(p)) - p).magnitude();
    }

    test::TestEngine engine;
    GameObject* player = nullptr;
};

TEST_F(TrafficTest, CarsSpawnOnLanesAroundThePlayerOutOfSightAndDrive) {
    TrafficManager& tm = City();
    tm.useComputerDriver = false;  // carried along the lanes, as in a game without a simulation
    engine->StepFrames(40);        // one new model a frame
    ASSERT_EQ(tm.activeCount(), 20);
    Vector3 centre = player->transform().position();
    std::map<const GameObject*, Vector3> start;
    for (const TrafficCar& c : tm.cars()) {
        ASSERT_TRUE(c.active && c.car && c.lane);
        EXPECT_TRUE(c.car->activeInHierarchy());
        EXPECT_EQ(c.car->parent(), &tm.gameObject());  // so the traffic root switches them all
        EXPECT_LT(OffLane(c), 0.05f);
        float r = Flat(c.car->transform().position(), centre);
        EXPECT_LE(r, tm.spawnRadius + 40);  // a little way driven since they came
        EXPECT_GE(r, tm.minSpawnDistance - 40);
        auto* cc = c.car->get<CarController>();
        ASSERT_NE(cc, nullptr);
        EXPECT_EQ(cc->driver(), nullptr);  // moved along its lane, not driven
        EXPECT_EQ(c.car->layer, maplayer::Traffic);
        start[c.car.get()] = c.car->transform().position();
    }

    engine->StepSeconds(5);
    int moved = 0;
    for (const TrafficCar& c : tm.cars()) {
        if (!c.active) continue;
        EXPECT_LT(OffLane(c), 0.05f);
        EXPECT_LE(c.speed, c.lane->speedLimit / 3.6f + 0.01f);
        auto it = start.find(c.car.get());
        if (it != start.end() && Flat(it->second, c.car->transform().position()) > 10) ++moved;
        // The engine note follows the road speed, inside the engine's range.
        auto* cc = c.car->get<CarController>();
        EXPECT_GE(cc->engineRPM, cc->minEngineRPM);
        EXPECT_LE(cc->engineRPM, cc->maxEngineRPM);
        if (c.speed > 5) {
            EXPECT_GT(cc->engineRPM, cc->minEngineRPM);
        }
        // Facing along the lane.
        Vector3 dir;
        c.lane->PointAt(c.distance, &dir);
        EXPECT_GT(Vector3::Dot(c.car->transform().forward(), dir), 0.95f);
    }
    EXPECT_GE(moved, 15);
    // No two cars drive into each other on one lane.
    for (const TrafficCar& a : tm.cars())
        for (const TrafficCar& b : tm.cars())
            if (&a != &b && a.active && b.active && a.lane == b.lane) {
                EXPECT_GT(std::fabs(a.distance - b.distance), 4.f);
            }
}

TEST_F(TrafficTest, CarsFarBehindAreRecycledAroundThePlayersNewPlace) {
    TrafficManager& tm = City();
    engine->StepFrames(40);
    ASSERT_EQ(tm.activeCount(), 20);
    std::set<const GameObject*> pool;
    for (const TrafficCar& c : tm.cars()) pool.insert(c.car.get());

    // The player is suddenly across town (a recovery, a race start).
    player->transform().setPosition({540, 0, -600});
    engine->StepFrames(30);
    EXPECT_GE(tm.recycledTotal(), 20);
    EXPECT_EQ(tm.activeCount(), 20);
    for (const TrafficCar& c : tm.cars()) {
        if (!c.active) continue;
        EXPECT_LE(Flat(c.car->transform().position(), player->transform().position()), tm.spawnRadius + 10);
        // The same cars, moved: recycling builds no new models.
        EXPECT_TRUE(pool.count(c.car.get()));
    }
    EXPECT_EQ(tm.cars().size(), pool.size());
}

TEST_F(TrafficTest, TrafficRootOffHidesAndHoldsEveryCar) {
    TrafficManager& tm = City();
    engine->StepFrames(40);
    tm.gameObject().SetActive(false);
    std::vector<Vector3> held;
    for (const TrafficCar& c : tm.cars()) {
        EXPECT_FALSE(c.car->activeInHierarchy());
        held.push_back(c.car->transform().position());
    }
    engine->StepSeconds(2);
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(tm.cars()[i].car->transform().position(), held[i]);
}

TEST_F(TrafficTest, TrafficAndMinimapFindThePlayersCarByThemselves) {
    SceneManager::LoadScene("TrafficCity");
    engine->Step();
    Scene& s = *SceneManager::GetActiveScene();
    GameObject* spawn = s.find("SpawnPoint");
    auto prefab = Resources::Load<Prefab>("OfflineCars/0");
    ASSERT_TRUE(prefab);
    GameObject& mine =
        Resources::Instantiate(*prefab, spawn->transform().position(), spawn->transform().rotation());
    engine->StepFrames(40);
    auto* tm = s.find("CarsTraffic")->get<TrafficManager>();
    EXPECT_EQ(tm->player.get(), &mine);
    EXPECT_EQ(tm->activeCount(), 20);
    ASSERT_NE(Minimap::Current(), nullptr);
    EXPECT_EQ(Minimap::Current()->mapTarget.get(), &mine);
}

TEST_F(TrafficTest, ComputerDriverGetsARouteAlongTheLanesAndItGrowsAsItDrives) {
    TrafficManager& tm = City();
    EXPECT_TRUE(tm.useComputerDriver);  // the city's own traffic drives itself
    engine->StepFrames(40);
    ASSERT_EQ(tm.activeCount(), 20);
    for (const TrafficCar& c : tm.cars()) {
        ASSERT_TRUE(c.driver);
        EXPECT_FALSE(c.car->get<Rigidbody>()->isKinematic);
        EXPECT_EQ(c.car->get<CarController>()->driver(), c.driver.get());
        EXPECT_TRUE(test::DrivenOnlyBy<CarAI>(*c.car->get<CarController>()));
        // The path runs from the node ahead of the car on its lane into the lanes after it.
        ASSERT_GE(c.route.size(), 2u);
        EXPECT_EQ(c.route.front(), c.lane);
        EXPECT_NE(std::find(c.lane->nextLanes.begin(), c.lane->nextLanes.end(), c.route[1]),
                  c.lane->nextLanes.end());
        const CarAI& ai = *c.driver;
        EXPECT_FALSE(ai.loop);
        ASSERT_LT(static_cast<size_t>(ai.currentNode), ai.pathNodes.size());
        Vector3 toNode = ai.pathNodes[ai.currentNode] - c.car->transform().position();
        EXPECT_GT(Vector3::Dot(toNode, c.car->transform().forward()), 0.f);
        EXPECT_EQ(ai.pathNodes.back(), c.route.back()->nodes.back());
        EXPECT_NEAR(ai.maxSpeed, c.lane->speedLimit * c.paceFactor, 1e-3f);
    }

    // Without a simulation nothing moves the cars, so carry one to the end of its lane by hand.
    const TrafficCar& c = tm.cars().front();
    TrafficLane* next = c.route[1];
    c.car->transform().setPosition(c.lane->nodes.back());
    engine->Step();
    ASSERT_TRUE(c.active);
    EXPECT_EQ(c.lane, next);
    EXPECT_EQ(c.route.front(), next);
    EXPECT_EQ(c.driver->pathNodes.front(), next->nodes.front());
    EXPECT_LE(c.driver->currentNode, 1);
}

TEST_F(TrafficTest, CarStopsBehindThePlayerStandingInItsLane) {
    SceneManager::Register("TrafficLaneTest", [](Scene& s) {
        GameObject& lanes = s.add("Lanes");
        auto& a = lanes.add("A").add<TrafficLane>();
        a.nodes = {{0, 0, 0}, {0, 0, 150}};
        a.next = {"B"};
        auto& b = lanes.add("B").add<TrafficLane>();
        b.nodes = {{0, 0, 150}, {0, 0, 400}};
        GameObject& root = s.add("CarsTraffic");
        auto& tm = root.add<TrafficManager>();
        tm.lanesRoot = lanes;
        tm.maxCars = 2;
        tm.minSpawnDistance = 40;
        tm.spawnRadius = 200;
        tm.despawnRadius = 260;
        tm.models = {"OfflineCars/0"};
    });
    SceneManager::LoadScene("TrafficLaneTest");
    engine->Step();
    Scene& s = *SceneManager::GetActiveScene();
    GameObject& me = s.add("Player");
    me.transform().setPosition({0, 0, 200});
    auto* tm = s.find("CarsTraffic")->get<TrafficManager>();
    tm->SetPlayer(&me);
    tm->Seed(3);

    // Cars that come up behind the player queue there; those ahead drive off and come back.
    const TrafficCar* queued = nullptr;
    for (int i = 0; i < 40 && !queued; ++i) {
        engine->StepSeconds(1);
        for (const TrafficCar& c : tm->cars())
            if (c.active && c.speed < 0.01f && c.car->transform().position().z < 200) queued = &c;
    }
    ASSERT_NE(queued, nullptr);
    float gap = 200 - queued->car->transform().position().z;
    EXPECT_GT(gap, 4.f);
    EXPECT_LT(gap, 12.f);

    // The player drives off and the queue moves on.
    me.transform().setPosition({0, 0, 380});
    engine->StepSeconds(3);
    EXPECT_GT(queued->speed, 1.f);
}

}  // namespace
