// The Bullet backend behind the engine's physics types: bodies, shapes, queries, callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kits/vehicle/PlayerDriver.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/window/Input.hpp"
#include "tests/support/CarWorld.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// Enters and exits go into one list, so their order and any repeat show up. Stays come on many
// steps and are only counted.
struct Hits : Component {
    std::vector<std::string> log;
    void OnCollisionEnter(const Collision& c) override { log.push_back("enter " + c.gameObject()->name()); }
    void OnCollisionExit(const Collision& c) override { log.push_back("exit " + c.gameObject()->name()); }
    void OnCollisionStay(const Collision&) override { ++stays; }
    int stays = 0;
};

// Runs the engine with the real Bullet simulation, so results are compared within tolerances and
// after enough frames for bodies to settle.
class BulletPhysicsTest : public ::testing::Test {
  protected:
    void SetUp() override { engine->SetPhysicsBackend(CreateBulletPhysicsBackend()); }
    Scene& load(SceneBuilder b) {
        // Static, so the counter goes on across tests and no scene name is ever registered twice
        // by this fixture.
        static int n = 0;
        std::string name = "BulletWorld" + std::to_string(++n);
        SceneManager::Register(name, std::move(b));
        SceneManager::LoadScene(name);
        engine->Step(1.0f / 60);
        return *SceneManager::GetActiveScene();
    }
    void frames(int n, float dt = 1.0f / 60) {
        for (int i = 0; i < n; ++i) engine->Step(dt);
    }
    test::TestEngine engine;
};

// Makes a box with a collider and no body, so it stands still. Callers that want it to move add a
// Rigidbody to the returned object.
GameObject& Box(Scene& s, const char* name, Vector3 at, Vector3 size, int layer = 0) {
    GameObject& o = s.add(name);
    o.layer = layer;
    o.transform().setPosition(at);
    o.add<BoxCollider>().size = size;
    return o;
}

TEST_F(BulletPhysicsTest, QueriesSeeShapesByLayerAndIgnoreTriggersForRays) {
    load([](Scene& s) {
        Box(s, "Near", {0, 0, 10}, {2, 2, 2});
        Box(s, "Far", {0, 0, 20}, {2, 2, 2}, 3);
        GameObject& ball = s.add("Ball");
        ball.transform().setPosition({10, 0, 0});
        ball.add<SphereCollider>().radius = 1;
        GameObject& zone = Box(s, "Zone", {0, 0, 5}, {4, 4, 1});
        zone.get<BoxCollider>()->isTrigger = true;
    });
    frames(1);
    RaycastHit hit;
    // The zone spans z 4.5 to 5.5 and lies in the ray's way, so a ray that counted triggers would
    // stop there first.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));  // through the trigger, onto Near
    EXPECT_EQ(hit.transform()->gameObject().name(), "Near");
    // The box is centred at 10 and is 2 deep, so its near face is at 9. The normal points back
    // toward the ray's origin.
    EXPECT_NEAR(hit.distance, 9, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1, 1e-3f);
    // The mask selects layer 3 alone, so the ray passes through Near and reaches the box behind
    // it.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, 1 << 3));
    EXPECT_EQ(hit.transform()->gameObject().name(), "Far");
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 8.5f));  // short of it
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 100, 1 << 5));

    auto names = [](const std::vector<Collider*>& v) {
        std::vector<std::string> out;
        for (Collider* c : v) out.push_back(c->gameObject().name());
        return out;
    };
    // The sphere reaches x = 9.5 and the ball's surface starts at 9, so they overlap although
    // neither contains the other's centre.
    EXPECT_EQ(names(Physics::OverlapSphere({9, 0, 0}, 0.5f)), std::vector<std::string>{"Ball"});
    // The box is given by half its size and covers z 4.5 to 10.5, which takes in Zone and the
    // front of Near. Unlike rays, overlaps do report triggers.
    EXPECT_EQ(names(Physics::OverlapBox({0, 0, 7.5f}, {1, 1, 3})),
              (std::vector<std::string>{"Near", "Zone"}));
    EXPECT_TRUE(Physics::OverlapSphere({0, 50, 0}, 1).empty());
}

