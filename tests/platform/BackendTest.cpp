// The engine's backends: what they are told as components come and go, when in the frame they
// are called, and how the physics step's touching pairs become callbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Audio.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/net/NetworkIdentity.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "tests/platform/RecordingBackends.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
using Lines = std::vector<std::string>;

namespace {

// A component that belongs to no registry, so the expected join list below must not mention it.
struct Marker : Component {};

class BackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Time::setFixedDeltaTime(1.0f / 60.0f);
        // Only the physics logs joins and leaves, so each shows once (the renderer hears of none).
        auto r = std::make_unique<test::RecordingRender>(log);
        auto p = std::make_unique<test::ScriptedPhysics>(log);
        render = r.get();
        physics = p.get();
        engine->SetRenderBackend(std::move(r));
        engine->SetPhysicsBackend(std::move(p));
        engine->SetAudioBackend(std::make_unique<test::RecordingAudio>(log, false));
        engine->SetNetBackend(std::make_unique<test::RecordingNet>(log, false));
    }
    Scene& load(const std::string& name, SceneBuilder b) {
        SceneManager::Register(name, std::move(b));
        SceneManager::LoadScene(name);
        engine->Step(1.0f / 60.0f);
        return *SceneManager::GetActiveScene();
    }
    // The log from here on, without the per-frame calls.
    Lines registryLines() {
        Lines out;
        for (auto& l : log)
            if (l[0] == '+' || l[0] == '-') out.push_back(l);
        log.clear();
        return out;
    }
    test::CallLog log;  // before the engine, which still logs as it goes
    test::TestEngine engine;
    test::RecordingRender* render = nullptr;
    test::ScriptedPhysics* physics = nullptr;
};

TEST_F(BackendTest, ComponentsJoinOnEnableAndLeaveOnDisableAndDestroy) {
    Scene& s = load("Registered", [](Scene& sc) {
        sc.add("Body").add<MeshRenderer>();
        sc.add("Sun").add<Light>();
        sc.add("Cam").add<Camera>();
        auto& car = sc.add("Car");
        car.add<Rigidbody>();
        car.add("Shell").add<BoxCollider>();
        car.add("Wheel").add<WheelCollider>();
        sc.add("Horn").add<AudioSource>();
        sc.add("Peer").add<NetworkIdentity>();
        sc.add("Marker").add<Marker>();
        auto& hidden = sc.add("Hidden");
        hidden.add<SphereCollider>();
        // Switched off while the scene is being built, so its collider must not join until the
        // object is activated later on.
        hidden.SetActive(false);
    });
    EXPECT_EQ(registryLines(),
              (Lines{"+Renderer Body", "+Light Sun", "+Camera Cam", "+Rigidbody Car", "+Collider Shell",
                     "+WheelCollider Wheel", "+AudioSource Horn", "+NetworkIdentity Peer"}));
    // A live view of the engine's lists, not a snapshot: the same reference is checked again after
    // each change below.
    const Registries& reg = engine->registries();
    auto* body = s.find("Body")->get<MeshRenderer>();
    auto* shell = s.find("Car/Shell")->get<BoxCollider>();
    EXPECT_TRUE(reg.renderers.contains(body));
    EXPECT_TRUE(reg.colliders.contains(shell));
    EXPECT_EQ(reg.colliders.size(), 1u) << "the wheel is listed with the wheels only";
    EXPECT_EQ(reg.wheelColliders.size(), 1u);

    body->setEnabled(false);
    // Deactivating the car takes its children's colliders out as well, parent first.
    s.find("Car")->SetActive(false);
    // Destroy() takes effect later: the horn's leave line is missing from the list below and shows
    // up only after the next step.
    Destroy(*s.find("Horn"));
    EXPECT_EQ(registryLines(),
              (Lines{"-Renderer Body", "-Rigidbody Car", "-Collider Shell", "-WheelCollider Wheel"}));
    engine->Step(1.0f / 60.0f);
    EXPECT_EQ(registryLines(), (Lines{"-AudioSource Horn"}));
    EXPECT_FALSE(reg.renderers.contains(body));
    EXPECT_TRUE(reg.colliders.empty());
    EXPECT_TRUE(reg.audioSources.empty());

    s.find("Hidden")->SetActive(true);
    body->setEnabled(true);
    s.find("Car")->SetActive(true);
    EXPECT_EQ(registryLines(), (Lines{"+Collider Hidden", "+Renderer Body", "+Rigidbody Car",
                                      "+Collider Shell", "+WheelCollider Wheel"}));
    // A later backend first hears of everything already there.
    test::CallLog late;
    engine->SetAudioBackend(std::make_unique<test::RecordingAudio>(late));
    // With the horn gone and the hidden sphere active, eight components are registered. No frame
    // has run since the backend was set, so the new log holds one join line for each and nothing
    // else.
    EXPECT_EQ(late.size(), reg.total());
    engine->SetAudioBackend(nullptr);  // `late` goes with this test

    load("Empty", [](Scene& sc) { sc.add("Nothing"); });
    Lines left = registryLines();
    // The same eight must all leave with the old scene. The new scene's only object has no
    // component that joins a registry, so no + line may appear.
    EXPECT_EQ(left.size(), 8u);
    for (auto& l : left) EXPECT_EQ(l[0], '-') << l;
    EXPECT_EQ(reg.total(), 0u);
}

