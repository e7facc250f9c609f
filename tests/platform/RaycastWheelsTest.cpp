// The ray-cast wheels and their ground grid on a world of our own: triangles filed by the grid,
// round shapes answered by a fake world behind the seam, and a body as plain numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/core/Object.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/detail/RaycastWheels.hpp"

using namespace kavrel;
using namespace kavrel::wheels;

namespace {

// Spheres behind the seam, each its own ground; it counts the rays it was asked.
struct SphereWorld : RayCastWorld {
    struct Sphere {
        Vector3 c;
        float r;
        Collider* collider = nullptr;
    };
    std::vector<Sphere> spheres;
    int asked = 0;

    bool RayShape(GroundId shape, Vector3 from, Vector3 to, RayHit& hit) override {
        ++asked;
        const Sphere& s = *static_cast<const Sphere*>(shape);
        Vector3 d = to - from, m = from - s.c;
        float a = Vector3::Dot(d, d), b = Vector3::Dot(m, d), c = Vector3::Dot(m, m) - s.r * s.r;
        float disc = b * b - a * c;
        if (disc < 0) return false;
        float f = (-b - std::sqrt(disc)) / a;
        if (f < 0 || f >= hit.fraction) return false;
        Vector3 p = from + d * f;
        hit = {f, shape, p, (p - s.c) * 3, false};  // not unit: the wheels make it so
        return true;
    }
    Collider* ColliderOf(GroundId ground) override {
        for (Sphere& s : spheres)
            if (&s == ground) return s.collider;
        return nullptr;
    }
};

// A flat square of ground at height y, two triangles a side of `cell` metres.
void AddFloor(GroundGrid& g, float y, float half, float cell, GroundId owner) {
    for (float x = -half; x < half; x += cell)
        for (float z = -half; z < half; z += cell) {
            Vector3 a{x, y, z}, b{x + cell, y, z}, c{x, y, z + cell}, d{x + cell, y, z + cell};
            g.AddTriangle(a, c, b, owner);
            g.AddTriangle(b, c, d, owner);
        }
}

int kFloor, kRoad, kOther;  // owners by address

TEST(GroundGridTest, RaysFindTheNearestGroundUnderThem) {
    GroundGrid g;
    SphereWorld world;
    world.spheres.reserve(4);
    AddFloor(g, 0, 100, 20, &kFloor);
    // A ramp of road 0.5 m above the floor over x 30..50, and a bollard on the floor.
    g.AddTriangle({30, 0.5f, -10}, {30, 0.5f, 10}, {50, 0.5f, -10}, &kRoad);
    g.AddTriangle({50, 0.5f, -10}, {30, 0.5f, 10}, {50, 0.5f, 10}, &kRoad);
    world.spheres.push_back({{-40, 0, 0}, 1});
    auto& bollard = world.spheres.back();
    g.AddShape(&bollard, {-41, -1, -1}, {-39, 1, 1});

    struct Case {
        const char* what;
        Vector3 from;
        GroundId ground;
        float y;
    };
    const Case cases[] = {
        {"floor", {5, 2, 7}, &kFloor, 0},
        {"floor on a cell edge", {16, 2, 32}, &kFloor, 0},
        {"road over the floor", {40, 2, 0}, &kRoad, 0.5f},
        {"bollard over the floor", {-40, 2, 0.2f}, &bollard, 0.98f},
        {"nothing past the edge", {150, 2, 0}, nullptr, 0},
    };
    for (const Case& c : cases) {
        GroundMemo memo;
        RayHit hit;
        g.Ray(c.from, c.from - Vector3{0, 3, 0}, memo, world, hit);
        EXPECT_EQ(hit.ground, c.ground) << c.what;
        if (!c.ground) continue;
        EXPECT_NEAR(hit.point.y, c.y, 0.02f) << c.what;
        EXPECT_NEAR(hit.fraction, (2 - hit.point.y) / 3, 1e-4f) << c.what;
        if (hit.unit) {
            EXPECT_NEAR(hit.normal.y, 1, 1e-5f) << c.what;  // ours face the ray
        }
    }
    // Only the ray over the bollard asked the world: the others passed its box by.
    EXPECT_EQ(world.asked, 1);

    // A ray up from below meets the floor's underside, its normal turned to face the ray.
    GroundMemo memo;
    RayHit up;
    g.Ray({5, -1, 5}, {5, 1, 5}, memo, world, up);
    ASSERT_EQ(up.ground, &kFloor);
    EXPECT_NEAR(up.normal.y, -1, 1e-5f);
}

TEST(GroundGridTest, WheelsLookCellsUpAgainOnlyWhenTheyMoveOrTheGroundChanges) {
    GroundGrid g;
    SphereWorld world;
    AddFloor(g, 0, 40, 20, &kFloor);
    GroundMemo memo;
    RayHit hit;
    g.Ray({1, 1, 1}, {1, -1, 1}, memo, world, hit);
    ASSERT_EQ(hit.ground, &kFloor);
    uint64_t build = g.build();
    EXPECT_EQ(memo.tris[0].build, build);

    // Rebuilt one metre higher: the memo of the old build is not trusted.
    g.Clear();
    AddFloor(g, 1, 40, 20, &kOther);
    EXPECT_NE(g.build(), build);
    RayHit again;
    g.Ray({1, 2, 1}, {1, -1, 1}, memo, world, again);
    EXPECT_EQ(again.ground, &kOther);
    EXPECT_NEAR(again.point.y, 1, 1e-5f);

    // A triangle wider than the grid files is found from anywhere.
    g.AddTriangle({-1e5f, 3, -1e5f}, {-1e5f, 3, 1e5f}, {1e5f, 3, -1e5f}, &kRoad);
    RayHit wide;
    g.Ray({-300, 5, -200}, {-300, 0, -200}, memo, world, wide);
    EXPECT_EQ(wide.ground, &kRoad);
}

// One memo carried by a wheel across cell edges, on both sides of the origin, finds the ground of
// the cell it is over: each cell holds a patch of its own height that stops short of its edges,
// so the ground of any other cell is not met there.
TEST(GroundGridTest, AWheelCarriedAcrossCellEdgesFindsTheGroundOfItsCell) {
    GroundGrid g;
    SphereWorld world;
    const float cell = GroundGrid::kTriCell;
    auto height = [](int cx, int cz) {
        return 0.1f * static_cast<float>(cx + 4) + static_cast<float>(cz + 4);
    };
    for (int cx = -3; cx <= 2; ++cx)
        for (int cz = -3; cz <= 2; ++cz) {
            float x0 = cx * cell + 0.5f, x1 = (cx + 1) * cell - 0.5f;
            float z0 = cz * cell + 0.5f, z1 = (cz + 1) * cell - 0.5f, y = height(cx, cz);
            g.AddTriangle({x0, y, z0}, {x0, y, z1}, {x1, y, z0}, &kFloor);
            g.AddTriangle({x1, y, z0}, {x0, y, z1}, {x1, y, z1}, &kFloor);
        }
    // Over cell (cx, cz) at an offset into it: along x, along z, back, across both, and jumps.
    struct Step {
        int cx, cz;
        float dx, dz;
    };
    const Step path[] = {{0, 0, 1, 1},  {0, 0, 7, 7},   {1, 0, 1, 7},   {0, 0, 7, 7},     {0, 1, 7, 1},
                         {-1, 0, 7, 4}, {-1, -1, 7, 7}, {-2, -1, 1, 7}, {-2, -2, 4, 4},   {2, 2, 4, 4},
                         {-3, 2, 1, 1}, {-3, 2, 7, 7},  {-3, -3, 4, 4}, {0, -1, 4, 7.4f}, {0, 0, 4, 0.6f}};
    GroundMemo carried;
    for (const Step& s : path) {
        Vector3 top{s.cx * cell + s.dx, 10, s.cz * cell + s.dz};
        RayHit hit;
        g.Ray(top, top - Vector3{0, 12, 0}, carried, world, hit);
        ASSERT_EQ(hit.ground, &kFloor) << s.cx << "," << s.cz;
        EXPECT_NEAR(hit.point.y, height(s.cx, s.cz), 1e-4f) << s.cx << "," << s.cz;
    }
}

TEST(GroundGridTest, BodiesAboveTheTrianglesAreFarFromThem) {
    GroundGrid g;
    AddFloor(g, 0, 100, 20, &kFloor);
    g.AddTriangle({0, 0, 0}, {0, 2, 5}, {5, 0, 0}, &kRoad);  // a ramp up to 2 m
    using N = GroundGrid::Nearness;
    EXPECT_EQ(g.TrianglesNear(&kFloor, {-60, 0.1f, -60}, {-55, 2, -55}), N::Far);  // a car's box above it
    EXPECT_EQ(g.TrianglesNear(&kFloor, {-60, -0.1f, -60}, {-55, 2, -55}), N::Near);
    EXPECT_EQ(g.TrianglesNear(&kFloor, {1, 1, 1}, {2, 2, 2}), N::Far);  // the ramp is not the floor
    EXPECT_EQ(g.TrianglesNear(&kRoad, {1, 1, 1}, {2, 2, 2}), N::Near);
    EXPECT_EQ(g.TrianglesNear(&kFloor, {-100, 1, -100}, {100, 2, 100}), N::TooBig);
}

// A 1.2 t box on four wheels, its centre of mass at the origin, as the backend would hand it
// over: axes, inverse mass and inverse inertia.
WheelBody Car(Vector3 velocity = {}, Vector3 spin = {}) {
    WheelBody b;
    b.invMass = 1 / 1200.0f;
    const float ix = 1200 * (0.9f * 0.9f + 4.2f * 4.2f) / 12, iy = 1200 * (1.8f * 1.8f + 4.2f * 4.2f) / 12,
                iz = 1200 * (1.8f * 1.8f + 0.9f * 0.9f) / 12;
    b.invInertia[0] = {1 / ix, 0, 0};
    b.invInertia[1] = {0, 1 / iy, 0};
    b.invInertia[2] = {0, 0, 1 / iz};
    b.gravity = {0, -9.81f, 0};
    b.velocity = velocity;
    b.angularVelocity = spin;
    return b;
}

struct Wheel {
    GameObject holder{"Wheel"};
    WheelCollider& w = holder.add<WheelCollider>();
    WheelState st;
    explicit Wheel(Vector3 mount) {
        w.radius = 0.33f;
        w.suspensionDistance = 0.25f;
        st.mountFromCom = mount;
    }
};

TEST(RaycastWheelsTest, TheBodyTakesImpulsesAsARigidBodyDoes) {
    WheelBody b = Car({1, 0, 0});
    Vector3 at{0.8f, -0.4f, 1.3f};
    // A push through the centre of mass only moves it; one off the centre also turns it.
    b.ApplyImpulse({0, 120, 0}, {0, 0, 0});
    EXPECT_NEAR(b.velocity.y, 0.1f, 1e-6f);
    EXPECT_EQ(b.angularVelocity, Vector3{});
    b.ApplyImpulse({0, 120, 0}, at);
    Vector3 torque = Vector3::Cross(at, {0, 120, 0});
    EXPECT_NEAR(b.angularVelocity.x, torque.x * b.invInertia[0].x, 1e-6f);
    EXPECT_NEAR(b.angularVelocity.z, torque.z * b.invInertia[2].z, 1e-6f);
    // The point then moves as the spin says, and the mass a push there meets is less than the body's.
    Vector3 vp = b.VelocityAt(at);
    EXPECT_NEAR(vp.y, b.velocity.y + b.angularVelocity.z * at.x - b.angularVelocity.x * at.z, 1e-6f);
    float denom = b.ImpulseDenominator(at, {0, 1, 0});
    EXPECT_GT(denom, b.invMass);
    EXPECT_NEAR(b.ImpulseDenominator({0, 0, 0}, {0, 1, 0}), b.invMass, 1e-9f);
    // A locked axis takes nothing.
    b.linearFactor = {1, 0, 1};
    float vy = b.velocity.y;
    b.ApplyImpulse({0, 500, 0}, {});
    EXPECT_EQ(b.velocity.y, vy);
}

TEST(RaycastWheelsTest, TheSpringHoldsTheCarAndTheTyreHoldsAgainstSlip) {
    GroundGrid g;
    SphereWorld world;
    AddFloor(g, 0, 50, 20, &kFloor);
    const float h = 0.01f;
    // Mounts 0.45 m above a floor 0.5 m below the centre of mass: the springs are compressed.
    WheelBody b = Car();
    b.com = {0, 0.5f, 0};
    std::vector<std::unique_ptr<Wheel>> wheels;
    for (Vector3 m :
         {Vector3{-0.8f, -0.05f, 1.3f}, {0.8f, -0.05f, 1.3f}, {-0.8f, -0.05f, -1.3f}, {0.8f, -0.05f, -1.3f}})
        wheels.push_back(std::make_unique<Wheel>(m));
    for (auto& wh : wheels) Suspend(wh->w, wh->st, b, h, g, world);
    // Compressed by what the floor leaves of the ray; at rest the first wheel's damper adds
    // nothing, and the others' dampers only what the body's first push moved their mounts by.
    const float length = 0.25f + 2 * 0.33f, x = length - (0.45f + 0.33f);
    EXPECT_NEAR(wheels[0]->st.force, JointSpring{}.spring * x, 1.0f);
    float pushed = 0;
    for (auto& wh : wheels) {
        ASSERT_TRUE(wh->w.isGrounded);
        EXPECT_NEAR(wh->w.compression, x / 0.25f, 1e-3f);
        EXPECT_NEAR(wh->st.force, JointSpring{}.spring * x, JointSpring{}.spring * x * 0.02f);
        pushed += wh->st.force * h;
    }
    EXPECT_NEAR(b.velocity.y, pushed * b.invMass, 1e-4f);

    // Sliding sideways at 3 m/s: the tyres push back, never past a stop.
    b.velocity = {3, 0, 0};
    b.angularVelocity = {};
    for (auto& wh : wheels) Grip(wh->w, wh->st, b, h, world);
    EXPECT_LT(b.velocity.x, 3);
    EXPECT_GE(b.velocity.x, 0);
    EXPECT_GT(wheels[0]->w.groundHit.sidewaysSlip, 0);
    EXPECT_NEAR(wheels[0]->w.groundHit.normal.y, 1, 1e-5f);

    // Braked hard at walking pace: held, not thrown backwards.
    b.velocity = {0, 0, 1};
    for (auto& wh : wheels) {
        wh->w.brakeTorque = 5000;
        Grip(wh->w, wh->st, b, h, world);
    }
    EXPECT_GE(b.velocity.z, -1e-4f);
    EXPECT_LT(b.velocity.z, 1);
    EXPECT_EQ(wheels[0]->w.rpm, 0);  // a locked wheel
}

TEST(RaycastWheelsTest, AWheelOffTheGroundSpinsFreeAndOneWithoutABodyIsNotOnIt) {
    GroundGrid g;
    SphereWorld world;
    AddFloor(g, 0, 50, 20, &kFloor);
    WheelBody b = Car();
    b.com = {0, 5, 0};  // high in the air
    Wheel wh({0, -0.05f, 0});
    wh.w.motorTorque = 330;
    Suspend(wh.w, wh.st, b, 0.01f, g, world);
    EXPECT_FALSE(wh.w.isGrounded);
    EXPECT_FALSE(wh.st.grounded);
    EXPECT_GT(wh.w.rpm, 0);
    EXPECT_EQ(b.velocity, Vector3{});  // nothing pushed
    wh.w.brakeTorque = 10;
    Suspend(wh.w, wh.st, b, 0.01f, g, world);
    EXPECT_EQ(wh.w.rpm, 0);

    // Over a sphere of the world, the wheel's contact names that sphere's collider.
    GameObject stone("Stone");
    auto& collider = stone.add<SphereCollider>();
    world.spheres.push_back({{0, 4, 0}, 0.5f, &collider});
    g.AddShape(&world.spheres.back(), {-0.5f, 3.5f, -0.5f}, {0.5f, 4.5f, 0.5f});
    Suspend(wh.w, wh.st, b, 0.01f, g, world);
    ASSERT_TRUE(wh.w.isGrounded);
    EXPECT_NEAR(wh.st.n.magnitude(), 1, 1e-5f);
    Grip(wh.w, wh.st, b, 0.01f, world);
    EXPECT_EQ(wh.w.groundHit.collider, &collider);

    wh.w.isGrounded = true;
    Unsupported(wh.w, wh.st);
    EXPECT_FALSE(wh.w.isGrounded);
    EXPECT_FALSE(wh.st.grounded);
}

}  // namespace