// Short rays (a driver's look ahead) are answered from the backend's own grids and slabs, long
// ones by Bullet's trees and casts: both see the same thing.
TEST_F(BulletPhysicsTest, ShortRaysSeeWhatLongRaysSee) {
    load([](Scene& s) {
        test::AddGround(s);
        Box(s, "Wall", {0, 1, 12}, {6, 2, 1}).transform().setRotation(Quaternion::Euler(0, 30, 0));
        Box(s, "Tall", {-9, 3, 3}, {2, 6, 2}).transform().setRotation(Quaternion::Euler(10, 0, 20));
        Box(s, "Long", {40, 1, 0}, {60, 2, 3});  // wider than a grid cell
        GameObject& ball = s.add("Ball");
        ball.transform().setPosition({8, 1, 4});
        ball.add<SphereCollider>().radius = 1;
        GameObject& zone = Box(s, "Zone", {0, 1, 6}, {8, 2, 1});
        zone.get<BoxCollider>()->isTrigger = true;
        // A car-like body whose box sits off its origin.
        GameObject& car = s.add("Car");
        car.transform().setPosition({3, 0.5f, -8});
        car.transform().setRotation(Quaternion::Euler(0, -20, 0));
        auto& rb = car.add<Rigidbody>();
        rb.isKinematic = true;
        auto& chassis = car.add("Chassis").add<BoxCollider>();
        chassis.center = {0, 0.5f, 0.3f};
        chassis.size = {1.8f, 1, 4.4f};
    });
    frames(2);
    struct Ray {
        Vector3 from, to;
    };
    const Ray rays[] = {
        {{0, 1, 0}, {0, 1, 20}},         {{0, 1, 0}, {-9, 3, 3}},
        {{0, 1, 0}, {8, 1, 4}},          {{0, 1, 0}, {3, 1, -8}},
        {{0, 1, 0}, {60, 1, 0}},         {{3, 1, -8}, {3, 1, -30}},  // from inside the car
        {{-20, 0.5f, 0}, {20, 0.5f, 0}}, {{0, 5, 0}, {0, -5, 0}},
        {{2, 1.2f, -6}, {4, 0.8f, -10}}, {{-9, 8, 3}, {-9, -1, 3}},
        {{0, 3, 0}, {0, 3, 50}},         {{30, 0.2f, -5}, {30, 0.2f, 5}},
    };
    int hits = 0;
    for (const Ray& r : rays) {
        Vector3 d = r.to - r.from;
        Vector3 dir = d.normalized();
        RaycastHit shortHit, longHit;
        bool nearHit = Physics::Raycast(r.from, dir, shortHit, 90);
        bool farHit = Physics::Raycast(r.from, dir, longHit, 1000);
        std::string what =
            std::to_string(r.to.x) + "," + std::to_string(r.to.y) + "," + std::to_string(r.to.z);
        if (!farHit || longHit.distance > 90) {
            EXPECT_FALSE(nearHit) << what;
            continue;
        }
        ++hits;
        ASSERT_TRUE(nearHit) << what;
        EXPECT_EQ(shortHit.collider, longHit.collider) << what;
        EXPECT_NEAR(shortHit.distance, longHit.distance, 2e-3f) << what;
        EXPECT_NEAR(Vector3::Dot(shortHit.normal, longHit.normal), 1, 1e-3f) << what;
        EXPECT_NEAR((shortHit.point - longHit.point).magnitude(), 0, 2e-3f) << what;
    }
    EXPECT_GE(hits, 9);

    // Several rays at once, as a driver casts them, each as it would be cast alone.
    for (const Ray& r : rays) {
        Vector3 dir = (r.to - r.from).normalized();
        const Vector3 origins[3] = {r.from, r.from + Vector3{0.7f, 0, 0}, r.from + Vector3{0, 0.4f, -0.7f}};
        RaycastHit together[3];
        bool found[3];
        Physics::Raycasts(origins, dir, together, found, 60);
        for (int i = 0; i < 3; ++i) {
            RaycastHit alone;
            ASSERT_EQ(found[i], Physics::Raycast(origins[i], dir, alone, 60)) << i;
            if (!found[i]) continue;
            EXPECT_EQ(together[i].collider, alone.collider);
            EXPECT_EQ(together[i].distance, alone.distance);
        }
    }
}

