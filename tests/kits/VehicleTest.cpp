// The car on the Bullet backend, driven headless in small worlds built here.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "kits/vehicle/CarAI.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/window/Input.hpp"
#include "tests/support/CarWorld.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

float Yaw(const Transform& t) {
    Vector3 f = t.forward();
    return std::atan2(f.x, f.z) * 180 / 3.14159265f;
}

class VehicleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Input::Reset();
        CarControllerSettings::setBehaviorType(DrivingBehavior::Simulator);
        CarControllerSettings::setControllerType(ControllerType::Mobile);  // the tests hold the inputs
        CarControllerSettings::setAutomaticGear(true);
        engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
    }
    void TearDown() override {
        CarControllerSettings::setBehaviorType(DrivingBehavior::Simulator);
        CarControllerSettings::setControllerType(ControllerType::Keyboard);
    }
    Scene& load(SceneBuilder b) {
        static int n = 0;
        std::string name = "VehicleWorld" + std::to_string(++n);
        // A fresh simulation for every world, as a new run of the game has.
        engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
        SceneManager::Register(name, std::move(b));
        SceneManager::LoadScene(name);
        engine->Step(1.0f / 60);
        return *SceneManager::GetActiveScene();
    }
    // Steps `seconds` of frames of `dt`, calling `each` before every frame.
    void drive(float seconds, const std::function<void()>& each = {}, float dt = 1.0f / 60) {
        int frames = static_cast<int>(std::lround(seconds / dt));
        for (int i = 0; i < frames; ++i) {
            if (each) each();
            engine->Step(dt);
        }
    }
    CarController* car(Scene& s, const char* name = "Car") {
        GameObject* o = s.findDeep(name);
        return o ? o->get<CarController>() : nullptr;
    }
    test::TestEngine engine;
};

TEST_F(VehicleTest, ReachesItsTopSpeedAndStopsWithinAPlausibleDistance) {
    struct Case {
        float maxspeed;
        CarController::WheelType drive;
    };
    for (Case c : {Case{180, CarController::WheelType::RWD}, Case{240, CarController::WheelType::AWD},
                   Case{160, CarController::WheelType::FWD}}) {
        SCOPED_TRACE(c.maxspeed);
        Scene& s = load([&](Scene& sc) {
            test::AddGround(sc);
            test::AddCar(sc, {0, 0.3f, -2800}, {c.maxspeed, 7000, c.drive});
        });
        CarController& cc = *car(s);
        float top = 0;
        drive(45, [&] {
            test::Held(cc).throttle = 1;
            top = std::max(top, cc.speed);
        });
        EXPECT_GT(top, c.maxspeed * 0.9f);
        EXPECT_LT(top, c.maxspeed * 1.03f);
        EXPECT_GT(cc.currentGear, 2);

        // Full brakes from 100 km/h: a dry-road stop takes between 25 and 60 m.
        cc.body()->velocity = cc.transform().forward() * (100 / 3.6f);
        Vector3 from = cc.transform().position();
        float stop = -1;
        drive(8, [&] {
            test::Held(cc).throttle = 0;
            test::Held(cc).brake = 1;
            if (stop < 0 && cc.speed < 0.5f) stop = Vector3::Distance(from, cc.transform().position());
        });
        EXPECT_GT(stop, 25);
        EXPECT_LT(stop, 60);
    }
}

