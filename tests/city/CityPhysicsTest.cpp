// The city map and its cars under the real simulation: the ground tiles carry a car, the
// buildings stop one, and traffic handed to the computer driver drives its lanes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "city/CityMap.hpp"
#include "city/Traffic.hpp"
#include "content/CityMaps.hpp"
#include "content/Content.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/SceneFile.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/window/Input.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class CityPhysicsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterGameContent();
        Input::Reset();
        CarControllerSettings::setControllerType(ControllerType::Mobile);  // the tests hold the inputs
        engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
        SceneManager::Register("PhysicsCity", [](Scene& s) { LoadCityMap(s, CityMapPath("map0")); });
        SceneManager::LoadScene("PhysicsCity");
        engine->Step();
        scene = SceneManager::GetActiveScene();
    }
    void TearDown() override { CarControllerSettings::setControllerType(ControllerType::Keyboard); }

    CarController& Spawn(Vector3 at, float yaw) {
        auto prefab = Resources::Load<Prefab>("OfflineCars/0");
        GameObject& car = Resources::Instantiate(*prefab, at, Quaternion::Euler(0, yaw, 0));
        return *car.get<CarController>();
    }

    test::TestEngine engine;
    Scene* scene = nullptr;
};

TEST_F(CityPhysicsTest, CityCarSettlesOnTheGroundAtTheSpawnPoint) {
    GameObject* spawn = scene->find("SpawnPoint");
    CarController& car = Spawn(spawn->transform().position() + Vector3{0, 1, 0}, 90);
    engine->StepSeconds(3);
    Vector3 p = car.transform().position();
    EXPECT_NEAR(p.y, 0, 0.5f);  // the root sits at road level at the ride height
    int grounded = 0;
    for (auto& w : car.wheelColliders) grounded += w && w->isGrounded ? 1 : 0;
    EXPECT_EQ(grounded, 4);
    EXPECT_LT(std::hypot(p.x - spawn->transform().position().x, p.z - spawn->transform().position().z), 1.f);
}

TEST_F(CityPhysicsTest, ABuildingStopsACarDrivenAtIt) {
    // The first building, approached from the road to its west.
    GameObject* b = scene->find("Buildings")->childAt(0);
    auto* box = b->get<BoxCollider>();
    Bounds bounds = box->bounds();
    Vector3 start{bounds.min().x - 40, 0.5f, bounds.center.z};
    CarController& car = Spawn(start, 90);
    for (int i = 0; i < 60 * 8; ++i) {
        car.throttleInput = 1;
        engine->Step();
    }
    // It got there, and no further than the wall.
    EXPECT_GT(car.transform().position().x, bounds.min().x - 6);
    EXPECT_LT(car.transform().position().x, bounds.min().x + 0.1f);
}

TEST_F(CityPhysicsTest, TrafficOnTheComputerDriverDrivesItsLanes) {
    GameObject* spawn = scene->find("SpawnPoint");
    GameObject& me = scene->add("Player");
    me.transform().setPosition(spawn->transform().position());
    auto* tm = scene->find("CarsTraffic")->get<TrafficManager>();
    tm->useComputerDriver = true;
    tm->maxCars = 6;
    tm->SetPlayer(&me);
    tm->Seed(11);
    engine->StepFrames(20);
    ASSERT_EQ(tm->activeCount(), 6);
    std::map<const GameObject*, Vector3> start;
    for (const TrafficCar& c : tm->cars()) start[c.car.get()] = c.car->transform().position();
    engine->StepSeconds(10);

    int drove = 0;
    for (const TrafficCar& c : tm->cars()) {
        if (!c.active || !start.count(c.car.get())) continue;
        Vector3 p = c.car->transform().position();
        // Still on the road network: near its lane.
        float off = (c.lane->PointAt(c.lane->NearestDistance(p)) - p).magnitude();
        EXPECT_LT(off, 4.f) << c.car->name();
        if (Vector3::Distance(p, start[c.car.get()]) > 20) ++drove;
    }
    EXPECT_GE(drove, 4);
}

// The downloadable city's climb and bridge carry cars as its flat streets do.
class Map1v8PhysicsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterGameContent();
        Input::Reset();
        CarControllerSettings::setControllerType(ControllerType::Mobile);
        engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
        SceneFile file =
            SceneFile::Read(std::string(KAVREL_SOURCE_DIR) + "/data/bundles/map1v8/scenes/map1v8.json");
        ASSERT_TRUE(file.ok());
        SceneManager::Register("PhysicsMap1v8", [file](Scene& s) { LoadCityMap(s, file); });
        SceneManager::LoadScene("PhysicsMap1v8");
        engine->StepFrames(2);
        scene = SceneManager::GetActiveScene();
    }
    void TearDown() override { CarControllerSettings::setControllerType(ControllerType::Keyboard); }

    CarController& Spawn(Vector3 at, float yaw) {
        auto prefab = Resources::Load<Prefab>("OfflineCars/0");
        GameObject& car = Resources::Instantiate(*prefab, at, Quaternion::Euler(0, yaw, 0));
        return *car.get<CarController>();
    }
    // Holds the throttle until the car is past `until` along its heading, or time runs out.
    void DriveStraight(CarController& car, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            car.throttleInput = 1;
            engine->Step();
        }
    }

    test::TestEngine engine;
    Scene* scene = nullptr;
};

TEST_F(Map1v8PhysicsTest, EveryLaneHasRoadUnderIt) {
    int nodes = 0;
    for (TrafficLane* l : scene->find("Lanes")->getAllInChildren<TrafficLane>())
        for (Vector3 n : l->nodes) {
            RaycastHit hit;
            ASSERT_TRUE(Physics::Raycast(n + Vector3{0, 3, 0}, Vector3{0, -1, 0}, hit, 10))
                << l->gameObject().name() << " at " << n.x << "," << n.y << "," << n.z;
            EXPECT_NEAR(hit.point.y, n.y, 0.6f) << l->gameObject().name() << " at " << n.x << "," << n.z;
            ++nodes;
        }
    EXPECT_GT(nodes, 1000);
}

TEST_F(Map1v8PhysicsTest, ACarClimbsTheFirstRampAndCrossesTheBridge) {
    // Up the first ramp, northbound on its right-hand lane.
    CarController& up = Spawn({333.5f, 0.6f, 566}, 0);
    DriveStraight(up, 14);
    Vector3 p = up.transform().position();
    EXPECT_GT(p.z, 700.f);
    EXPECT_GT(p.y, 4.f);  // on the ramp, not under it
    // Over the bridge, eastbound, and down onto the island's quay.
    CarController& over = Spawn({740, 0.6f, -3.5f}, 90);
    DriveStraight(over, 20);
    Vector3 q = over.transform().position();
    EXPECT_GT(q.x, 1090.f);
    EXPECT_GT(q.y, -0.5f);  // on the quay, not in the sea
}
}  // namespace