TEST_F(BulletPhysicsTest, CollisionsEnterStayAndExitOnce) {
    Scene& s = load([](Scene& sc) {
        test::AddGround(sc);
        GameObject& crate = sc.add("Crate");
        crate.transform().setPosition({0, 3, 0});
        crate.add<Rigidbody>().mass = 20;
        crate.add<BoxCollider>().size = {1, 1, 1};
        crate.add<Hits>();
    });
    // Two seconds are ample for a 2.5 m fall, which takes about 0.7 seconds, and leave time for
    // many stay callbacks.
    frames(120);
    GameObject& crate = *s.findDeep("Crate");
    auto& hits = *crate.get<Hits>();
    // A one metre cube resting on ground at height 0 has its centre at 0.5.
    EXPECT_NEAR(crate.transform().position().y, 0.5f, 0.03f);
    // Exactly one entry: settling on the ground must not break the contact and start it anew.
    EXPECT_EQ(hits.log, std::vector<std::string>{"enter Ground"});
    EXPECT_GT(hits.stays, 10);

    // Lifted away by the game: one exit, and the body takes the new place.
    crate.transform().setPosition({0, 10, 0});
    // Zeroed so the crate starts from rest at its new height. In the three frames that follow it
    // falls only a centimetre or so, well within the 9.5 limit.
    crate.get<Rigidbody>()->velocity = {};
    frames(3);
    EXPECT_EQ(hits.log, (std::vector<std::string>{"enter Ground", "exit Ground"}));
    EXPECT_GT(crate.transform().position().y, 9.5f);
}

// A static shape the game moves, itself or through a parent, is met where it now stands, even
// when something read its new pose before the simulation stepped.
TEST_F(BulletPhysicsTest, MovedStaticShapesAreMetWhereTheGameLeftThem) {
    Scene& s = load([](Scene& sc) {
        GameObject& holder = sc.add("Holder");
        GameObject& wall = holder.add("Wall");
        wall.transform().setLocalPosition({0, 0, 10});
        wall.add<BoxCollider>().size = {2, 2, 2};
    });
    Transform& holder = s.findDeep("Holder")->transform();
    Transform& wall = s.findDeep("Wall")->transform();
    struct Case {
        const char* what;
        std::function<void()> move;
        float distance;  // along +z from the origin to the near face
    };
    // The moves add up from case to case. The wall's centre goes to 5 + 10 = 15, then 5 + 20 = 25,
    // then -5 + 20 = 15, and the near face is 1 less each time.
    for (const Case& c : {Case{"the parent",
                               [&] {
                                   holder.setPosition({0, 0, 5});
                               },
                               14},
                          Case{"the shape, read back at once",
                               [&] {
                                   wall.setLocalPosition({0, 0, 20});
                                   (void)wall.position();
                               },
                               24},
                          Case{"the parent, then the shape's pose read",
                               [&] {
                                   holder.setPosition({0, 0, -5});
                                   (void)wall.localToWorldMatrix();
                               },
                               14}}) {
        SCOPED_TRACE(c.what);
        c.move();
        frames(1);
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
    }
}

// Bodies resting on each other are solved together, apart from those elsewhere, and all of
// them fall and settle.
TEST_F(BulletPhysicsTest, StackedAndSeparateBodiesSettleWhereTheyRest) {
    Scene& s = load([](Scene& sc) {
        test::AddGround(sc);
        auto crate = [&](const char* name, Vector3 at, float mass) {
            GameObject& o = sc.add(name);
            o.transform().setPosition(at);
            o.add<Rigidbody>().mass = mass;
            o.add<BoxCollider>().size = {1, 1, 1};
        };
        crate("Bottom", {0, 0.5f, 0}, 20);
        // Starts a tenth of a metre above its resting place, so it has to land on the lower crate
        // and then stay at 1.5.
        crate("Top", {0, 1.6f, 0}, 40);  // heavier than what holds it up
        crate("Dropped", {30, 4, 0}, 20);
    });
    frames(180);
    EXPECT_NEAR(s.findDeep("Bottom")->transform().position().y, 0.5f, 0.03f);
    EXPECT_NEAR(s.findDeep("Top")->transform().position().y, 1.5f, 0.05f);
    // The height alone would not show a sideways slide, so x is checked too.
    EXPECT_NEAR(s.findDeep("Top")->transform().position().x, 0, 0.05f);
    EXPECT_NEAR(s.findDeep("Dropped")->transform().position().y, 0.5f, 0.03f);
}

