#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Routine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// Shared by the recording components. SetUp empties it, and tests clear it again after loading to
// drop the entries made by the load itself.
std::vector<std::string> g_calls;

// Writes "tag:callback" for the callbacks it overrides, so one list shows both the order of
// callbacks and the order among objects.
struct Recorder : Component {
    std::string tag;
    explicit Recorder(std::string t = "r") : tag(std::move(t)) {}
    void rec(const char* what) { g_calls.push_back(tag + ":" + what); }
    void Awake() override { rec("Awake"); }
    void OnEnable() override { rec("OnEnable"); }
    void Start() override { rec("Start"); }
    void FixedUpdate() override { rec("FixedUpdate"); }
    void Update() override { rec("Update"); }
    void LateUpdate() override { rec("LateUpdate"); }
    void OnDisable() override { rec("OnDisable"); }
    void OnDestroy() override { rec("OnDestroy"); }
};

// Has no callbacks of its own; it serves as a plain attachment point and as a type to search for.
struct Host : Component {};

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { g_calls.clear(); }
    // Registers a one-off scene and loads it at once.
    Scene& load(const std::string& name, SceneBuilder b) {
        SceneManager::Register(name, std::move(b));
        SceneManager::LoadScene(name);
        // Carries out the requested load. The returned reference is good only while that scene
        // stays loaded, so tests that load another scene must stop using it.
        engine->Step();
        return *SceneManager::GetActiveScene();
    }
    test::TestEngine engine;
};

TEST_F(EngineTest, LifecycleRunsInFrameOrder) {
    // Makes one fixed step equal to the frame length used below, so a full frame is due exactly
    // one FixedUpdate.
    Time::setFixedDeltaTime(1.0f / 60.0f);
    load("Lifecycle", [](Scene& s) { s.add("A").add<Recorder>("a"); });
    // Awake/OnEnable at load; nothing else until the next frame.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:Awake", "a:OnEnable"}));
    g_calls.clear();
    engine->Step(1.0f / 60.0f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:Start", "a:FixedUpdate", "a:Update", "a:LateUpdate"}));
    g_calls.clear();
    // Half a step is not enough to make a FixedUpdate due, and Start does not run a second time.
    engine->Step(0.5f / 60.0f);  // too short for a fixed step
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a:Update", "a:LateUpdate"}));
}

TEST_F(EngineTest, AFixedStepThatIsNotAPositiveNumberIsRefusedAndTheOldOneKept) {
    load("FixedStep", [](Scene& s) { s.add("A").add<Recorder>("a"); });
    Time::setFixedDeltaTime(1.0f / 50.0f);
    for (float bad : {0.0f, -0.01f, std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        // Created anew for each value, so the warning must come from this refusal and not from an
        // earlier one.
        test::LogCapture warnings(LogType::Warning);
        Time::setFixedDeltaTime(bad);
        EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 1.0f / 50.0f);
        EXPECT_TRUE(warnings.has("Fixed time step"));
        // The physics still ticks at the kept step: a frame of two steps runs two.
        g_calls.clear();
        // 2/50 s at a kept step of 1/50 s makes two fixed updates due. A refused value that leaked
        // through would change the count.
        engine->Step(2.0f / 50.0f);
        EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "a:FixedUpdate"), 2);
    }
    // A valid value is still accepted after the refusals.
    Time::setFixedDeltaTime(1.0f / 120.0f);
    EXPECT_FLOAT_EQ(Time::fixedDeltaTime(), 1.0f / 120.0f);
}

TEST_F(EngineTest, InactiveObjectsWaitForActivation) {
    Scene& s = load("Inactive", [](Scene& sc) {
        auto& p = sc.add("Panel");
        // Switched off before the child is added, so the recorder never has an active moment
        // during the load.
        p.SetActive(false);
        p.add("Child").add<Recorder>("c");
    });
    engine->Step();
    EXPECT_TRUE(g_calls.empty());
    s.find("Panel")->SetActive(true);
    // Both calls happen inside SetActive, without a step. Start is absent because it waits for a
    // frame.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c:Awake", "c:OnEnable"}));
    g_calls.clear();
    s.find("Panel")->SetActive(false);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c:OnDisable"}));
    EXPECT_FALSE(s.find("Panel/Child")->activeInHierarchy());
    // Hiding the parent leaves the child's own flag alone; only the combined state turns false.
    EXPECT_TRUE(s.find("Panel/Child")->activeSelf());
}