// Callbacks that turn a component straight back on or off leave the lists matching its state.
struct Stubborn : MeshRenderer {
    // Each flag makes a callback undo the very change that triggered it, so setEnabled() is
    // entered again before the outer call has returned.
    bool refuseOff = false, refuseOn = false;
    void OnDisable() override {
        if (refuseOff) setEnabled(true);
    }
    void OnEnable() override {
        if (refuseOn) setEnabled(false);
    }
};

TEST_F(BackendTest, ListsMatchStateWhenCallbacksChangeTheirMinds) {
    Scene& s = load("Stubborn", [](Scene& sc) { sc.add("Body").add<Stubborn>(); });
    auto* r = s.find("Body")->get<Stubborn>();
    r->refuseOff = true;
    // The component ends up enabled despite this call, so it must still be in the list afterwards.
    r->setEnabled(false);
    EXPECT_TRUE(r->enabled());
    EXPECT_TRUE(engine->registries().renderers.contains(r));
    r->refuseOff = false;
    r->refuseOn = true;
    // With refuseOff cleared this switch-off holds. The next call tries to enable it, OnEnable()
    // reverses that, and the list must end without it.
    r->setEnabled(false);
    r->setEnabled(true);
    EXPECT_FALSE(r->enabled());
    EXPECT_FALSE(engine->registries().renderers.contains(r));
}

TEST_F(BackendTest, EachFramesCallsComeInOrderAndDrawGetsTheRegisteredWork) {
    load("Drawn", [](Scene& sc) {
        sc.add("Far").add<Camera>().depth = 5;
        auto& near = sc.add("Near").add<Camera>();
        near.depth = -1;
        near.backgroundColor = Color::red();
        sc.add("Sun").add<Light>();
        auto& a = sc.add("A");
        a.transform().setLocalPosition({3, 0, 10});
        a.add<MeshRenderer>().mesh = Mesh::Box();
        a.add("B").add<MeshRenderer>().mesh = Mesh::Box();
        auto& off = sc.add("Off");
        off.add<MeshRenderer>().mesh = Mesh::Box();
        off.SetActive(false);
        sc.add("Horn").add<AudioSource>();
    });
    log.clear();
    engine->Step(1.0f / 60.0f);
    EXPECT_EQ(log, (Lines{"receive", "step", "send", "draw", "mix 1"}));
    const DrawList& f = render->last;
    ASSERT_EQ(f.views.size(), 2u);
    EXPECT_EQ(f.views[0].background.r, 1) << "the lower depth draws first";
    EXPECT_EQ(f.lighting.points.size(), 1u);
    for (const ViewDraw& v : f.views) {
        ASSERT_EQ(v.opaque.size(), 2u) << "the renderer on the inactive object is not drawn";
        for (const MeshDraw& d : v.opaque) EXPECT_NEAR(d.model(0, 3), 3, 1e-5);
    }
    EXPECT_EQ(f.meshes.size(), 2u) << "each mesh once in the frame's table, though both views draw it";
    // Two fixed steps in a long frame: the simulation steps after each.
    log.clear();
    engine->Step(2.0f / 60.0f);
    EXPECT_EQ(log, (Lines{"receive", "step", "step", "send", "draw", "mix 1"}));
}