// A body in the air touches nothing, so the solver has nothing to do for it but its gravity; one
// resting on the ground in the same world is held up as before.
TEST_F(BulletPhysicsTest, AThrownBodyFliesByItsVelocityGravityAndSpinBesideOneAtRest) {
    Scene& s = load([](Scene& sc) {
        test::AddGround(sc);
        GameObject& crate = sc.add("Crate");
        crate.transform().setPosition({40, 0.5f, 0});
        crate.add<Rigidbody>().mass = 20;
        crate.add<BoxCollider>().size = {1, 1, 1};
        GameObject& ball = sc.add("Thrown");
        ball.transform().setPosition({0, 100, 0});
        ball.add<Rigidbody>().angularDrag = 0;
        ball.add<BoxCollider>().size = {1, 1, 1};
    });
    GameObject& thrown = *s.findDeep("Thrown");
    auto& rb = *thrown.get<Rigidbody>();
    rb.velocity = {3, 10, 0};
    rb.angularVelocity = {0, 2, 0};
    const Vector3 start = thrown.transform().position();
    frames(60);  // one second
    const float g = -Physics::gravity.y;
    Vector3 at = thrown.transform().position() - start;
    EXPECT_NEAR(at.x, 3, 0.1f);
    EXPECT_NEAR(at.y, 10 - g / 2, 0.1f);
    EXPECT_NEAR(rb.velocity.y, 10 - g, 0.1f);
    EXPECT_NEAR(rb.velocity.x, 3, 1e-3f);
    // Two radians about the vertical, the spin kept.
    Vector3 fwd = thrown.transform().rotation() * Vector3{0, 0, 1};
    EXPECT_NEAR(fwd.x, std::sin(2.0f), 0.05f);
    EXPECT_NEAR(fwd.z, std::cos(2.0f), 0.05f);
    EXPECT_NEAR(rb.angularVelocity.y, 2, 1e-3f);
    EXPECT_NEAR(s.findDeep("Crate")->transform().position().y, 0.5f, 0.03f);
}

TEST_F(BulletPhysicsTest, SettingsChangesReachTheSimulation) {
    Scene& s = load([](Scene& sc) {
        test::AddGround(sc);
        GameObject& crate = sc.add("Crate");
        crate.transform().setPosition({0, 0.5f, 0});
        crate.add<Rigidbody>().mass = 20;
        crate.add<BoxCollider>().size = {1, 1, 1};
        GameObject& slider = sc.add("Slider");
        slider.transform().setPosition({5, 0.5f, 0});
        slider.add<Rigidbody>().constraints = RigidbodyConstraints::FreezePositionX;
        slider.add<BoxCollider>();
    });
    frames(30);
    GameObject& crate = *s.findDeep("Crate");
    // The larger box starts half a metre deep in the ground, and the simulation has to push it out
    // to a centre height of 1.
    crate.get<BoxCollider>()->size = {2, 2, 2};  // the shape is rebuilt: it now rests a metre up
    frames(90);
    EXPECT_NEAR(crate.transform().position().y, 1, 0.03f);

    auto& rb = *crate.get<Rigidbody>();
    // Set before the move, so gravity no longer acts. The height is then compared exactly, since
    // nothing should touch it.
    rb.isKinematic = true;
    crate.transform().setPosition({0, 6, 0});
    frames(30);
    EXPECT_FLOAT_EQ(crate.transform().position().y, 6);  // held where the game put it

    GameObject& slider = *s.findDeep("Slider");
    // Pushes equally along x and z. Movement along z proves the push arrived, so an unchanged x
    // can only come from the constraint.
    slider.get<Rigidbody>()->AddForce({500, 0, 500}, ForceMode::VelocityChange);
    frames(10);
    EXPECT_FLOAT_EQ(slider.transform().position().x, 5);
    EXPECT_GT(slider.transform().position().z, 1);
}