TEST_F(EngineTest, DestructionIsDeferredAndRefsEmpty) {
    Scene& s = load("Destroy", [](Scene& sc) { sc.add("Car").add("Wheel").add<Recorder>("w"); });
    GameObject* car = s.find("Car");
    // These references turn empty when their object dies. The raw car pointer does not, so after
    // the step only the references may be tested.
    Ref<GameObject> carRef(car);
    Ref<Recorder> wheel(s.find("Car/Wheel")->get<Recorder>());
    g_calls.clear();

    struct Killer : Component {
        Ref<GameObject> target;
        bool sawAfterDestroy = false;
        void Update() override {
            // On later frames the reference is empty and the component does nothing, so the target
            // is destroyed once.
            if (!target) return;
            Destroy(*target);
            sawAfterDestroy = static_cast<bool>(target);  // still there until the frame ends
        }
    };
    auto& k = s.add("Killer").add<Killer>();
    k.target = carRef;
    // One frame covers both halves: Update asks for the destruction, and the end of the frame
    // carries it out.
    engine->Step();
    EXPECT_TRUE(k.sawAfterDestroy);
    EXPECT_FALSE(carRef);
    EXPECT_FALSE(wheel);
    EXPECT_EQ(s.find("Car"), nullptr);
    // The recorder sits on the wheel, so destroying the car takes its children along.
    EXPECT_EQ(g_calls.back(), "w:OnDestroy");
}

TEST_F(EngineTest, FindByPathTagsAndComponents) {
    Scene& s = load("Find", [](Scene& sc) {
        auto& canvas = sc.add("Canvas");
        canvas.add("Under_Panel").add("StartButton").add<Host>();
        canvas.add("Other").add("StartButton");
        sc.add("Car").setTag("Player");
    });
    ASSERT_NE(s.find("Canvas/Under_Panel/StartButton"), nullptr);
    EXPECT_EQ(s.find("Canvas/Missing/StartButton"), nullptr);
    // Children are indexed from 0 in the order they were added, so 1 is the second child.
    EXPECT_EQ(s.find("Canvas")->child(1).name(), "Other");
    // Two objects carry this name; the search by bare name returns the one that was added first.
    EXPECT_EQ(FindObject("StartButton")->parent()->name(), "Under_Panel");
    EXPECT_TRUE(s.find("Car")->CompareTag("Player"));
    EXPECT_EQ(FindObjectsOfType<Host>().size(), 1u);
    EXPECT_NE(s.find("Canvas")->getInChildren<Host>(), nullptr);
    s.find("Canvas/Under_Panel")->SetActive(false);
    // The search skips components under an inactive object unless true is passed, as on the next
    // line.
    EXPECT_EQ(s.find("Canvas")->getInChildren<Host>(), nullptr);
    EXPECT_NE(s.find("Canvas")->getInChildren<Host>(true), nullptr);
}

TEST_F(EngineTest, WorldTransformsCompose) {
    Scene& s = load("Xform", [](Scene& sc) {
        auto& p = sc.add("P");
        p.transform().setLocalPosition({10, 0, 0});
        p.transform().setLocalEulerAngles({0, 90, 0});
        p.add("C").transform().setLocalPosition({0, 0, 1});
    });
    // The parent's turn of 90 degrees about y carries the child's local (0, 0, 1) to (1, 0, 0), so
    // the world x is 10 + 1 = 11 and z is 0.
    Vector3 w = s.find("P/C")->transform().position();
    EXPECT_NEAR(w.x, 11, 1e-4);
    EXPECT_NEAR(w.z, 0, 1e-4);
    // Relative to the parent this is (0, 5, 2). Undoing the turn moves the 2 from z to -2 on x,
    // while y stays 5.
    s.find("P/C")->transform().setPosition({10, 5, 2});
    EXPECT_NEAR(s.find("P/C")->transform().localPosition().x, -2, 1e-4);
    EXPECT_NEAR(s.find("P/C")->transform().localPosition().y, 5, 1e-4);
}