TEST_F(VehicleTest, HandbrakeTurnInTheDriftPresetDriftsWithoutSpinning) {
    for (DrivingBehavior preset : {DrivingBehavior::Drift, DrivingBehavior::DriftPlus}) {
        CarControllerSettings::setBehaviorType(preset);
        Scene& s = load([](Scene& sc) {
            test::AddGround(sc);
            test::AddCar(sc, {0, 0.3f, -600});
        });
        CarController& cc = *car(s);
        drive(20, [&] { test::Held(cc).throttle = cc.speed < 80 ? 1.0f : 0.3f; });
        ASSERT_GT(cc.speed, 70);
        bool drifted = false;
        float worst = 0, turned = 0, last = Yaw(cc.transform());
        drive(4, [&] {
            test::Held(cc).steer = 1;
            test::Held(cc).throttle = 0.6f;
            test::Held(cc).handbrake = turned < 40 ? 1.0f : 0.0f;
            drifted |= cc.drifting;
            worst = std::max(worst, std::fabs(cc.driftAngle));
            float y = Yaw(cc.transform());
            float d = y - last;
            if (d > 180) d -= 360;
            if (d < -180) d += 360;
            turned += std::fabs(d);
            last = y;
        });
        EXPECT_TRUE(drifted);
        // Controllable: the slide stays short of going backwards.
        EXPECT_LT(worst, 90);
        EXPECT_GT(turned, 45);
    }
}

TEST_F(VehicleTest, DroppedFromTwentyMetresSettlesAtItsRideHeight) {
    Scene& s = load([](Scene& sc) {
        test::AddGround(sc);
        test::AddCar(sc, {0, 0.3f, 0}, {}, 0, "Reference");
        test::AddCar(sc, {10, 20, 0}, {}, 0, "Dropped");
    });
    CarController& ref = *car(s, "Reference");
    CarController& dropped = *car(s, "Dropped");
    float lowest = 100;
    drive(8, [&] { lowest = std::min(lowest, dropped.transform().position().y); });
    // The chassis bottom sits 0.3 m above the root: it may touch down, never pass the ground.
    EXPECT_GT(lowest, -0.35f);
    EXPECT_NEAR(dropped.transform().position().y, ref.transform().position().y, 0.02f);
    EXPECT_GT(dropped.transform().up().y, 0.99f);
    for (auto& w : dropped.wheelColliders) {
        EXPECT_TRUE(w->isGrounded);
        EXPECT_GT(w->compression, 0.1f);
        EXPECT_LT(w->compression, 0.9f);
    }
}

TEST_F(VehicleTest, WallAtTopSpeedStopsTheCarOutsideIt) {
    for (float thickness : {0.3f, 2.0f}) {
        SCOPED_TRACE(thickness);
        Scene& s = load([&](Scene& sc) {
            test::AddGround(sc);
            test::AddWall(sc, {0, 2, 40}, {30, 4, thickness});
            test::AddCar(sc, {0, 0.3f, 0}, {240});
        });
        CarController& cc = *car(s);
        drive(0.5f);
        cc.body()->velocity = {0, 0, 240 / 3.6f};
        float furthest = -100;
        drive(3, [&] {
            test::Held(cc).throttle = 1;
            furthest = std::max(furthest, cc.transform().position().z);
        });
        // The nose is 2.1 m ahead of the root: it may sink into the near face for a step, never
        // reach the far one, and it ends in front of the wall.
        EXPECT_LT(furthest + 2.1f, 40 + thickness / 2 - 0.1f);
        EXPECT_LT(cc.transform().position().z + 2.1f, 40 - thickness / 2 + 0.05f);
        // The crash counts as damage, and a repair clears it.
        EXPECT_GT(cc.damage, 50);
        EXPECT_LE(cc.damage, cc.maxDamage);
        cc.Repair();
        EXPECT_EQ(cc.damage, 0);
    }
}