TEST_F(BulletPhysicsTest, InterpolatedBodiesMoveEveryFrameBetweenSteps) {
    for (bool smooth : {false, true}) {
        Scene& s = load([&](Scene& sc) {
            GameObject& ball = sc.add("Ball");
            ball.transform().setPosition({0, 100, 0});
            auto& rb = ball.add<Rigidbody>();
            rb.interpolate = smooth;
            ball.add<SphereCollider>();
        });
        GameObject& ball = *s.findDeep("Ball");
        // Lets the ball get under way first, so the frames counted below do not include the start
        // of the fall.
        frames(10, 1.0f / 144);
        // Counts frames that left the height unchanged. Sixty frames at 144 a second last about
        // 0.42 seconds and hold some 21 steps, so without smoothing about 39 frames stand still,
        // above the limit of 30.
        int still = 0;
        float last = ball.transform().position().y;
        for (int i = 0; i < 60; ++i) {
            frames(1, 1.0f / 144);
            float y = ball.transform().position().y;
            still += y == last;
            // The ball only falls, so a height above the last one would mean that smoothing had
            // jumped backwards.
            EXPECT_LE(y, last);
            last = y;
        }
        // At 144 frames a second on 50 steps, most frames have no step of their own.
        if (smooth)
            EXPECT_EQ(still, 0);
        else
            EXPECT_GT(still, 30);
    }
}

// A kinematic body put somewhere (built there, or moved there in one go) is placed, not swept:
// what it lands against is not struck at the speed of the jump.
TEST_F(BulletPhysicsTest, KinematicBodyPutNextToAnotherDoesNotStrikeIt) {
    // Away from the origin, so a body built there and swept from the origin would show it.
    const Vector3 o{500, 0, 300};
    for (bool builtThere : {false, true}) {
        SCOPED_TRACE(builtThere);
        Scene& s = load([&](Scene& sc) {
            // The floor is 1 thick and centred at -0.5, which puts its top at 0 and lets the crate
            // start already resting on it.
            Box(sc, "Floor", o + Vector3{0, -0.5f, 0}, {40, 1, 40});
            Box(sc, "Crate", o + Vector3{0, 0.5f, 0}, {1, 1, 1}).add<Rigidbody>().mass = 50;
            // In this round the lift is created later, right beside the crate, so it has no
            // earlier pose in the simulation.
            if (builtThere) return;
            // Starts 600 m away. Treated as motion within one step of a fiftieth of a second, the
            // jump would be a speed of some 30,000 metres a second.
            Box(sc, "Lift", o + Vector3{600, 0.5f, 0}, {1, 1, 1}).add<Rigidbody>().isKinematic = true;
        });
        frames(30);
        GameObject* lift = s.findDeep("Lift");
        if (builtThere) {
            // The boxes are 1 wide and 0.98 apart, so they overlap by 2 cm. Contact is certain,
            // and only a gentle push apart is acceptable.
            lift = &Box(s, "Lift", o + Vector3{0.98f, 0.5f, 0}, {1, 1, 1});
            lift->add<Rigidbody>().isKinematic = true;
        } else {
            lift->transform().setPosition(o + Vector3{0.98f, 0.5f, 0});
        }
        Rigidbody& crate = *s.findDeep("Crate")->get<Rigidbody>();
        // The peak is tracked on each frame, because a blow that friction soon absorbed would not
        // show in the final speed.
        float fastest = 0;
        for (int i = 0; i < 30; ++i) {
            frames(1);
            fastest = std::max(fastest, crate.velocity.magnitude());
        }
        EXPECT_LT(fastest, 1);
        EXPECT_LT(Vector3::Distance(crate.transform().position(), o + Vector3{0, 0.5f, 0}), 0.1f);
    }
}

