// The city's missions on the city scene: what each pays, checked in the store, and what each
// does with a place the map leaves out.
#include <gtest/gtest.h>

#include "city/CityMap.hpp"
#include "city/MoeiManager.hpp"
#include "city/MoeiTriggers.hpp"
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
