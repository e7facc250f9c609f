// The computer drivers' and autodrive's route: it starts on the nearest lane that runs the way
// the car faces, so a car standing beside the road does not try to turn round on the spot.
#include <gtest/gtest.h>

#include "city/CityMap.hpp"
#include "city/LaneRoute.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Scene.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

TEST(LaneRouteTest, StartsOnTheNearestLaneThatRunsTheCarsWay) {
    test::TestEngine engine;
    SceneManager::Register("LaneRouteTest", [](Scene& s) { s.add("Lanes"); });
    SceneManager::LoadScene("LaneRouteTest");
    engine->Step();
    Scene& s = *SceneManager::GetActiveScene();
    GameObject& lanes = *s.find("Lanes");
    auto& east = lanes.add("East").add<TrafficLane>();
    east.nodes = {{0, 0, 0}, {200, 0, 0}};
    east.next = {"West"};
    auto& west = lanes.add("West").add<TrafficLane>();
    west.nodes = {{200, 0, 4}, {0, 0, 4}};
    west.next = {"East"};
    ASSERT_TRUE(PrepareLanes({&east, &west}).empty());
    GameObject& carObj = s.add("Car");
    auto& car = carObj.add<CarController>();

    struct Case {
        Vector3 at;
        float heading;  // degrees about y; 90 faces +x
        float laneZ;    // where the route's first point lies
    };
    const Case cases[] = {
        {{50, 0, 6}, 90, 0},    // nearer the oncoming lane, facing east: the eastbound lane
        {{50, 0, -2}, -90, 4},  // nearer the eastbound lane, facing west: the westbound lane
        {{50, 0, -1}, 90, 0},   // on its own lane's side: that lane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at z " << c.at.z << ", heading " << c.heading);
        carObj.transform().setPosition(c.at);
        carObj.transform().setRotation(Quaternion::Euler(0, c.heading, 0));
        std::vector<Vector3> route = LaneRoute(car);
        ASSERT_GE(route.size(), 2u);
        EXPECT_FLOAT_EQ(route.front().z, c.laneZ);
    }
}

}  // namespace
