// The city's missions on the city scene: what each pays, checked in the store, and what each
// does with a place the map leaves out.
#include <gtest/gtest.h>

#include <cmath>

#include "city/CityMap.hpp"
#include "city/MoeiManager.hpp"
#include "city/MoeiTriggers.hpp"
#include "city/PoliceManager.hpp"
#include "content/MissionPanels.hpp"
#include "platform/Log.hpp"
#include "platform/Physics.hpp"
#include "tests/city/CityFixture.hpp"

using namespace kavrel;

namespace {

class MissionTest : public test::CityTest {
  protected:
    static int StoredCoins() { return PlayerStore::GetInt(Keys::Coins, Keys::Defaults::Coins); }
    Collider& Body() { return *car_()->chassis->get<Collider>(); }
    // A trigger box named `name` under the group `group`, made when the scene lacks it.
    GameObject& Place(std::string_view group, std::string name, Vector3 at = {}) {
        Scene& scene = *SceneManager::GetActiveScene();
        GameObject* g = scene.findDeep(group);
        if (!g) g = &scene.add(std::string(group));
        GameObject& o = g->add(std::move(name));
        o.transform().setPosition(at);
        auto& box = o.add<BoxCollider>();
        box.size = Vector3{10, 4, 10};
        box.isTrigger = true;
        FitMissionPlaces(scene);
        return o;
    }
};

TEST_F(MissionTest, DriftZonesPayBySpeedDriftAndSide) {
    OpenCity();
    struct Case {
        const char* zone;
        float speed;
        bool drifting;
        int paid, drift, left, right;
    };
    const Case cases[] = {
        {"ZoneLeft", 49.9f, true, 0, 0, 0, 0},                                    // too slow, drifting or not
        {"ZoneRight", 49, false, 0, 0, 0, 0},  {"Zone", 50, true, 100, 1, 0, 0},  // no side: the drift alone
        {"Zone", 80, false, 0, 0, 0, 0},       {"ZoneRight", 60, false, 50, 0, 0, 1},
        {"ZoneLeft", 90, true, 150, 1, 1, 0},  // drift and side add up
    };
    MoeiManager& m = *MoeiManager::instance;
    int n = 0;
    for (const Case& c : cases) {
        GameObject& zone = Place(mapnames::kDriftZones, c.zone + std::to_string(n++));
        zone.setName(c.zone);
        m.DriftMoei = m.MoeiLeft = m.MoeiRight = 0;
        int before = StoredCoins();
        car_()->speed = c.speed;
        car_()->drifting = c.drifting;
        zone.get<MoeiTriggers>()->OnTriggerExit(Body());
        EXPECT_EQ(StoredCoins() - before, c.paid) << c.zone << " " << c.speed;
        EXPECT_EQ(m.DriftMoei, c.drift) << c.zone << " " << c.speed;
        EXPECT_EQ(m.MoeiLeft, c.left) << c.zone;
        EXPECT_EQ(m.MoeiRight, c.right) << c.zone;
        // Every popup call closes it again.
        EXPECT_FALSE(m.instaniatedPush);
    }
}

TEST_F(MissionTest, DriftZonesIgnoreComputerCarsAndOtherColliders) {
    OpenCity();
    GameObject& zone = Place(mapnames::kDriftZones, "ZoneLeft");
    int before = StoredCoins();
    car_()->speed = 120;
    car_()->drifting = true;
    // A wheel or any other collider of the car is not its body.
    GameObject& extra = car_()->object().add("Bumper");
    auto& bumper = extra.add<BoxCollider>();
    zone.get<MoeiTriggers>()->OnTriggerExit(bumper);
    EXPECT_EQ(StoredCoins(), before);
    car_()->object().setTag("Opponent");
    zone.get<MoeiTriggers>()->OnTriggerExit(Body());
    EXPECT_EQ(StoredCoins(), before);
    car_()->object().setTag("Player");
    zone.get<MoeiTriggers>()->OnTriggerExit(Body());
    EXPECT_EQ(StoredCoins(), before + 150);
}

TEST_F(MissionTest, ADriftZoneWithoutAVolumeIsSkippedAndTheOthersPlay) {
    OpenCity();
    Scene& scene = *SceneManager::GetActiveScene();
    GameObject& bare = scene.findDeep(mapnames::kDriftZones) ? *scene.findDeep(mapnames::kDriftZones)
                                                             : scene.add(mapnames::kDriftZones);
    bare.add("NoVolume");
    GameObject& good = Place(mapnames::kDriftZones, "Good");
    EXPECT_FALSE(bare.findChild("NoVolume")->get<MoeiTriggers>());
    EXPECT_TRUE(good.get<MoeiTriggers>());
}

}  // namespace

