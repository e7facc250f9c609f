#include <gtest/gtest.h>

#include <string>

#include "city/CityMap.hpp"
#include "city/Traffic.hpp"
#include "city/TrafficSignals.hpp"
#include "content/Content.hpp"
#include "platform/core/Scene.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class TrafficSignalsTest : public ::testing::Test {
  protected:
    void SetUp() override { RegisterGameContent(); }
    test::TestEngine engine;
};

TEST_F(TrafficSignalsTest, TheCycleGivesEachRoadGreenAmberAndRedInTurn) {
    TrafficSignals signals;  // 14 s green, 3 s amber, 1.5 s all red, per road
    using A = TrafficSignals::Aspect;
    struct Case {
        float clock;
        A x, z;
    };
    for (Case c : {Case{0, A::Green, A::Red}, Case{13.9f, A::Green, A::Red}, Case{14.5f, A::Amber, A::Red},
                   Case{17.5f, A::Red, A::Red}, Case{18.6f, A::Red, A::Green}, Case{33, A::Red, A::Amber},
                   Case{36.5f, A::Red, A::Red}, Case{37.1f, A::Green, A::Red}}) {
        SCOPED_TRACE(c.clock);
        signals.SetClock(c.clock);
        EXPECT_EQ(signals.AspectFor({1, 0, 0}), c.x);
        EXPECT_EQ(signals.AspectFor({-1, 0, 0}), c.x);
        EXPECT_EQ(signals.AspectFor({0, 0, 1}), c.z);
        EXPECT_EQ(signals.AspectFor({0, 0, -1}), c.z);
    }
}

TEST_F(TrafficSignalsTest, ACarStopsOnlyForTheLightOfTheJunctionItDrivesInto) {
    TrafficSignals signals;
    signals.junctions.push_back({{0, 0, 0}, 10, {}, {}});
    struct Case {
        const char* what;
        float clock;
        Vector3 end, dir;
        float toEnd;
        bool stop;
    };
    for (Case c : {
             Case{"red ahead", 0, {-3.5f, 0, -10}, {0, 0, 1}, 30, true},
             Case{"green ahead", 0, {3.5f, 0, -10}, {1, 0, 0}, 30, false},
             Case{"amber far off: stops", 15, {-10, 0, 3.5f}, {1, 0, 0}, 40, true},
             Case{"amber at the line: drives on", 15, {-10, 0, 3.5f}, {1, 0, 0}, 4, false},
             Case{"all red", 18, {-10, 0, 3.5f}, {1, 0, 0}, 4, true},
             Case{"leaving the junction", 0, {0, 0, 10}, {0, 0, 1}, 30, false},
             Case{"no junction there", 0, {0, 0, -120}, {0, 0, 1}, 30, false},
         }) {
        SCOPED_TRACE(c.what);
        signals.SetClock(c.clock);
        EXPECT_EQ(signals.MustStop(c.end, c.dir, c.toEnd), c.stop);
    }
}

TEST_F(TrafficSignalsTest, TrafficWaitsAtRedAndDrivesOnAtGreen) {
    SceneManager::Register("SignalLaneTest", [](Scene& s) {
        GameObject& lanes = s.add("Lanes");
        // North along x = 0 to a junction at z = 160, and on beyond it.
        auto& a = lanes.add("A").add<TrafficLane>();
        a.nodes = {{0, 0, 0}, {0, 0, 150}};
        a.next = {"B"};
        auto& b = lanes.add("B").add<TrafficLane>();
        b.nodes = {{0, 0, 170}, {0, 0, 400}};
        GameObject& root = s.add("CarsTraffic");
        auto& tm = root.add<TrafficManager>();
        tm.lanesRoot = lanes;
        tm.maxCars = 3;
        tm.minSpawnDistance = 40;
        tm.spawnRadius = 200;
        tm.despawnRadius = 400;
        tm.models = {"OfflineCars/0"};
        auto& signals = s.add("TrafficLights").add<TrafficSignals>();
        signals.junctions.push_back({{0, 0, 160}, 10, {}, {}});
    });
    SceneManager::LoadScene("SignalLaneTest");
    engine->Step();
    Scene& s = *SceneManager::GetActiveScene();
    auto* signals = s.find("TrafficLights")->get<TrafficSignals>();
    // Held at red for the lane along z.
    signals->setEnabled(false);
    signals->SetClock(0);
    GameObject& me = s.add("Player");
    me.transform().setPosition({40, 0, 100});  // beside the road, in no lane
    auto* tm = s.find("CarsTraffic")->get<TrafficManager>();
    tm->SetPlayer(&me);
    tm->Seed(5);

    const TrafficCar* waiting = nullptr;
    for (int i = 0; i < 60 && !waiting; ++i) {
        engine->StepSeconds(1);
        for (const TrafficCar& c : tm->cars()) {
            if (!c.active || c.lane->object().name() != "A") continue;
            EXPECT_LT(c.distance, 150) << "no car drives through the red";
            if (c.speed < 0.01f && c.distance > 140) waiting = &c;
        }
    }
    ASSERT_NE(waiting, nullptr) << "a car waits at the line";
    // Green for it: it drives into the junction and on.
    signals->SetClock(signals->greenSeconds + signals->amberSeconds + signals->allRedSeconds + 1);
    engine->StepSeconds(6);
    EXPECT_GT(waiting->speed, 1.f);
}

}  // namespace