// A transform's local version moves with its own local pose (set directly or through a world
// pose) and not with its parent's, which moves only the world version.
TEST_F(EngineTest, TheLocalVersionMovesOnlyWithTheTransformsOwnPose) {
    Scene& s = load("XformLocal", [](Scene& sc) { sc.add("P").add("C"); });
    Transform& p = s.find("P")->transform();
    Transform& c = s.find("P/C")->transform();
    (void)c.position();  // clean, so the next change above is seen
    const uint64_t local = c.localVersion(), world = c.version();
    p.setLocalPosition({1, 2, 3});
    p.setLocalRotation(Quaternion::Euler(0, 30, 0));
    EXPECT_EQ(c.localVersion(), local);
    EXPECT_NE(c.version(), world);
    const struct {
        const char* what;
        std::function<void()> apply;
    } changes[] = {
        {"local position",
         [&] {
             c.setLocalPosition({0, 1, 0});
         }},
        {"local rotation", [&] { c.setLocalRotation(Quaternion::Euler(10, 0, 0)); }},
        {"local scale",
         [&] {
             c.setLocalScale({2, 2, 2});
         }},
        {"world position",
         [&] {
             c.setPosition({5, 5, 5});
         }},
        {"world rotation", [&] { c.setRotation(Quaternion::identity()); }},
    };
    for (const auto& change : changes) {
        const uint64_t before = c.localVersion();
        change.apply();
        EXPECT_NE(c.localVersion(), before) << change.what;
    }
}

// The world pose computed the long way, parent by parent, to check the cached one against.
Vector3 WorldPointTheLongWay(const GameObject& o, Vector3 v) {
    // Climbs from the object to its root, applying scale, then rotation, then translation at each
    // level. Starting from the zero vector yields the object's world position.
    for (const GameObject* g = &o; g; g = g->parent()) {
        const Transform& t = g->transform();
        v = t.localRotation() * Vector3::Scale(t.localScale(), v) + t.localPosition();
    }
    return v;
}

TEST_F(EngineTest, CachedWorldPoseFollowsEveryChangeAbove) {
    Scene& s = load("XformCache", [](Scene& sc) {
        auto& a = sc.add("A");
        a.transform().setLocalPosition({1, 2, 3});
        auto& b = a.add("B");
        b.transform().setLocalEulerAngles({0, 45, 0});
        b.add("C").transform().setLocalPosition({0, 0, 2});
        sc.add("Other").transform().setLocalPosition({-5, 0, 0});
    });
    GameObject& a = *s.find("A");
    GameObject& c = *s.find("A/B/C");
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes pile up in this order. Lookups of "A/B" work only until B moves under Other, so
    // an entry using that path has to come before the move.
    const Change changes[] = {
        {"root moves",
         [&] {
             a.transform().setLocalPosition({4, 0, -1});
         }},
        {"middle turns", [&] { s.find("A/B")->transform().setLocalRotation(Quaternion::Euler(10, 20, 30)); }},
        {"root scales",
         [&] {
             a.transform().setLocalScale({2, 1, 0.5f});
         }},
        {"leaf moves in world",
         [&] {
             c.transform().setPosition({7, 7, 7});
         }},
        {"middle rotates",
         [&] {
             s.find("A/B")->transform().Rotate({0, 90, 0});
         }},
        {"middle moves under Other", [&] { s.find("A/B")->setParent(s.find("Other")); }},
        {"Other moves",
         [&] {
             s.find("Other")->transform().setLocalPosition({0, 3, 0});
         }},
    };
    for (const Change& ch : changes) {
        (void)c.transform().position();  // fill the cache before the change
        ch.apply();
        // Searched by name at any depth, because the path to C changes when B gets a new parent.
        GameObject& leaf = *s.findDeep("C");
        Vector3 want = WorldPointTheLongWay(leaf, {0, 0, 0});
        Vector3 got = leaf.transform().position();
        EXPECT_NEAR(got.x, want.x, 1e-4) << ch.what;
        EXPECT_NEAR(got.y, want.y, 1e-4) << ch.what;
        EXPECT_NEAR(got.z, want.z, 1e-4) << ch.what;
        // A point away from the origin also exposes a stale rotation or scale, which the position
        // alone would miss.
        Vector3 p = leaf.transform().TransformPoint({1, 2, 3}), q = WorldPointTheLongWay(leaf, {1, 2, 3});
        EXPECT_NEAR((p - q).magnitude(), 0, 1e-4) << ch.what;
    }
    // A world position set under scaled, turned parents reads back as set.
    c.transform().setPosition({7, 7, 7});
    EXPECT_NEAR((c.transform().position() - Vector3{7, 7, 7}).magnitude(), 0, 1e-4);
}