// The ground's triangles are 250 m across: wherever a car stands on one, at a corner, on the
// diagonal between two, or at a cell edge of the wheels' lookup, all four wheels stand on it.
TEST_F(VehicleTest, WheelsFindTheGroundWhereverTheCarStands) {
    float restY = 0;
    for (Vector3 at : {Vector3{0, 0, 0}, Vector3{125, 0, 125}, Vector3{130.1f, 0, 119.9f},
                       Vector3{-48, 0, 16.02f}, Vector3{-60.2f, 0, 33.1f}}) {
        SCOPED_TRACE(at.x);
        Scene& s = load([&](Scene& sc) {
            test::AddGround(sc);
            test::AddCar(sc, at + Vector3{0, 0.3f, 0}, {}, 37);
        });
        CarController& cc = *car(s);
        drive(2);
        for (auto& w : cc.wheelColliders) EXPECT_TRUE(w->isGrounded);
        if (restY == 0) restY = cc.transform().position().y;
        EXPECT_NEAR(cc.transform().position().y, restY, 0.01f);
    }
    // Two triangles 200 km across, too wide to file by lookup cell, hold it the same; so does a
    // box a metre high standing on the ground.
    struct Case {
        const char* what;
        SceneBuilder build;
        float height;
    };
    for (const Case& c : {Case{"huge triangles",
                               [](Scene& sc) {
                                   sc.add("Ground").add<MeshCollider>().sharedMesh =
                                       test::GroundMesh(200000, 200000);
                                   test::AddCar(sc, {-1234.5f, 0.3f, 987.6f});
                               },
                               0},
                          Case{"a box on the ground",
                               [](Scene& sc) {
                                   test::AddGround(sc);
                                   test::AddWall(sc, {3, 0.5f, 4}, {10, 1, 12}, "Platform");
                                   test::AddCar(sc, {3, 1.3f, 4});
                               },
                               1}}) {
        SCOPED_TRACE(c.what);
        CarController& cc = *car(load(c.build));
        drive(2);
        for (auto& w : cc.wheelColliders) EXPECT_TRUE(w->isGrounded);
        EXPECT_NEAR(cc.transform().position().y, restY + c.height, 0.01f);
    }
}

// A wall met at a glancing angle is slid along, at most a little slower, never stuck to and
// never passed through.
TEST_F(VehicleTest, CarGlancingOffAWallSlidesAlongIt) {
    Scene& s = load([](Scene& sc) {
        test::AddGround(sc);
        test::AddWall(sc, {1.5f, 2, 100}, {0.3f, 4, 200});  // its near face at x = 1.35
        test::AddCar(sc, {0, 0.3f, 0}, {240});
    });
    CarController& cc = *car(s);
    drive(0.5f);
    cc.body()->velocity = {4, 0, 150 / 3.6f};
    float z0 = cc.transform().position().z, widest = 0;
    drive(1, [&] {
        test::Held(cc).throttle = 1;
        widest = std::max(widest, cc.transform().position().x);
    });
    EXPECT_GT(cc.transform().position().z - z0, 30);  // kept most of its 41 m/s
    EXPECT_LT(widest + 0.9f, 1.35f + 0.1f);           // the side may dent the face, no more
}

TEST_F(VehicleTest, ParkedCarStaysPut) {
    for (float slope : {0.0f, 0.08f}) {
        SCOPED_TRACE(slope);
        Scene& s = load([&](Scene& sc) {
            test::AddGround(sc, slope);
            test::AddCar(sc, {0, 0.3f, 0});
        });
        CarController& cc = *car(s);
        drive(3);
        Vector3 at = cc.transform().position();
        drive(10);
        EXPECT_LT(Vector3::Distance(at, cc.transform().position()), 0.01f);
    }
}

