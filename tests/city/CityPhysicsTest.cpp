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

}  // namespace