TEST_F(EngineTest, ActiveInHierarchyFollowsParentsAndMoves) {
    Scene& s = load("ActiveCache", [](Scene& sc) {
        sc.add("A").add("B").add("C");
        sc.add("Off").SetActive(false);
    });
    GameObject &a = *s.find("A"), &b = *s.find("A/B"), &c = *s.find("A/B/C"), &off = *s.find("Off");
    a.SetActive(false);
    EXPECT_FALSE(c.activeInHierarchy());
    b.SetActive(false);
    // B was switched off while A was already off, so turning A back on must not simply mark
    // everything below it as active.
    a.SetActive(true);
    EXPECT_FALSE(c.activeInHierarchy()) << "B is still off";
    b.SetActive(true);
    EXPECT_TRUE(c.activeInHierarchy());
    c.setParent(&off);
    EXPECT_FALSE(c.activeInHierarchy());
    // An object added under an inactive parent must start out inactive in the hierarchy, though
    // nobody switched it off.
    off.add("D");
    EXPECT_FALSE(off.find("D")->activeInHierarchy());
    c.setParent(&a);
    EXPECT_TRUE(c.activeInHierarchy());
    // With no parent, C becomes a root and depends on its own flag alone.
    c.setParent(nullptr);
    EXPECT_TRUE(c.activeInHierarchy());
}

struct OnlyUpdates : Component {
    std::string tag;
    explicit OnlyUpdates(std::string t) : tag(std::move(t)) {}
    void Update() override { g_calls.push_back(tag + ":Update"); }
};
// Overrides only the trigger callback itself; Update comes from the base, and the callback mask
// must still include it.
struct InheritsUpdate : OnlyUpdates {
    using OnlyUpdates::OnlyUpdates;
    void OnTriggerEnter(Collider&) override {}
};
static_assert(Component::CallbacksOf<Host>() == 0);
static_assert(Component::CallbacksOf<OnlyUpdates>() == Component::kUpdate);
static_assert(Component::CallbacksOf<InheritsUpdate>() == (Component::kUpdate | Component::kTriggerEnter));
// Recorder also overrides Awake, Start and others, but those do not show up in this mask.
static_assert(Component::CallbacksOf<Recorder>() ==
              (Component::kFixedUpdate | Component::kUpdate | Component::kLateUpdate));