// Putting a car somewhere else (a respawn, a race's start) moves it there and nothing more: its
// speed stays what it was and it is drawn at the new place at once, parked or at speed.
TEST_F(VehicleTest, CarMovedFarAwayKeepsItsSpeedAndIsDrawnThere) {
    struct Case {
        const char* name;
        float throttle;  // before the move
        bool interpolate;
    };
    for (Case c : {Case{"parked", 0, false}, Case{"parked drawn between steps", 0, true},
                   Case{"at speed", 1, false}, Case{"at speed drawn between steps", 1, true}}) {
        SCOPED_TRACE(c.name);
        Scene& s = load([&](Scene& sc) {
            test::AddGround(sc);
            test::AddCar(sc, {0, 0.3f, -1000}).body()->interpolate = c.interpolate;
        });
        CarController& cc = *car(s);
        // Frames shorter than the fixed step, so the drawn pose is a blend of two steps.
        const float frame = 1.0f / 144;
        drive(
            c.throttle > 0 ? 8 : 3, [&] { test::Held(cc).throttle = c.throttle; }, frame);
        test::Held(cc).throttle = 0;
        float before = cc.body()->velocity.magnitude();
        Vector3 target = cc.transform().position() + Vector3{600, 0, 30};
        cc.transform().setPosition(target);
        float fastest = 0, farthest = 0;
        for (int i = 0; i < 144; ++i) {
            engine->Step(frame);
            fastest = std::max(fastest, cc.body()->velocity.magnitude());
            float moved = Vector3::Distance(target, cc.transform().position());
            if (i == 0) {
                EXPECT_LT(moved, before * frame * 3 + 0.05f);
            }
            farthest = std::max(farthest, moved);
        }
        EXPECT_LT(fastest, before + 1);
        EXPECT_LT(farthest, before * 1.0f + 0.5f);  // a second's run at most, never a slide across the map
    }
}

// One tick's state as a replay compares it.
struct Tick {
    Vector3 pos, vel;
    Quaternion rot;
    float rpm;
    int gear;
    bool operator==(const Tick&) const = default;
};

// Sets the recorded inputs at each fixed step and records the state the step left.
struct Recorder : Component {
    CarController* cc = nullptr;
    std::vector<Tick>* out = nullptr;
    int tick = 0;
    void FixedUpdate() override {
        if (!cc) return;
        if (tick > 0) {
            Rigidbody* b = cc->body();
            out->push_back({b->transform().position(), b->velocity, b->transform().rotation(), cc->engineRPM,
                            cc->currentGear});
        }
        float t = tick * 0.02f;
        test::Held(*cc).throttle = t < 3 ? 1.0f : 0.2f;
        test::Held(*cc).steer = std::sin(t * 2) * 0.7f;
        test::Held(*cc).handbrake = t > 2 && t < 2.5f ? 1.0f : 0.0f;
        ++tick;
    }
};

// The same recording played while the frames come at 30, 60 and 144 a second: the drawn car
// is blended between steps at every rate, and the simulation under it must not notice.
TEST_F(VehicleTest, SameInputAtAnyFrameRateEndsInTheSamePlace) {
    std::vector<std::vector<Tick>> runs;
    for (float fps : {30.0f, 60.0f, 144.0f}) {
        runs.emplace_back();
        Scene& s = load([&](Scene& sc) {
            test::AddGround(sc);
            // Recording from the car's first step on.
            auto& rec = sc.add("Recorder").add<Recorder>();
            rec.cc = &test::AddCar(sc, {0, 0.3f, 0});
            rec.cc->body()->interpolate = true;
            rec.out = &runs.back();
        });
        drive(6, {}, 1 / fps);
        s.findDeep("Recorder")->get<Recorder>()->cc = nullptr;
    }
    // Compared at the same tick: a frame's leftover time may give a run one more.
    size_t n = std::min({runs[0].size(), runs[1].size(), runs[2].size()});
    ASSERT_GT(n, 250u);
    Vector3 end = runs[1][n - 1].pos;
    EXPECT_GT(end.magnitude(), 20);  // it did go somewhere
    EXPECT_LT(Vector3::Distance(runs[0][n - 1].pos, end), 0.05f);
    EXPECT_LT(Vector3::Distance(runs[2][n - 1].pos, end), 0.05f);
}

TEST_F(VehicleTest, RecordedRunReplaysToTheSameStateEveryTick) {
    std::vector<Tick> runs[2];
    for (auto& run : runs) {
        load([&](Scene& sc) {
            test::AddGround(sc);
            test::AddWall(sc, {5, 1, 40}, {4, 2, 4});
            auto& rec = sc.add("Recorder").add<Recorder>();
            rec.cc = &test::AddCar(sc, {0, 0.3f, 0});
            rec.out = &run;
        });
        drive(6);
    }
    // A frame's leftover time may give one run a tick more at the end.
    size_t n = std::min(runs[0].size(), runs[1].size());
    ASSERT_GT(n, 250u);
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(runs[0][i], runs[1][i]) << "tick " << i;
}

