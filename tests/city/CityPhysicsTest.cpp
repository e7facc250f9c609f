// The city map and its cars under the real simulation: the ground tiles carry a car, the
// buildings stop one, and traffic handed to the computer driver drives its lanes.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "catalogue/Catalogue.hpp"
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

    CarController& Spawn(Vector3 at, float yaw, int index = 0) {
        auto prefab = Resources::Load<Prefab>("OfflineCars/" + std::to_string(index));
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
        car.object().getOrAdd<HeldDriver>().held.throttle = 1;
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

// The stance a dresser gives a car: the wheel colliders' local heights and their camber.
void SetStance(CarController& car, float front, float rear, float frontCamber, float rearCamber) {
    for (int w = 0; w < 4; ++w) {
        WheelCollider* c = car.wheelColliders[static_cast<size_t>(w)].get();
        Vector3 p = c->transform().localPosition();
        c->transform().setLocalPosition({p.x, w < 2 ? front : rear, p.z});
        c->camber = w < 2 ? frontCamber : rearCamber;
    }
}

// Every stance the garage's sliders offer drives: the lowest and highest front and rear ride
// heights with the cambers at their ends, set after the car has settled (as the dressers do),
// on one car of each body style. The body takes the dressed height, and the car gets going
// under throttle.
TEST_F(CityPhysicsTest, EveryStanceTheSlidersOfferDrives) {
    const CatalogueData& cat = Catalogue::Get();
    ASSERT_TRUE(cat.ok);
    GameObject* spawn = scene->find("SpawnPoint");
    Vector3 at = spawn->transform().position() + Vector3{0, 0.3f, 0};
    struct Case {
        const char* what;
        bool frontLow, rearLow;  // "low": the slider's end that lowers the body
        float camber;
    };
    const Case cases[] = {
        {"both lowest", true, true, 15},
        {"both highest", false, false, -15},
        {"front lowest, rear highest", true, false, -15},
        {"front highest, rear lowest", false, true, 15},
    };
    // A sedan, a hatchback, an SUV, a pickup and a coupe.
    for (int index : {0, 3, 19, 30, 33}) {
        const CarManager& entry = cat.Cars[static_cast<size_t>(index)];
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(entry.garageCarName) + ": " + c.what);
            // A fresh city each time: nothing of the last car is left on the road.
            SceneManager::LoadScene("PhysicsCity");
            engine->Step();
            spawn = SceneManager::GetActiveScene()->find("SpawnPoint");
            at = spawn->transform().position() + Vector3{0, 0.3f, 0};
            CarController& car = Spawn(at, 90, index);
            engine->StepSeconds(1.5f);
            float stockY = car.transform().position().y;
            // A larger height lowers the body at that end.
            float front = c.frontLow ? entry.maxHeight : entry.minHeight;
            float rear = c.rearLow ? entry.maxHeight : entry.minHeight;
            SetStance(car, front, rear, c.camber, -c.camber);
            engine->StepSeconds(1.5f);
            float lowered = (front + rear) * 0.5f - entry.defaultHeight;
            EXPECT_NEAR(car.transform().position().y, stockY - lowered, 0.03f)
                << "the body keeps its old height";
            Vector3 start = car.transform().position();
            for (int i = 0; i < 60 * 4; ++i) {
                car.object().getOrAdd<HeldDriver>().held.throttle = 1;
                engine->Step();
            }
            EXPECT_GT(car.speed, 20.f);
            EXPECT_GT(Vector3::Distance(car.transform().position(), start), 15.f);
        }
    }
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
            car.object().getOrAdd<HeldDriver>().held.throttle = 1;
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