TEST_F(BackendTest, CopiesOfOneMeshInOneMaterialAreDrawnAsOneInstancedCall) {
    load("Copies", [](Scene& sc) {
        sc.add("Cam").add<Camera>();
        auto& sun = sc.add("Sun").add<Light>();
        sun.type = Light::Type::Directional;
        sun.shadows = Light::Shadows::Hard;
        sun.transform().setLocalEulerAngles({50, 0, 0});
        auto box = Mesh::Box();
        auto grey = std::make_shared<Material>("Standard", "Grey"),
             red = std::make_shared<Material>("Standard", "Red");
        red->SetColor("_BaseColor", Color::red());
        for (int i = 0; i < 8; ++i) {
            auto& o = sc.add("Box" + std::to_string(i));
            o.transform().setLocalPosition({static_cast<float>(i) - 4, 0, 10});
            auto& r = o.add<MeshRenderer>();
            r.mesh = box;
            r.setSharedMaterial(i < 6 ? grey : red);
        }
    });
    engine->Step(1.0f / 60.0f);
    const DrawList& f = render->last;
    ASSERT_EQ(f.views.size(), 1u);
    const auto& opaque = f.views[0].opaque;
    ASSERT_EQ(opaque.size(), 2u) << "one draw a material";
    std::vector<uint32_t> counts{opaque[0].instanceCount, opaque[1].instanceCount};
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<uint32_t>{2, 6}));
    // Each copy keeps its own place.
    std::vector<float> xs;
    for (const MeshDraw& d : opaque)
        for (uint32_t i = 0; i < d.instanceCount; ++i) xs.push_back(f.instances[d.instanceFirst + i](0, 3));
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, (std::vector<float>{-4, -3, -2, -1, 0, 1, 2, 3}));
    // The shadow pass casts the eight in one call too; the cost counts calls, not copies.
    ASSERT_EQ(f.lighting.casters.size(), 1u);
    EXPECT_EQ(f.lighting.casters[0].instanceCount, 8u);
    EXPECT_EQ(f.cost.drawCalls, 1 + 2 + 1);  // the clear, the two materials, the shadow
    EXPECT_EQ(f.cost.triangles, 2 * 8 * 12);
}

TEST_F(BackendTest, PartsTooSmallToMakeOutAreLeftOutSoonerOnLowerTiersAndGlassCopiesDrawTogether) {
    load("SmallFar", [](Scene& sc) {
        sc.add("Cam").add<Camera>();  // 60 degrees, looking along +z
        auto bolt = Mesh::Box({0.1f, 0.1f, 0.1f});
        // A 10 cm part at 10, 22, 40 and 60 m: about 8, 4, 2 and 1.3 pixels across a 720-line
        // picture.
        for (float z : {10.0f, 22.0f, 40.0f, 60.0f}) {
            auto& o = sc.add("Bolt" + std::to_string(static_cast<int>(z)));
            o.transform().setLocalPosition({0, 0, z});
            o.add<MeshRenderer>().mesh = bolt;
        }
        // Two panes of one glass, far apart: drawn as one call of two copies.
        auto pane = Mesh::Box({1, 1, 0.05f});
        auto glass = std::make_shared<Material>("Transparent", "Glass");
        glass->SetColor("_BaseColor", Color(1, 1, 1, 0.4f));
        for (float x : {-3.0f, 3.0f}) {
            auto& o = sc.add(x < 0 ? "PaneL" : "PaneR");
            o.transform().setLocalPosition({x, 0, 12});
            auto& r = o.add<MeshRenderer>();
            r.mesh = pane;
            r.setSharedMaterial(glass);
        }
    });
    struct Case {
        int tier;
        uint32_t bolts;
    };
    for (Case c : {Case{2, 3}, Case{1, 2}, Case{0, 1}}) {
        SCOPED_TRACE(c.tier);
        QualitySettings::SetQualityLevel(c.tier);
        engine->Step(1.0f / 60.0f);
        const ViewDraw& v = render->last.views.at(0);
        uint32_t bolts = 0;
        for (const MeshDraw& d : v.opaque) bolts += d.instanceCount;
        EXPECT_EQ(bolts, c.bolts);
        ASSERT_EQ(v.transparent.size(), 1u);
        EXPECT_EQ(v.transparent[0].instanceCount, 2u);
    }
    QualitySettings::SetQualityLevel(2);
}