namespace {

TEST_F(MissionTest, SpeedCamerasPayHalfTheSpeedFromOneHundred) {
    OpenCity();
    GameObject& cam = Place(mapnames::kSpeedCameras, "SpeedCamera0");
    struct Case {
        float kmh;
        int paid;
        const char* shown;
    };
    for (Case c : {Case{99.9f, 0, "99"}, Case{100, 50, "100"}, Case{151, 75, "151"}, Case{0, 0, "0"},
                   Case{std::nanf(""), 0, "0"}}) {
        int before = StoredCoins();
        car_()->speed = c.kmh;
        cam.get<SpeedCamera>()->OnTriggerExit(Body());
        EXPECT_EQ(StoredCoins() - before, c.paid) << c.kmh;
        EXPECT_TRUE(Shown("TrapAnimator"));
        EXPECT_EQ(TextOf("TrapRtl"), SpeedCamera::SpeedLabel(std::stoi(c.shown))) << c.kmh;
        EXPECT_EQ(TextOf("TrapText"), "");
    }
    // The banner closes itself three seconds after the last pass.
    engine->StepSeconds(3.5f);
    EXPECT_FALSE(Shown("TrapAnimator"));
    // Only the player's car is measured.
    car_()->object().setTag("Untagged");
    car_()->speed = 200;
    int before = StoredCoins();
    cam.get<SpeedCamera>()->OnTriggerExit(Body());
    EXPECT_EQ(StoredCoins(), before);
    EXPECT_FALSE(Shown("TrapAnimator"));
}

TEST_F(MissionTest, WaterPutsTheCarOnTheNearestRecoveryPoint) {
    OpenCity();
    Scene& scene = *SceneManager::GetActiveScene();
    GameObject& water = Place("Sea", mapnames::kWater, {0, -5, 0});
    EXPECT_FALSE(water.get<WaterTrigger>());  // no recovery points: left off
    GameObject& points = water.add(mapnames::kRecoveryPoints);
    // Equally far from the car's spot: the earlier one wins.
    points.add("A").transform().setPosition({-100, 0.5f, 0});
    points.add("B").transform().setPosition({100, 0.5f, 0});
    points.add("C").transform().setPosition({0, 0.5f, 300});
    points.child(size_t{1}).transform().setEulerAngles({0, 90, 0});
    FitMissionPlaces(scene);
    auto* w = water.get<WaterTrigger>();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->SpawnPoints.size(), 3u);
    GameObject& car = car_()->object();
    car.transform().setPosition({0, -3, 0});
    w->OnTriggerEnter(Body());
    EXPECT_LT(Vector3::Distance(car.transform().position(), {-100, 0.5f, 0}), 0.01f);
    EXPECT_FLOAT_EQ(w->bestDistance, WaterTrigger::kFar);  // ready for the next fall
    car.transform().setPosition({90, -3, 10});
    w->OnTriggerEnter(Body());
    EXPECT_LT(Vector3::Distance(car.transform().position(), {100, 0.5f, 0}), 0.01f);
    EXPECT_NEAR(car.transform().eulerAngles().y, 90, 0.5f);
    EXPECT_EQ(car.get<Rigidbody>()->velocity.magnitude(), 0);
    // The police zone's collider and untagged cars stay where they are.
    car.transform().setPosition({0, -3, 280});
    Body().object().setTag("PoliceEnter");
    w->OnTriggerEnter(Body());
    EXPECT_LT(car.transform().position().y, 0);
    Body().object().setTag("Untagged");
    car.setTag("Traffic");
    w->OnTriggerEnter(Body());
    EXPECT_LT(car.transform().position().y, 0);
    car.setTag("Police");
    w->OnTriggerEnter(Body());
    EXPECT_LT(Vector3::Distance(car.transform().position(), {0, 0.5f, 300}), 0.01f);
    // Without points nothing moves.
    w->SpawnPoints.clear();
    car.transform().setPosition({0, -3, 0});
    w->OnTriggerEnter(Body());
    EXPECT_LT(car.transform().position().y, 0);
}

}  // namespace