TEST_F(EngineTest, OnlyOverriddenCallbacksRunAndInAttachOrder) {
    load("Overrides", [](Scene& sc) {
        auto& root = sc.add("Root");
        root.add<Host>();
        root.add("X").add<OnlyUpdates>("x");
        root.add<InheritsUpdate>("root");
        root.add("Y").add<Recorder>("y");
        // X sits before Y in the hierarchy, but this component is attached last, so it must update
        // last.
        root.find("X")->add<InheritsUpdate>("x2");
    });
    g_calls.clear();
    engine->Step(1.0f / 60.0f);
    std::vector<std::string> updates;
    for (auto& c : g_calls)
        if (c.ends_with(":Update")) updates.push_back(c);
    EXPECT_EQ(updates, (std::vector<std::string>{"x:Update", "root:Update", "y:Update", "x2:Update"}));
    // A component destroyed or hidden mid-list drops out; the rest keep their order.
    Destroy(*SceneManager::GetActiveScene()->find("Root/X")->get<OnlyUpdates>());
    SceneManager::GetActiveScene()->find("Root/Y")->SetActive(false);
    // Destruction waits for the end of the frame, so this frame's calls are thrown away and the
    // following frame is checked.
    engine->Step(1.0f / 60.0f);
    g_calls.clear();
    engine->Step(1.0f / 60.0f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"root:Update", "x2:Update"}));
}

// ---------------------------------------------------------------- routines

struct Stepper : Component {
    std::vector<std::string> log;
    // A test sets this before its routine reaches WaitUntil; calling an empty std::function
    // throws.
    std::function<bool()> cond;
    AsyncOperation op;
    // Logs a word after each wait, so the last entry tells which wait the routine is currently
    // held by.
    Routine Steps() {
        log.push_back("start");
        co_await NextFrame{};
        log.push_back("next");
        co_await EndOfFrame{};
        log.push_back("eof");
        co_await WaitSeconds{1.0f};
        log.push_back("1s");
        co_await WaitUntil{cond};
        log.push_back("cond");
        // The outer routine stays suspended until Inner has finished, including Inner's own waits.
        co_await Inner();
        log.push_back("after-inner");
    }
    Routine Inner() {
        log.push_back("inner");
        co_await NextFrame{};
        log.push_back("inner-done");
    }
};

TEST_F(EngineTest, RoutineStepsThroughEveryWait) {
    Scene& s = load("Routine", [](Scene& sc) { sc.add("R").add<Stepper>(); });
    auto* st = s.find("R")->get<Stepper>();
    bool flag = false;
    st->cond = [&] { return flag; };
    auto h = st->StartRoutine(st->Steps());
    EXPECT_EQ(st->log, (std::vector<std::string>{"start"}));  // runs at once up to its first wait
    engine->Step();
    EXPECT_EQ(st->log.back(), "eof");  // next frame, then that frame's end
    // The one-second wait began at the end of the previous step. 0.5 s is too short; the next 0.6
    // s brings the total to 1.1 s and releases it.
    engine->StepSeconds(0.5);
    EXPECT_EQ(st->log.back(), "eof");
    engine->StepSeconds(0.6);
    EXPECT_EQ(st->log.back(), "1s");
    // The condition is still false, so the routine stays put however many frames pass.
    engine->StepFrames(3);
    EXPECT_EQ(st->log.back(), "1s");
    flag = true;
    // Once the condition holds, a single step runs through "cond" and into Inner, up to Inner's
    // first wait.
    engine->Step();
    EXPECT_EQ(st->log.back(), "inner");
    EXPECT_TRUE(IsRunning(h));
    engine->Step();
    // Inner's end and the outer routine's continuation fall in the same step, so no extra frame is
    // lost on the return.
    EXPECT_EQ(st->log.back(), "after-inner");
    EXPECT_FALSE(IsRunning(h));
}