TEST_F(BackendTest, TheLightsNearestTheCameraAreKeptWhenThereAreMoreThanTheShaderTakes) {
    load("ManyLights", [](Scene& sc) {
        sc.add("Cam").add<Camera>();
        // Twelve lamps at 1 to 12 m along x, added out of order.
        for (int d : {7, 12, 3, 9, 1, 11, 5, 2, 10, 4, 8, 6}) {
            auto& o = sc.add("Lamp" + std::to_string(d));
            o.transform().setLocalPosition({static_cast<float>(d), 0, 0});
            o.add<Light>().range = static_cast<float>(d);
        }
    });
    for (int tier : {2, 0}) {
        SCOPED_TRACE(tier);
        QualitySettings::SetQualityLevel(tier);
        engine->Step(1.0f / 60.0f);
        const auto& points = render->last.lighting.points;
        size_t want = tier > 0 ? kMaxPointLights : kMaxPointLights / 2;
        ASSERT_EQ(points.size(), want);
        std::vector<float> ranges;
        for (const PointLightDraw& p : points) ranges.push_back(p.range);
        std::sort(ranges.begin(), ranges.end());
        for (size_t i = 0; i < want; ++i) EXPECT_EQ(ranges[i], static_cast<float>(i + 1));
    }
    QualitySettings::SetQualityLevel(2);
}

TEST_F(BackendTest, ASceneStartsWithTheDefaultSkyLightAndFog) {
    load("Dark", [](Scene& sc) {
        sc.add("Cam").add<Camera>();
        RenderSettings::night = 1;
        RenderSettings::wetness = 1;
        RenderSettings::fog = true;
        RenderSettings::ambientLight = Color::red();
    });
    engine->Step(1.0f / 60.0f);
    EXPECT_EQ(render->last.lighting.night, 1);
    EXPECT_EQ(render->last.lighting.wetness, 1);
    EXPECT_TRUE(render->last.lighting.fogDensity > 0);
    load("Plain", [](Scene& sc) { sc.add("Cam").add<Camera>(); });
    engine->Step(1.0f / 60.0f);
    const LightingDraw& L = render->last.lighting;
    EXPECT_EQ(L.night, 0);
    EXPECT_EQ(L.wetness, 0);
    EXPECT_EQ(L.fogDensity, 0);
    EXPECT_FLOAT_EQ(L.ambient.r, 0.2f);
}

// Writes every contact callback as "<tag>:<callback> <other object>".
Lines g_heard;
// Records the callbacks of its own object under a tag. The ticks option adds the two update calls,
// which mark where in the frame the contacts arrive.
struct Listener : Component {
    std::string tag;
    // Stored as a copy, so the test can look at the collision after the callback has returned.
    Collision lastCollision;
    bool ticks = false;
    explicit Listener(std::string t, bool withTicks = false) : tag(std::move(t)), ticks(withTicks) {}
    void hear(const char* what, const GameObject& other) {
        g_heard.push_back(tag + ":" + what + " " + other.name());
    }
    void FixedUpdate() override {
        if (ticks) g_heard.push_back(tag + ":FixedUpdate");
    }
    void Update() override {
        if (ticks) g_heard.push_back(tag + ":Update");
    }
    void OnTriggerEnter(Collider& o) override { hear("TriggerEnter", o.object()); }
    void OnTriggerStay(Collider& o) override { hear("TriggerStay", o.object()); }
    void OnTriggerExit(Collider& o) override { hear("TriggerExit", o.object()); }
    void OnCollisionEnter(const Collision& c) override {
        lastCollision = c;
        hear("CollisionEnter", *c.gameObject());
    }
    void OnCollisionStay(const Collision& c) override { hear("CollisionStay", *c.gameObject()); }
    void OnCollisionExit(const Collision& c) override { hear("CollisionExit", *c.gameObject()); }
};

