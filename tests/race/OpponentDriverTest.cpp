// The opponent driver on a small square circuit of flat ground: it laps, and a wall across the
// track holds it only until its recoveries have put it past.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kits/WaypointCircuit.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "race/OpponentDriver.hpp"
#include "tests/support/CarWorld.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class OpponentDriverTest : public ::testing::Test {
  protected:
    // A 200 m square with rounded corners, the car at its start facing along it.
    OpponentDriver& World(bool wall, bool parked = false) {
        engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
        static int n = 0;
        std::string name = "DriverWorld" + std::to_string(++n);
        SceneManager::Register(name, [this, wall, parked](Scene& s) {
            test::AddGround(s);
            auto& c = s.add("Circuit").add<WaypointCircuit>();
            std::vector<Vector3> nodes;
            for (Vector3 corner :
                 {Vector3{0, 0, 0}, Vector3{0, 0, 200}, Vector3{200, 0, 200}, Vector3{200, 0, 0}}) {
                nodes.push_back(corner);
            }
            // Straight legs with nodes every 40 m keep the smoothed line on them.
            std::vector<Vector3> dense;
            for (size_t i = 0; i < nodes.size(); ++i)
                for (int k = 0; k < 5; ++k)
                    dense.push_back(Vector3::Lerp(nodes[i], nodes[(i + 1) % nodes.size()], k / 5.0f));
            c.SetNodes(dense);
            circuit = &c;
            if (wall) test::AddWall(s, {0, 1, 60}, {12, 2, 1});
            CarController& car = test::AddCar(s, {0, 0.4f, 5}, {160, 7000});
            auto& d = car.object().add<OpponentDriver>();
            d.circuit = c;
            d.topSpeed = 100;
            driver = &d;
            if (parked) {
                CarController& other = test::AddCar(s, {0, 0.4f, 90}, {160, 7000}, 0, "Parked");
                test::Held(other).handbrake = 1;
                parkedCar = &other.object();
                d.others.emplace_back(other.object());
            }
        });
        SceneManager::LoadScene(name);
        engine->Step(1.0f / 60);
        return *driver;
    }
    float Progress() { return circuit->NearestDistance(driver->transform().position()); }

    test::TestEngine engine;
    WaypointCircuit* circuit = nullptr;
    OpponentDriver* driver = nullptr;
    GameObject* parkedCar = nullptr;
};

}  // namespace

TEST_F(OpponentDriverTest, LapsTheCircuitOnItsLine) {
    OpponentDriver& d = World(false);
    float worst = 0, maxX = 0, maxZ = 0;
    for (int s = 0; s < 60 * 60; ++s) {
        engine->Step(1.0f / 60);
        Vector3 p = d.transform().position();
        worst = std::max(worst, Vector3::Distance(p, circuit->GetRoutePosition(circuit->NearestDistance(p))));
        maxX = std::max(maxX, p.x);
        maxZ = std::max(maxZ, p.z);
    }
    EXPECT_GT(maxX, 190);
    EXPECT_GT(maxZ, 190);
    EXPECT_LT(worst, 8) << "stays near the racing line";
    EXPECT_EQ(d.recoveries, 0);
}

TEST_F(OpponentDriverTest, AWallAcrossTheTrackIsBackedOffThenPassedByAReset) {
    OpponentDriver& d = World(true);
    bool reversed = false;
    // Ends early once the car is about 20 m beyond the wall at z = 60, otherwise after 40
    // simulated seconds.
    for (int s = 0; s < 60 * 40 && Progress() < 80; ++s) {
        engine->Step(1.0f / 60);
        // Latched at each step, because the car may be driving forward again by the time the loop
        // ends.
        reversed = reversed || d.reversing();
    }
    EXPECT_TRUE(reversed) << "backs off the wall first";
    EXPECT_GE(d.recoveries, 3);
    EXPECT_GE(d.resets, 1);
    EXPECT_LE(d.resets, 3) << "no loop of resets against the same wall";
    EXPECT_GT(Progress(), 62) << "past the wall";
}

TEST_F(OpponentDriverTest, ACarStandingOnTheLineIsPassedNotHit) {
    OpponentDriver& d = World(false, true);
    // Height is dropped so that the parked car settling on its wheels does not count as being
    // pushed.
    auto flat = [](Vector3 v) { return Vector3{v.x, 0, v.z}; };
    Vector3 parked = flat(parkedCar->transform().position());
    float closest = 1e9f;
    for (int s = 0; s < 60 * 25; ++s) {
        engine->Step(1.0f / 60);
        closest =
            std::min(closest, Vector3::Distance(d.transform().position(), parkedCar->transform().position()));
    }
    EXPECT_GT(Progress(), 150) << "went on past it";
    EXPECT_LT(Vector3::Distance(flat(parkedCar->transform().position()), parked), 0.1f) << "never pushed it";
    EXPECT_GT(closest, 2.0f);
}

TEST_F(OpponentDriverTest, AHigherPaceCoversMoreGround) {
    float covered[2];
    const float paces[2] = {0.6f, 1.0f};
    for (int i = 0; i < 2; ++i) {
        OpponentDriver& d = World(false);
        d.pace = paces[i];
        for (int s = 0; s < 60 * 30; ++s) engine->Step(1.0f / 60);
        covered[i] = Progress();
    }
    // The paces differ by 1.0 / 0.6, about 1.67 times, so a lead of 15 % leaves room for the
    // shared standing start.
    EXPECT_GT(covered[1], covered[0] * 1.15f);
}