TEST_F(EngineTest, TimeScaleZeroHoldsScaledWaitsAndTimers) {
    Scene& s = load("Pause", [](Scene& sc) { sc.add("R").add<Stepper>(); });
    auto* st = s.find("R")->get<Stepper>();
    int ticks = 0;
    // The first call comes after 1.0 s and later ones every 0.5 s, counted in scaled time.
    st->InvokeRepeating([&] { ++ticks; }, 1.0f, 0.5f);
    struct Both : Component {
        bool scaled = false, real = false;
        Routine S() {
            co_await WaitSeconds{0.5f};
            scaled = true;
        }
        Routine R() {
            co_await WaitRealSeconds{0.5f};
            real = true;
        }
    };
    auto& b = s.find("R")->add<Both>();
    b.StartRoutine(b.S());
    b.StartRoutine(b.R());
    Time::setTimeScale(0);
    // Scaled time stands still here while real time moves on past 0.5 s, so only the real-time
    // wait can finish.
    for (int i = 0; i < 120; ++i) engine->Step();
    EXPECT_FALSE(b.scaled);
    EXPECT_TRUE(b.real);
    EXPECT_EQ(ticks, 0);
    Time::setTimeScale(1);
    engine->StepSeconds(1.0);
    EXPECT_TRUE(b.scaled);
    EXPECT_EQ(ticks, 1);  // first call after the delay
    engine->StepSeconds(1.0);
    // The second scaled second adds the calls due at 1.5 s and 2.0 s to the one made at 1.0 s.
    EXPECT_EQ(ticks, 3);  // then every period
    st->CancelInvoke();
    engine->StepSeconds(1.0);
    EXPECT_EQ(ticks, 3);
}

TEST_F(EngineTest, RoutinesEndWithTheirOwner) {
    Scene& s = load("Owner", [](Scene& sc) {
        sc.add("A").add<Stepper>();
        sc.add("B").add<Stepper>();
    });
    auto* a = s.find("A")->get<Stepper>();
    auto* b = s.find("B")->get<Stepper>();
    a->cond = [] { return false; };
    b->cond = [] { return false; };
    auto ha = a->StartRoutine(a->Steps());
    auto hb = b->StartRoutine(b->Steps());
    Destroy(*s.find("A"));
    s.find("B")->SetActive(false);  // hiding an object ends its routines too
    engine->Step();
    EXPECT_FALSE(IsRunning(ha));
    EXPECT_FALSE(IsRunning(hb));
    // The log still ends at the first wait, so the routine was not resumed while being ended.
    EXPECT_EQ(b->log, (std::vector<std::string>{"start"}));
    // A routine cannot start on a hidden object.
    EXPECT_FALSE(b->StartRoutine(b->Steps()));
}

TEST_F(EngineTest, StopRoutineLeavesOthersRunning) {
    Scene& s = load("Stop", [](Scene& sc) { sc.add("A").add<Stepper>(); });
    auto* a = s.find("A")->get<Stepper>();
    a->cond = [] { return false; };
    auto h1 = a->StartRoutine(a->Steps());
    auto h2 = a->StartRoutine(a->Steps());
    // Both handles come from the same function on the same component, so stopping must go by
    // handle.
    a->StopRoutine(h1);
    engine->Step();
    EXPECT_FALSE(IsRunning(h1));
    EXPECT_TRUE(IsRunning(h2));
    a->StopAllRoutines();
    engine->Step();
    EXPECT_FALSE(IsRunning(h2));
}

TEST_F(EngineTest, ExceptionInRoutineIsLoggedNotThrown) {
    Scene& s = load("Throw", [](Scene& sc) { sc.add("A").add<Host>(); });
    struct Bad : Component {
        Routine R() {
            co_await NextFrame{};
            throw std::runtime_error("boom");
        }
    };
    std::vector<std::string> lines;
    // The listener writes to a local vector by reference, so it has to be removed before that
    // vector goes out of scope.
    int id = Log::AddListener([&](LogType t, const std::string& l) {
        if (t == LogType::Exception) lines.push_back(l);
    });
    auto& bad = s.find("A")->add<Bad>();
    auto h = bad.StartRoutine(bad.R());
    // The routine throws when it resumes in this step, and the engine must catch it there, log it
    // and end the routine.
    EXPECT_NO_THROW(engine->Step());
    Log::RemoveListener(id);
    EXPECT_FALSE(IsRunning(h));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("boom"), std::string::npos);
}

// ---------------------------------------------------------------- scenes