// Adds a trigger gate, a car whose collider sits on a child, and a solid wall, each with a
// Listener. Tests feed touching pairs through the physics script and read the callbacks from
// g_heard.
class ContactTest : public BackendTest {
  protected:
    void SetUp() override {
        // The backends must be in place before the scene loads, and the physics pointer used by
        // the tests is set there.
        BackendTest::SetUp();
        g_heard.clear();
        Scene& s = load("Contacts", [](Scene& sc) {
            auto& gate = sc.add("Gate");
            gate.add<BoxCollider>().isTrigger = true;
            gate.add<Listener>("gate");
            auto& car = sc.add("Car");  // the collider sits below the body; the body hears
            car.add<Rigidbody>();
            car.add<Listener>("car", true);
            car.add("Shell").add<BoxCollider>();
            auto& wall = sc.add("Wall");
            wall.add<BoxCollider>();
            wall.add<Listener>("wall");
        });
        gate = s.find("Gate")->get<Collider>();
        shell = s.find("Car/Shell")->get<Collider>();
        wall = s.find("Wall")->get<Collider>();
        // Loading ran a frame in which the car's listener already wrote its update lines. The list
        // is global, so it is emptied again here.
        g_heard.clear();
    }
    // A bare pair without points or velocity is enough for triggers, whose callbacks receive only
    // the other collider.
    Contact touch(Collider* a, Collider* b) { return {a, b, {}, {}, {}}; }
    // Describes the contact from the shell's side: relative velocity 2 and normal 1, both along
    // +x. The wall should receive both with the sign turned.
    Contact hit() {
        Contact k{shell, wall, {}, {2, 0, 0}, {0, 0, 9}};
        k.points.push_back({{1, 0, 0}, {1, 0, 0}, -0.01f, shell, wall});
        return k;
    }
    // Runs one frame, which is one fixed step, and returns only the callbacks heard in it.
    Lines step() {
        g_heard.clear();
        engine->Step(1.0f / 60.0f);
        return g_heard;
    }
    Collider *gate = nullptr, *shell = nullptr, *wall = nullptr;
};

TEST_F(ContactTest, StepsDispatchEnterStayExitInOrderBetweenFixedUpdateAndUpdate) {
    // One inner list is consumed per fixed step. The gate pair therefore enters, stays and exits
    // in steps 1 to 3, and the wall pair does so in steps 2 to 4.
    physics->script = {{touch(gate, shell)}, {touch(gate, shell), hit()}, {hit()}, {}};
    EXPECT_EQ(step(),
              (Lines{"car:FixedUpdate", "gate:TriggerEnter Shell", "car:TriggerEnter Gate", "car:Update"}));
    // The car hears for its child collider, but the other side is told about the collider's own
    // object, so the wall reports Shell and not Car.
    EXPECT_EQ(step(), (Lines{"car:FixedUpdate", "gate:TriggerStay Shell", "car:TriggerStay Gate",
                             "car:CollisionEnter Wall", "wall:CollisionEnter Shell", "car:Update"}));
    // Each side sees the collision from where it stands.
    const Collision& carSide = SceneManager::GetActiveScene()->find("Car")->get<Listener>()->lastCollision;
    const Collision& wallSide = SceneManager::GetActiveScene()->find("Wall")->get<Listener>()->lastCollision;
    // The collision's collider is the other side, while thisCollider in each contact point is the
    // listener's own.
    EXPECT_EQ(carSide.collider.get(), wall);
    ASSERT_EQ(carSide.contactCount(), 1);
    EXPECT_EQ(carSide.contacts[0].thisCollider, shell);
    EXPECT_FLOAT_EQ(carSide.relativeVelocity.x, 2);
    EXPECT_EQ(carSide.rigidbody.get(), nullptr) << "the wall has no body";
    EXPECT_EQ(wallSide.collider.get(), shell);
    EXPECT_EQ(wallSide.rigidbody.get(), SceneManager::GetActiveScene()->find("Car")->get<Rigidbody>());
    ASSERT_EQ(wallSide.contactCount(), 1);
    EXPECT_EQ(wallSide.contacts[0].thisCollider, wall);
    // Seen from the wall, the normal turns from 1 to -1 and the relative velocity from 2 to -2.
    EXPECT_FLOAT_EQ(wallSide.contacts[0].normal.x, -1);
    EXPECT_FLOAT_EQ(wallSide.relativeVelocity.x, -2);

    // A disabled script still hears its object's contacts and may wake itself up.
    SceneManager::GetActiveScene()->find("Wall")->get<Listener>()->setEnabled(false);
    // Pairs that go on are reported before pairs that ended, so the wall's stay comes ahead of the
    // gate's exit.
    EXPECT_EQ(step(), (Lines{"car:FixedUpdate", "car:CollisionStay Wall", "wall:CollisionStay Shell",
                             "gate:TriggerExit Shell", "car:TriggerExit Gate", "car:Update"}));
    EXPECT_EQ(step(),
              (Lines{"car:FixedUpdate", "car:CollisionExit Wall", "wall:CollisionExit Shell", "car:Update"}));
    // Once a pair has exited it is forgotten: a further step brings only the car's own updates.
    EXPECT_EQ(step(), (Lines{"car:FixedUpdate", "car:Update"}));
}