struct TriggerCount : Component {
    int enters = 0, exits = 0, stays = 0;
    void OnTriggerEnter(Collider&) override { ++enters; }
    void OnTriggerStay(Collider&) override { ++stays; }
    void OnTriggerExit(Collider&) override { ++exits; }
};

TEST_F(VehicleTest, DrivingThroughATriggerFiresEnterAndExitOnceAndTheWheelsIgnoreIt) {
    Scene& s = load([](Scene& sc) {
        test::AddGround(sc);
        // Lying on the road, as a fuel station's area does: the wheels must not climb it.
        GameObject& zone = sc.add("Zone");
        zone.transform().setPosition({0, 0.5f, 30});
        auto& box = zone.add<BoxCollider>();
        box.size = {10, 1, 6};
        box.isTrigger = true;
        zone.add<TriggerCount>();
        test::AddCar(sc, {0, 0.3f, 0});
    });
    CarController& cc = *car(s);
    drive(2);
    float restY = cc.transform().position().y, highest = restY;
    drive(8, [&] {
        test::Held(cc).throttle = cc.speed < 40 ? 1.0f : 0.0f;
        highest = std::max(highest, cc.transform().position().y);
    });
    ASSERT_GT(cc.transform().position().z, 45);
    auto* count = s.findDeep("Zone")->get<TriggerCount>();
    EXPECT_EQ(count->enters, 1);
    EXPECT_EQ(count->exits, 1);
    EXPECT_GT(count->stays, 0);
    EXPECT_LT(highest - restY, 0.05f);
}

TEST_F(VehicleTest, FlippedCarIsPutBackOnItsWheels) {
    Scene& s = load([](Scene& sc) {
        test::AddGround(sc);
        auto& cc = test::AddCar(sc, {0, 1.5f, 0});
        cc.transform().setRotation(Quaternion::Euler(0, 30, 180));
    });
    CarController& cc = *car(s);
    drive(2);
    EXPECT_LT(cc.transform().up().y, 0);  // on its roof, waiting
    drive(4);
    EXPECT_GT(cc.transform().up().y, 0.95f);
    drive(2);
    for (auto& w : cc.wheelColliders) EXPECT_TRUE(w->isGrounded);
}

TEST_F(VehicleTest, RideHeightChangesWhileDriving) {
    Scene& s = load([](Scene& sc) {
        test::AddGround(sc);
        test::AddCar(sc, {0, 0.3f, 0});
    });
    CarController& cc = *car(s);
    drive(3, [&] { test::Held(cc).throttle = 0.4f; });
    float before = cc.transform().position().y;
    for (int w = 0; w < 4; ++w) cc.SetRideHeight(w, cc.RideHeight(w) + 0.1f);
    drive(3, [&] { test::Held(cc).throttle = 0.4f; });
    EXPECT_NEAR(cc.transform().position().y - before, 0.1f, 0.02f);
    EXPECT_GT(cc.speed, 10);
    cc.SetRideHeight(0, std::nanf(""));  // nonsense is held to the shortest travel, not taken
    EXPECT_TRUE(std::isfinite(cc.RideHeight(0)));
}