TEST_F(BulletPhysicsTest, ConsoleReadsStateAndHoldsAxes) {
    CarControllerSettings::setControllerType(ControllerType::Mobile);
    Input::Reset();
    load([](Scene& s) {
        test::AddGround(s);
        test::AddCar(s, {0, 0.3f, 0}, {}, 0, "PlayerCar").object().add<PlayerDriver>();
        Box(s, "Crate", {10, 0.5f, 0}, {1, 1, 1});
    });
    Automation console(*engine);
    frames(60);
    EXPECT_EQ(console.Execute("axis throttle 1"), "ok");
    frames(120);
    std::string st = console.Execute("state PlayerCar");
    EXPECT_NE(st.find("position="), std::string::npos) << st;
    EXPECT_NE(st.find("gear="), std::string::npos) << st;
    EXPECT_NE(st.find("drifting=false"), std::string::npos) << st;
    auto* car = SceneManager::GetActiveScene()->findDeep("PlayerCar")->get<CarController>();
    EXPECT_GT(car->speed, 20);
    EXPECT_NE(st.find("speed=" + std::to_string(static_cast<int>(car->speed))), std::string::npos) << st;

    // Let go: the car coasts instead of keeping the throttle down.
    EXPECT_EQ(console.Execute("axis throttle 0"), "ok");
    frames(2);
    EXPECT_EQ(car->controls().throttle, 0);

    EXPECT_EQ(
        console.Execute("state Crate").rfind("position=10.00,0.50,0.00 rotation=0.00,0.00,0.00 velocity=", 0),
        0u);
    for (const char* bad :
         {"axis", "axis throttle", "axis throttle fast", "axis throttle nan", "state", "state Nobody"})
        EXPECT_EQ(console.Execute(bad).rfind("error: ", 0), 0u) << bad;
    EXPECT_EQ(console.Execute("axis steering 5"), "ok");  // held at full lock, not beyond
    EXPECT_EQ(Input::GetAxis("Horizontal"), 1);
    Input::Reset();
    CarControllerSettings::setControllerType(ControllerType::Keyboard);
}

TEST_F(BulletPhysicsTest, ConsolePlacesACarWhereAskedAndItStaysThereAtRest) {
    CarControllerSettings::setControllerType(ControllerType::Mobile);
    Input::Reset();
    load([](Scene& s) {
        test::AddGround(s);
        test::AddCar(s, {0, 0.3f, 0}, {}, 0, "PlayerCar").object().add<PlayerDriver>();
        Box(s, "Crate", {30, 0.5f, 0}, {1, 1, 1}).transform().setRotation(Quaternion::Euler(0, 90, 0));
    });
    Automation console(*engine);
    auto* car = SceneManager::GetActiveScene()->findDeep("PlayerCar")->get<CarController>();
    Transform& body = car->body()->transform();
    auto flat = [](Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); };
    frames(60);  // parked, on its brakes

    // Standing, it is put elsewhere and stays there, not pulled back to where it stood.
    EXPECT_EQ(console.Execute("place PlayerCar -20 0.3 10 90"), "ok");
    frames(180);
    EXPECT_LT(flat(body.position(), {-20, 0, 10}), 0.05f);
    EXPECT_NEAR(body.eulerAngles().y, 90, 1);

    // Moving, it stops where it is put; beside another object, in that object's frame.
    EXPECT_EQ(console.Execute("axis throttle 1"), "ok");
    frames(90);
    EXPECT_GT(car->speed, 15);
    EXPECT_EQ(console.Execute("axis throttle 0"), "ok");
    EXPECT_EQ(console.Execute("place PlayerCar at Crate 0 0.3 -6 180"), "ok");
    EXPECT_EQ(car->body()->velocity.magnitude(), 0);
    frames(120);
    EXPECT_LT(flat(body.position(), {24, 0, 0}), 0.1f);  // 6 m behind the crate, which faces +x
    EXPECT_LT(car->body()->velocity.magnitude(), 0.05f);
    float yaw = body.eulerAngles().y;
    EXPECT_NEAR(yaw > 180 ? yaw - 360 : yaw, -90, 1);

    for (const char* bad :
         {"place", "place PlayerCar", "place PlayerCar 1 2", "place PlayerCar 1 two 3",
          "place PlayerCar 1 nan 3", "place PlayerCar 1 2 3 4 5", "place Nobody 1 2 3",
          "place PlayerCar at Nobody", "place PlayerCar at Crate 1 2", "place PlayerCar at"})
        EXPECT_EQ(console.Execute(bad).rfind("error: ", 0), 0u) << bad;
    EXPECT_LT(flat(body.position(), {24, 0, 0}), 0.1f);  // a refused line moves nothing
    Input::Reset();
    CarControllerSettings::setControllerType(ControllerType::Keyboard);
}

}  // namespace