TEST_F(EngineTest, AsyncLoadHoldsAtNinetyUntilAllowed) {
    SceneManager::Register("Target", [](Scene& s) { s.add("T"); });
    load("Loader", [](Scene& s) { s.add("L").add<Host>(); });
    auto op = SceneManager::LoadSceneAsync("Target");
    // Set before any step, so the load has no chance to activate the scene by itself.
    op.setAllowSceneActivation(false);
    std::vector<float> seen;
    for (int i = 0; i < 6; ++i) {
        engine->Step();
        seen.push_back(op.progress());
    }
    EXPECT_LT(seen[0], 0.9f);
    EXPECT_GT(seen[0], 0.0f);
    EXPECT_FLOAT_EQ(seen.back(), 0.9f);
    EXPECT_FALSE(op.isDone());
    // At 0.9 the loading is held back, and the old scene stays active until activation is allowed.
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Loader");
    op.setAllowSceneActivation(true);
    engine->Step();
    EXPECT_TRUE(op.isDone());
    EXPECT_FLOAT_EQ(op.progress(), 1.0f);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Target");
    EXPECT_EQ(FindObject("L"), nullptr);
}

TEST_F(EngineTest, AdditiveAndPersistentObjectsSurviveAsExpected) {
    SceneManager::Register("Extra", [](Scene& s) { s.add("Level"); });
    SceneManager::Register("Next", [](Scene& s) { s.add("N"); });
    Scene& first = load("First", [](Scene& s) {
        s.add("Keeper").add<Recorder>("k");
        s.add("Local");
    });
    SceneManager::DontDestroyOnLoad(*first.find("Keeper"));
    SceneManager::LoadScene("Extra", LoadSceneMode::Additive);
    engine->Step();
    // An additive load puts its objects beside the current ones without changing which scene is
    // active.
    EXPECT_EQ(SceneManager::ActiveSceneName(), "First");
    EXPECT_NE(FindObject("Level"), nullptr);
    g_calls.clear();
    // A plain load removes both the first scene and the added one; only the object marked as
    // persistent is carried over.
    SceneManager::LoadScene("Next");
    engine->Step();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Next");
    EXPECT_EQ(FindObject("Local"), nullptr);
    EXPECT_EQ(FindObject("Level"), nullptr);
    EXPECT_NE(FindObject("Keeper"), nullptr);
    for (auto& c : g_calls) EXPECT_NE(c, "k:OnDestroy");
}

TEST_F(EngineTest, UnknownSceneLogsAndChangesNothing) {
    load("Here", [](Scene& s) { s.add("X"); });
    std::vector<std::string> errors;
    int id = Log::AddListener([&](LogType t, const std::string& l) {
        if (t == LogType::Error) errors.push_back(l);
    });
    SceneManager::LoadScene("Nowhere");
    auto op = SceneManager::LoadSceneAsync("Nowhere");
    engine->Step();
    Log::RemoveListener(id);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Here");
    // A failed load still reports done, so a routine that loops until completion does not hang.
    EXPECT_TRUE(op.isDone());
    // The direct and the asynchronous request log one error each.
    EXPECT_EQ(errors.size(), 2u);
}

TEST_F(EngineTest, PrefabsInstantiateLiveCopies) {
    // The builder runs for each copy, so instances share no objects.
    auto prefab = Resources::RegisterPrefab("GarageCars/Test", [](GameObject& root) {
        root.add("Body").add<Recorder>("body");
        root.add("Wheels").add("FL");
    });
    Scene& s = load("Prefabs", [](Scene& sc) { sc.add("Holder"); });
    g_calls.clear();
    GameObject& a = Resources::Instantiate(*Resources::Load<Prefab>("GarageCars/Test"), s.find("Holder"));
    GameObject& b = Resources::Instantiate(*prefab);
    // The name is the last part of the prefab path with "(Clone)" added.
    EXPECT_EQ(a.name(), "Test(Clone)");
    EXPECT_EQ(a.parent(), s.find("Holder"));
    EXPECT_NE(&a, &b);
    EXPECT_NE(a.find("Wheels/FL"), nullptr);
    // Instantiate wakes and enables the copy before it returns, so no step is needed between the
    // calls and this check.
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"body:Awake", "body:OnEnable", "body:Awake", "body:OnEnable"}));
    EXPECT_EQ(Resources::Load<Prefab>("GarageCars/Missing"), nullptr);

    auto req = Resources::LoadAsync("GarageCars/Test");
    // The prefab is already registered, yet the request completes only in a later step, so callers
    // must be ready to wait.
    EXPECT_FALSE(req.isDone());
    engine->Step();
    EXPECT_TRUE(req.isDone());
    EXPECT_EQ(req.asset(), prefab);
}