TEST_F(ContactTest, PairsEndQuietlyWhenASideLeavesAndStartAgainWhenItReturns) {
    // The steps in turn are a normal start, a step with the shell disabled, the same pair listed
    // twice with its sides swapped, and a continuing touch.
    physics->script = {
        {touch(gate, shell)}, {}, {touch(gate, shell), touch(shell, gate)}, {touch(gate, shell)}};
    step();
    shell->setEnabled(false);
    EXPECT_EQ(step(), (Lines{"car:FixedUpdate", "car:Update"})) << "no exit for a collider that left";
    // Leaving dropped the pair, so the next touch counts as a new one and gives an enter rather
    // than a stay.
    shell->setEnabled(true);
    EXPECT_EQ(step(),
              (Lines{"car:FixedUpdate", "gate:TriggerEnter Shell", "car:TriggerEnter Gate", "car:Update"}))
        << "a pair reported twice is one pair";
    // A contact whose callback destroys the other side: the pair ends with it, nothing crashes.
    struct Crusher : Component {
        // The other collider is the shell, whose root is the car, so this removes the whole car
        // while its contacts are still being delivered.
        void OnTriggerStay(Collider& o) override { Destroy(o.object().root()); }
    };
    gate->object().add<Crusher>();
    step();
    EXPECT_EQ(SceneManager::GetActiveScene()->find("Car"), nullptr);
    // The shell is gone and its pointer with it, so the script is replaced by one that names no
    // collider.
    physics->script = {{}};
    // The car's listener was the only one with ticks, so nothing at all is heard once it is
    // destroyed.
    EXPECT_EQ(step(), Lines{});
}

TEST_F(BackendTest, QueriesAreAnsweredByThePhysicsBackend) {
    Scene& s = load("Queries", [](Scene& sc) { sc.add("Target").add<SphereCollider>(); });
    RaycastHit hit;
    // The scripted backend is asked here but reports no hit. This call is the first of the two ray
    // directions counted below.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    physics->hits = true;
    physics->answer.collider = s.find("Target")->get<Collider>();
    physics->answer.distance = 4;
    // The direction has length 5 on purpose: the backend must be given 1 along z.
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 5}, hit, 10));
    EXPECT_EQ(hit.collider, physics->answer.collider);
    EXPECT_EQ(hit.transform(), &s.find("Target")->transform());
    ASSERT_EQ(physics->rayDirections.size(), 2u);
    EXPECT_FLOAT_EQ(physics->rayDirections[1].z, 1) << "the backend gets a unit direction";
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 2).size(), 1u);
    EXPECT_EQ(Physics::OverlapBox({0, 0, 0}, {1, 1, 1}).size(), 1u);
    // Queries that mean nothing hit nothing, without troubling the backend.
    const float nan = std::nanf("");
    // A direction of zero length cannot be made into a unit vector. A NaN origin, a negative
    // distance and a negative radius are refused too, and the count of ray directions stays at
    // two.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}));
    EXPECT_FALSE(Physics::Raycast({nan, 0, 0}, {0, 0, 1}));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, -1));
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, -1).empty());
    EXPECT_EQ(physics->rayDirections.size(), 2u);
    // The headless default answers "nothing hit".
    engine->SetPhysicsBackend(nullptr);
    // Replacing the backend destroys the scripted one, so the physics pointer must not be used
    // from here on.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit));
    // The earlier query had filled this in, so a miss must clear the old result and not leave it
    // standing.
    EXPECT_EQ(hit.collider, nullptr);
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, 100).empty());
}

}  // namespace
