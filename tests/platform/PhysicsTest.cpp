#include <gtest/gtest.h>

#include <functional>

#include "platform/physics/Physics.hpp"

using namespace kavrel;

namespace {

TEST(RigidbodyTest, ForceModes) {
    GameObject car("Car");
    auto& rb = car.add<Rigidbody>();
    rb.mass = 1000;
    // An impulse is divided by the mass, 2000 / 1000 = 2, while a velocity change below is added
    // as it is.
    rb.AddForce({0, 0, 2000}, ForceMode::Impulse);
    EXPECT_FLOAT_EQ(rb.velocity.z, 2);
    rb.AddForce({1, 0, 0}, ForceMode::VelocityChange);
    EXPECT_FLOAT_EQ(rb.velocity.x, 1);
    rb.AddForce({0, 5000, 0});  // gathered for the next step
    rb.AddForce({0, 1, 0}, ForceMode::Acceleration);
    // The plain force counts as 5000 / 1000 = 5 and the acceleration as 1. Both only gather here;
    // the velocity must not move yet.
    EXPECT_FLOAT_EQ(rb.pendingAcceleration.y, 6);
    EXPECT_FLOAT_EQ(rb.velocity.y, 0);

    rb.isKinematic = true;
    // A kinematic body ignores forces, so z keeps the 2 from before.
    rb.AddForce({0, 0, 1e6f}, ForceMode::Impulse);
    EXPECT_FLOAT_EQ(rb.velocity.z, 2);
}

TEST(ColliderTest, BodyIsFoundAboveAndBoundsFollowTheTransform) {
    GameObject car("Car");
    auto& rb = car.add<Rigidbody>();
    car.transform().setLocalPosition({0, 1, 0});
    // Two levels below the body, so the search has to climb past a parent without a Rigidbody.
    GameObject& body = car.add("Body").add("Body_0(Clone)");
    auto& box = body.add<BoxCollider>();
    box.size = {2, 1, 4};
    box.center = {0, 0.5f, 0};
    EXPECT_EQ(box.attachedRigidbody(), &rb);
    Bounds b = box.bounds();
    // The car's height of 1 plus the box's own offset of 0.5.
    EXPECT_NEAR(b.center.y, 1.5f, 1e-5f);
    EXPECT_NEAR(b.size.z, 4, 1e-5f);

    GameObject loose("Cone");
    EXPECT_EQ(loose.add<SphereCollider>().attachedRigidbody(), nullptr);
}

TEST(WheelColliderTest, PoseHangsOrSitsAndSteers) {
    GameObject car("Car");
    car.transform().setLocalPosition({0, 2, 0});
    auto& w = car.add("FL").add<WheelCollider>();
    w.suspensionDistance = 0.3f;
    w.center = {0, 0.1f, 0};
    Vector3 pos;
    Quaternion rot;

    // An ungrounded wheel hangs at the end of its travel: 2 + 0.1 - 0.3 = 1.8.
    w.GetWorldPose(pos, rot);  // in the air: full travel
    EXPECT_NEAR(pos.y, 2 + 0.1f - 0.3f, 1e-5f);

    w.isGrounded = true;
    // Half compressed leaves half the travel, 0.3 * (1 - 0.5) = 0.15, so the wheel sits at 1.95.
    w.compression = 0.5f;
    w.steerAngle = 30;
    w.GetWorldPose(pos, rot);
    EXPECT_NEAR(pos.y, 2 + 0.1f - 0.15f, 1e-5f);
    Vector3 fwd = rot * Vector3::forward();
    EXPECT_NEAR(fwd.x, std::sin(30 * kDeg2Rad), 1e-4f);

    WheelHit hit;
    w.groundHit.force = 42;
    EXPECT_TRUE(w.GetGroundHit(hit));
    EXPECT_FLOAT_EQ(hit.force, 42);
    w.isGrounded = false;
    // The stored hit is still there, but it is only reported while the wheel is grounded.
    EXPECT_FALSE(w.GetGroundHit(hit));
}

// A backend rebuilds a body or shape only when its settings version moved.
TEST(ColliderTest, SettingsVersionMovesOnEveryChangeAndOnlyThen) {
    GameObject o("O");
    auto& box = o.add<BoxCollider>();
    auto& wheel = o.add<WheelCollider>();
    auto& mesh = o.add<MeshCollider>();
    auto& rb = o.add<Rigidbody>();
    struct Case {
        const char* what;
        std::function<uint64_t()> version;
        std::function<void()> change;
    };
    // Order matters: the last case copies the mass of 900 set just before it into drag. The copy
    // must carry the value and still move the version.
    const Case cases[] = {
        {"box size", [&] { return box.settingsVersion(); },
         [&] {
             box.size = {2, 2, 2};
         }},
        {"trigger flag", [&] { return box.settingsVersion(); }, [&] { box.isTrigger = true; }},
        {"wheel radius", [&] { return wheel.settingsVersion(); }, [&] { wheel.radius = 0.4f; }},
        {"wheel spring part", [&] { return wheel.settingsVersion(); },
         [&] { wheel.suspensionSpring.edit().spring = 1000; }},
        {"mesh", [&] { return mesh.settingsVersion(); }, [&] { mesh.sharedMesh = Mesh::Box(); }},
        {"body mass", [&] { return rb.settingsVersion(); }, [&] { rb.mass = 900; }},
        {"body copied setting", [&] { return rb.settingsVersion(); }, [&] { rb.drag = rb.mass; }},
    };
    for (const Case& c : cases) {
        uint64_t before = c.version();
        c.change();
        EXPECT_GT(c.version(), before) << c.what;
    }
    // Reading, and what the simulation writes each step, leave it alone.
    uint64_t w = wheel.settingsVersion(), r = rb.settingsVersion();
    // These reads are summed and checked at the end, which also confirms that the cases above
    // stored their values.
    float sum = wheel.radius + wheel.suspensionSpring->spring + rb.mass;
    wheel.motorTorque = 100;
    wheel.rpm = 300;
    rb.velocity = {1, 0, 0};
    EXPECT_EQ(wheel.settingsVersion(), w);
    EXPECT_EQ(rb.settingsVersion(), r);
    EXPECT_FLOAT_EQ(sum, 0.4f + 1000 + 900);
    EXPECT_FLOAT_EQ(rb.drag, 900);
}

}  // namespace