TEST_F(VehicleTest, GearboxShiftsAndReverses) {
    Scene& s = load([](Scene& sc) {
        test::AddGround(sc);
        test::AddCar(sc, {0, 0.3f, -500});
    });
    CarController& cc = *car(s);
    std::vector<int> gears;
    drive(15, [&] {
        test::Held(cc).throttle = 1;
        if (gears.empty() || gears.back() != cc.currentGear) gears.push_back(cc.currentGear);
        EXPECT_LE(cc.engineRPM, cc.maxEngineRPM);
    });
    ASSERT_GE(gears.size(), 3u);
    for (size_t i = 1; i < gears.size(); ++i) EXPECT_EQ(gears[i], gears[i - 1] + 1);

    // Brake to a stop, keep the pedal down: the box takes reverse and the car backs up.
    drive(10, [&] {
        test::Held(cc).throttle = 0;
        test::Held(cc).brake = 1;
    });
    EXPECT_EQ(cc.currentGear, -1);
    EXPECT_LT(Vector3::Dot(cc.body()->velocity, cc.transform().forward()), -1);
    EXPECT_LE(cc.speed, cc.maxspeed * 0.25f + 1);
    EXPECT_EQ(cc.direction(), -1);
    EXPECT_TRUE(cc.reverseLightOn());

    // The indicators' timer runs while they are on and starts again from 0.
    cc.indicatorsOn = CarController::IndicatorLeft;
    drive(1);
    EXPECT_NEAR(cc.indicatorTimer, 1, 0.05f);
    cc.indicatorsOn = CarController::IndicatorOff;
    drive(0.1f);
    EXPECT_EQ(cc.indicatorTimer, 0);

    // Manual: the driver's gear stays, the revs stop at the limit.
    cc.automaticGear = false;
    cc.ShiftTo(0);
    drive(6, [&] {
        test::Held(cc).brake = 0;
        test::Held(cc).throttle = 1;
    });
    EXPECT_EQ(cc.currentGear, 0);
    EXPECT_GT(cc.engineRPM, cc.maxEngineRPM * 0.95f);
}

TEST_F(VehicleTest, NitroFuelAndEngineSwitch) {
    Scene& s = load([](Scene& sc) {
        test::AddGround(sc);
        test::AddCar(sc, {0, 0.3f, -500}, {}, 0, "Plain");
        test::AddCar(sc, {10, 0.3f, -500}, {}, 0, "Nitro");
    });
    CarController& plain = *car(s, "Plain");
    CarController& nitro = *car(s, "Nitro");
    nitro.useNOS = true;
    nitro.NoS = 50;
    plain.useFuelConsumption = true;
    plain.fuelTank = 0.05f;
    drive(1);
    for (CarController* c : {&plain, &nitro}) c->body()->velocity = {0, 0, 80 / 3.6f};
    drive(3, [&] {
        for (CarController* c : {&plain, &nitro}) test::Held(*c).throttle = 1;
        test::Held(nitro).nitro = true;
    });
    EXPECT_GT(nitro.speed, plain.speed + 5);
    // It burns while the gas is down, not while the box shifts.
    EXPECT_LT(nitro.NoS, 50 - 2 * nitro.NoSConsumption);
    EXPECT_GE(nitro.NoS, 50 - 3 * nitro.NoSConsumption - 0.1f);
    EXPECT_LT(plain.fuelTank, 0.05f);

    // The charge comes back only after the pause.
    test::Held(nitro).nitro = false;
    test::Held(nitro).throttle = 0;
    float left = nitro.NoS;
    drive(nitro.NoSRegenerateTime - 0.5f);
    EXPECT_FLOAT_EQ(nitro.NoS, left);
    drive(2);
    EXPECT_GT(nitro.NoS, left);

    // Run dry, the engine gives nothing; switched off, the same.
    plain.fuelTank = 0;
    drive(4, [&] { test::Held(plain).throttle = 1; });
    float coasting = plain.speed;
    drive(2, [&] { test::Held(plain).throttle = 1; });
    EXPECT_LT(plain.speed, coasting);
    nitro.KillEngine();
    drive(1, [&] { test::Held(nitro).throttle = 1; });
    EXPECT_LT(nitro.engineRPM, 10);
    test::Held(nitro).throttle = 0;
    EXPECT_GE(plain.fuelTank, 0);
}