TEST_F(EngineTest, RoutineAwaitsAsyncSceneLoad) {
    SceneManager::Register("Dest", [](Scene& s) { s.add("D"); });
    struct Loader : Component {
        std::vector<float> bar;
        Routine Go() {
            auto op = SceneManager::LoadSceneAsync("Dest");
            op.setAllowSceneActivation(false);
            while (!op.isDone()) {
                bar.push_back(op.progress());
                if (op.progress() >= 0.9f) {
                    // Replaces the raw 0.9 pushed just above, so the recorded bar jumps to full at
                    // the moment activation is allowed.
                    bar.back() = 1.0f;
                    op.setAllowSceneActivation(true);
                }
                co_await NextFrame{};
            }
        }
    };
    Scene& s = load("Src", [](Scene& sc) { sc.add("Keep").add<Loader>(); });
    auto* l = s.find("Keep")->get<Loader>();
    // Without this the object would go away with its scene and its routine would end before seeing
    // the load complete.
    SceneManager::DontDestroyOnLoad(*s.find("Keep"));
    l->StartRoutine(l->Go());
    engine->StepFrames(8);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Dest");
    ASSERT_GE(l->bar.size(), 3u);
    // The routine runs up to its first wait when started, so the first reading is taken before any
    // step has advanced the load.
    EXPECT_FLOAT_EQ(l->bar.front(), 0.0f);
    EXPECT_FLOAT_EQ(l->bar.back(), 1.0f);
    // Raw progress below 0.9, then full from the moment it reached 0.9 until activation.
    size_t firstFull = 0;
    while (firstFull < l->bar.size() && l->bar[firstFull] < 1.0f) ++firstFull;
    EXPECT_GE(firstFull, 2u);
    for (size_t i = 0; i < l->bar.size(); ++i)
        if (i < firstFull)
            EXPECT_LT(l->bar[i], 0.9f);
        else
            EXPECT_FLOAT_EQ(l->bar[i], 1.0f);
}

}  // namespace

namespace {
struct PoseProbe : Component {
    Vector3 seenAtAwake;
    // Stores the position at the earliest callback; a pose applied only after waking would leave a
    // different value here.
    void Awake() override { seenAtAwake = transform().position(); }
};
}  // namespace

TEST(EngineInstantiate, AwakeSeesTheFinalPose) {
    test::TestEngine engine;
    auto prefab =
        Resources::RegisterPrefab("OfflineCars/Probe", [](GameObject& root) { root.add<PoseProbe>(); });
    SceneManager::Register("Pose", [](Scene& s) {
        s.add("Parent").transform().setLocalPosition({100, 0, 0});
    });
    SceneManager::LoadScene("Pose");
    engine->Step();
    GameObject* parent = SceneManager::GetActiveScene()->find("Parent");
    GameObject& a = Resources::Instantiate(*prefab, {1, 2, 3}, Quaternion::identity());
    // The pose passed in is in world space. With the parent at x = 100, a world x of 101 becomes a
    // local x of 1, and z stays 5.
    GameObject& b = Resources::Instantiate(*prefab, {101, 0, 5}, Quaternion::identity(), parent);
    EXPECT_EQ(a.get<PoseProbe>()->seenAtAwake, (Vector3{1, 2, 3}));
    EXPECT_NEAR(b.get<PoseProbe>()->seenAtAwake.x, 101, 1e-4);
    EXPECT_NEAR(b.transform().localPosition().x, 1, 1e-4);
    EXPECT_NEAR(b.transform().localPosition().z, 5, 1e-4);
}