TEST_F(VehicleTest, ComputerDriverFollowsItsPathAndBrakesForWhatIsAhead) {
    Scene& s = load([](Scene& sc) {
        test::AddGround(sc);
        auto& cc = test::AddCar(sc, {0, 0.3f, 0});
        auto& ai = cc.object().add<CarAI>();
        ai.pathNodes = {{0, 0, 60}, {60, 0, 60}, {60, 0, 0}, {0, 0, 0}};
        ai.maxSpeed = 50;
    });
    CarController& cc = *car(s);
    CarAI& ai = *cc.object().get<CarAI>();
    int laps = 0, last = 0;
    float worst = 0;
    drive(50, [&] {
        if (ai.currentNode == 0 && last == 3) ++laps;
        last = ai.currentNode;
        Vector3 p = cc.transform().position();
        // Distance from the square's edges.
        float d = std::min({std::fabs(p.x), std::fabs(p.x - 60), std::fabs(p.z), std::fabs(p.z - 60)});
        worst = std::max(worst, d);
    });
    EXPECT_GE(laps, 1);
    EXPECT_LT(worst, 12);
    EXPECT_EQ(cc.driver(), &ai);

    // A wall across the way: it stops short of it.
    Scene& w = load([](Scene& sc) {
        test::AddGround(sc);
        test::AddWall(sc, {0, 1.5f, 70}, {12, 3, 1});
        auto& driver = test::AddCar(sc, {0, 0.3f, 0}).object().add<CarAI>();
        driver.pathNodes = {{0, 0, 200}};
        driver.loop = false;
        driver.maxSpeed = 60;
    });
    CarController& blocked = *car(w);
    bool touched = false;
    drive(20, [&] { touched |= blocked.transform().position().z + 2.1f > 69.4f; });
    EXPECT_FALSE(touched);
    EXPECT_TRUE(blocked.object().get<CarAI>()->obstacleAhead);
    EXPECT_LT(blocked.speed, 2);
    EXPECT_GT(blocked.transform().position().z, 40);
}

// The wheel models sit where their colliders put them, turned by steer, camber and roll:
// placed in the colliders' frame when nothing above is scaled, through the world pose when
// something is. Either way the drawn pose is the colliders' one.
TEST_F(VehicleTest, WheelModelsSitWhereTheirCollidersAre) {
    struct Case {
        const char* name;
        Vector3 scale;
    };
    for (const Case& c : {Case{"unscaled", {1, 1, 1}}, Case{"scaled", {1.2f, 1, 0.9f}}}) {
        SCOPED_TRACE(c.name);
        Scene& s = load([&](Scene& sc) {
            GameObject& holder = sc.add("Holder");
            holder.transform().setLocalPosition({3, 0, -2});
            holder.transform().setLocalScale(c.scale);
            test::AddCar(sc, {0, 0.3f, 0}, {}, 25).object().setParent(&holder);
        });
        CarController& cc = *car(s);
        for (int w = 0; w < 4; ++w) {
            cc.wheelColliders[w]->steerAngle = w < 2 ? 12.0f : 0.0f;
            cc.wheelColliders[w]->camber = -2.0f + w;
            cc.wheelColliders[w]->rotationAngle = 40.0f * w + 7;
        }
        cc.AlignWheels();
        for (int w = 0; w < 4; ++w) {
            const WheelCollider& col = *cc.wheelColliders[w];
            const Transform& model = cc.wheelModels[w]->transform();
            float lean = w % 2 == 0 ? col.camber : -col.camber;
            Quaternion want = col.transform().rotation() *
                              Quaternion::AngleAxis(col.steerAngle, Vector3::up()) *
                              Quaternion::AngleAxis(lean, Vector3::forward()) *
                              Quaternion::AngleAxis(col.rotationAngle, Vector3::right());
            EXPECT_LT(Vector3::Distance(model.position(), col.GetWorldPosition()), 1e-4f) << w;
            // The turned axes, which float rounding moves by far less than any wrong turn would.
            for (Vector3 axis : {Vector3::right(), Vector3::up()})
                EXPECT_LT(Vector3::Distance(model.rotation() * axis, want * axis), 1e-4f) << w;
        }
    }
}

}  // namespace
