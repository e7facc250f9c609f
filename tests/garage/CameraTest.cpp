// The garage orbit camera, its views and moves, the drag surface and the pivot helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/GarageCameraRig.hpp"
#include "garage/CameraManager.hpp"
#include "garage/CameraRotates.hpp"
#include "garage/CarGarageCanvas.hpp"
#include "garage/CenterGarage.hpp"
#include "garage/CenterGarageCars.hpp"
#include "garage/GarageCamera.hpp"
#include "garage/TouchDrag.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Input.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// Checks the orbit camera in three layers: alone with its own defaults, inside the garage rig
// where a manager flies it between named views, and under real touch and mouse input. The orbit
// keeps target angles and a distance, eases the current ones towards them and places the camera
// around a pivot. The manager moves the pivot and the lens and hands the orbit its targets.
// Fixtures load a small scene and step one frame, so tests start with live components. The helpers
// that move or measure the garage centre and the facing canvas come last.
constexpr float kEps = 1e-4f;

void ExpectNear(Vector3 a, Vector3 b, float eps = kEps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Yaw of a rotation in degrees, wrapped to (-180, 180].
float Yaw(const Transform& t) {
    return WrapAngle(t.eulerAngles().y);
}

using test::LogCapture;

class EngineFixture : public ::testing::Test {
  protected:
    // Input state is shared between tests, so a touch or button left down by one must not reach
    // the next.
    void SetUp() override { Input::Reset(); }
    // Steps one frame after loading, so the scene is active and its components have run once
    // before the reference is returned. Tests that count frames start from there.
    Scene& load(const std::string& name, SceneBuilder b) {
        SceneManager::Register(name, std::move(b));
        SceneManager::LoadScene(name);
        engine->Step();
        return *SceneManager::GetActiveScene();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine->Step();
    }
    // Steps until the condition holds; false when it did not within `limit` frames.
    template <class F>
    bool stepUntil(F done, int limit = 3000) {
        // The condition is tested before each step, so one that already holds costs no frame. It
        // is tested once more after the last step, so a limit of 3 allows three steps and four
        // tests.
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            engine->Step();
        }
        return done();
    }
    test::TestEngine engine;
};

// ------------------------------------------------------------------ the orbit camera alone

// A pivot at the origin and a camera with the orbit camera's own defaults.
class OrbitTest : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Scene& s = load("OrbitTest", [](Scene& sc) {
            GameObject& pivot = sc.add("Pivot");
            GameObject& cam = sc.add("Camera");
            cam.transform().setLocalPosition({0, 0, -5});
            cam.add<Camera>();
            cam.add<CameraRotates>().targetObject = pivot;
        });
        // Found by name after loading. The builder's own locals hide the members of the same name,
        // so nothing is assigned inside it.
        rotate = s.find("Camera")->get<CameraRotates>();
        pivot = s.find("Pivot");
    }
    // Calls the handler directly and fills in only the movement in pixels. Input and the drag
    // surface are left out here; the drag tests cover them.
    void drag(float dx, float dy) { rotate->OnDrag({0, {}, {dx, dy}, {}}); }
    CameraRotates* rotate = nullptr;
    GameObject* pivot = nullptr;
};

TEST_F(OrbitTest, FreeDragTurnsAndStays) {
    rotate->cameraState = CameraRotates::Free;
    drag(5, 0);  // 5 px x 200 x 0.02 = 20 degrees
    EXPECT_FLOAT_EQ(rotate->xDeg, 20);
    // A free camera has no target to return to, so 300 frames without input must not change the
    // angle. They only let the visible rotation catch up with it.
    frames(300);
    EXPECT_FLOAT_EQ(rotate->xDeg, 20);
    EXPECT_NEAR(Yaw(rotate->transform()), 20, 0.05f);
    // Still on the orbit: the pivot is straight ahead at the current distance.
    Vector3 toPivot = pivot->transform().position() - rotate->transform().position();
    EXPECT_NEAR(toPivot.magnitude(), rotate->currentDistance, kEps);
    ExpectNear(toPivot.normalized(), rotate->transform().forward(), 1e-3f);
}

TEST_F(OrbitTest, LockedDragSpringsBack) {
    rotate->cameraState = CameraRotates::Locked;
    rotate->x = 10;
    // Lets the camera settle on its target first, so the later change comes from the drag alone.
    frames(300);
    ASSERT_FLOAT_EQ(rotate->xDeg, 10);
    drag(5, 0);
    // The drag adds 20 degrees to the current 10 before the next frame pulls it back.
    EXPECT_FLOAT_EQ(rotate->xDeg, 30);
    engine->Step();
    EXPECT_FLOAT_EQ(rotate->xDeg, 10);  // the chase factor is clamped to 1 at the default damping
    frames(300);
    EXPECT_NEAR(Yaw(rotate->transform()), 10, 0.05f);
}

TEST_F(OrbitTest, PitchDragStopsAtTheLimits) {
    rotate->cameraState = CameraRotates::Free;
    struct Case {
        float dy;
        float yDeg;
    };
    // Dragging down (negative y) raises the camera.
    for (Case c : {Case{-5, 20}, Case{-25, 80}, Case{-100, 80}, Case{25, -80}, Case{100, -80}}) {
        // Reset for each case, since drags add up.
        rotate->yDeg = 0;
        // At 4 degrees per pixel, -5 gives 20, while -25 would give 100 and stops at 80. The limit
        // applies within the drag itself, with no frame needed.
        drag(0, c.dy);
        EXPECT_FLOAT_EQ(rotate->yDeg, c.yDeg) << "dy " << c.dy;
    }
    rotate->yDeg = 0;
    drag(0, -25);
    frames(300);
    EXPECT_FLOAT_EQ(rotate->yDeg, 80);
    // The stored angle is clamped at once, but the camera eases there, so the rotation is checked
    // only after 300 frames.
    EXPECT_NEAR(rotate->transform().eulerAngles().x, 80, 0.05f);
}

TEST_F(OrbitTest, DistanceIsHeldWithinItsLimits) {
    rotate->cameraState = CameraRotates::Locked;
    struct Case {
        float distance;
        float expected;
    };
    // The limits are 0.6 and 20. A negative distance ends at the near limit like one that is
    // merely too small, so the camera cannot pass through its pivot.
    for (Case c : {Case{100, 20}, Case{0.1f, 0.6f}, Case{7, 7}, Case{-1, 0.6f}}) {
        rotate->distance = c.distance;
        // The desired distance is limited and the current one eases towards it, hence the 400
        // frames before the two are compared with the real gap.
        frames(400);
        EXPECT_FLOAT_EQ(rotate->desiredDistance, c.expected) << "distance " << c.distance;
        EXPECT_NEAR(rotate->currentDistance, c.expected, 1e-3f);
        float actual = Vector3::Distance(rotate->transform().position(), pivot->transform().position());
        EXPECT_NEAR(actual, rotate->currentDistance, 1e-3f);
    }
}

TEST_F(OrbitTest, OffsetShiftsTheOrbit) {
    // The offset is subtracted from the orbit position, so a downward offset lifts the camera.
    rotate->targetOffset = {0, -1, 0};
    frames(400);
    // pivot - (forward * distance + offset): one metre above the plain orbit.
    Vector3 plain = pivot->transform().position() - rotate->transform().forward() * rotate->currentDistance;
    ExpectNear(rotate->transform().position(), plain + Vector3{0, 1, 0}, 1e-3f);
}

TEST_F(OrbitTest, ClampAngleWrapsOnceAndClamps) {
    struct Case {
        float angle;
        float expected;
    };
    // One turn is added or taken away before clamping. -370 becomes -10, but -730 only reaches
    // -370 and is clamped to -80, although it is the same direction as -10.
    for (Case c :
         {Case{-370, -10}, Case{370, 10}, Case{100, 80}, Case{-100, -80}, Case{45, 45}, Case{-730, -80}})
        EXPECT_FLOAT_EQ(rotate->ClampAngle(c.angle, -80, 80), c.expected) << c.angle;
}

TEST_F(OrbitTest, InteriorSweepTurnsAtThePitchLimits) {
    rotate->cameraState = CameraRotates::Intrior;
    rotate->isIntriorSetted = true;  // nothing chases: the drags alone move it
    // This would take the pitch to 100 degrees, past the limit of 80, and that turns the sweep
    // direction to -1. Reaching the opposite limit turns it back to 1.
    drag(0, -25);
    EXPECT_EQ(rotate->direction, -1);
    engine->Step();
    EXPECT_EQ(rotate->direction, -1);  // kept while inside
    drag(0, 50);
    EXPECT_EQ(rotate->direction, 1);
    drag(0, -50);
    ASSERT_EQ(rotate->direction, -1);
    rotate->cameraState = CameraRotates::Free;
    // A step outside the interior resets the direction, and the drag that follows shows that a
    // limit no longer changes it there.
    engine->Step();
    EXPECT_EQ(rotate->direction, 1);  // only the interior keeps a sweep direction
    drag(0, -50);
    EXPECT_EQ(rotate->direction, 1);
}

TEST_F(OrbitTest, InteriorChaseStopsOnceSet) {
    rotate->cameraState = CameraRotates::Intrior;
    // Start and top of the damping are made equal, so it stays at 0.5 and the first step can be
    // computed exactly.
    rotate->zoomDampening = rotate->maxZoomDampening = 0.5f;
    rotate->x = 40;
    engine->Step();
    // Half of the way from 0 to 40. Ten times the factor would be clamped to 1 and reach 40 in a
    // single frame.
    EXPECT_FLOAT_EQ(rotate->xDeg, 20);  // factor zoomDampening, not ten times it
    rotate->isIntriorSetted = true;
    frames(10);
    EXPECT_FLOAT_EQ(rotate->xDeg, 20);
}

TEST_F(OrbitTest, PerFrameEasingIgnoresTimeScaleButDampingDoesNot) {
    rotate->cameraState = CameraRotates::Locked;
    rotate->zoomDampening = 1;
    rotate->maxZoomDampening = 5;
    rotate->x = 90;
    Time::setTimeScale(0);
    // At 0.04 a frame, ten frames cover at most 1 - 0.96^10, about a third of the 90 degrees. The
    // yaw is then near 30 at most, well inside the bounds checked below.
    frames(10);
    EXPECT_FLOAT_EQ(rotate->zoomDampening, 1);  // approaches its top on game time only
    float yaw = Yaw(rotate->transform());
    EXPECT_GT(yaw, 10);  // but the camera still eases each frame: 0.04 x 1 of the way
    EXPECT_LT(yaw, 90);
    Time::setTimeScale(1);
    engine->Step();
    EXPECT_GT(rotate->zoomDampening, 1);
}

TEST_F(OrbitTest, SetCameraPositionPlacesOnTheOrbitAndReadsTheAngles) {
    LogCapture log(LogType::Log);
    rotate->currentDistance = 5;
    rotate->SetCameraPosition(Quaternion::Euler(0, 90, 0));  // looking along +x
    // Looking along +x at a pivot in the origin from 5 away means standing at x = -5.
    ExpectNear(rotate->transform().position(), {-5, 0, 0});
    // The expected text stops before z, so only x and y of the logged position are compared.
    EXPECT_TRUE(log.has("Position: (-5.00, 0.00, ")) << (log.lines.empty() ? "" : log.lines.back());
    EXPECT_NEAR(rotate->xDeg, 90, 1e-3f);  // angle between world right and the camera's right
    EXPECT_NEAR(rotate->yDeg, 0, 1e-3f);
}

TEST_F(OrbitTest, SettledMeansAllThreeWithinAHundredth) {
    rotate->x = rotate->xDeg = 10;
    rotate->y = rotate->yDeg = 5;
    rotate->distance = rotate->desiredDistance = 5;
    EXPECT_TRUE(rotate->isCameraRotateSetted());
    // One value at a time is moved off its target and then put back, so each of the three is shown
    // to be enough to count as unsettled. 0.02 is outside the tolerance and 0.005 inside it.
    for (float* f : {&rotate->xDeg, &rotate->yDeg, &rotate->desiredDistance}) {
        float keep = *f;
        *f += 0.02f;
        EXPECT_FALSE(rotate->isCameraRotateSetted());
        *f = keep + 0.005f;
        EXPECT_TRUE(rotate->isCameraRotateSetted());
        *f = keep;
    }
}

TEST_F(EngineFixture, OrbitCameraWithoutPivotMakesOneAhead) {
    Scene& s = load("OrbitNoPivot", [](Scene& sc) {
        GameObject& cam = sc.add("Camera");
        cam.transform().setLocalPosition({0, 0, -10});
        cam.add<CameraRotates>().averageDistance = 4;
    });
    GameObject* made = s.find("Cam Target");
    ASSERT_NE(made, nullptr);
    // With no pivot given, one is made averageDistance ahead of the camera: from z = -10, 4
    // forward is -6. The camera therefore keeps the place the scene gave it.
    ExpectNear(made->transform().position(), {0, 0, -6});
    auto* rotate = s.find("Camera")->get<CameraRotates>();
    EXPECT_EQ(rotate->targetObject.get(), made);
    EXPECT_FLOAT_EQ(rotate->currentDistance, 4);
    EXPECT_EQ(CameraRotates::instance.get(), rotate);
}

// ------------------------------------------------------------------ the garage rig

class RigTest : public EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Scene& s = load("CameraRigTest", [](Scene& sc) {
            GameObject& controller = sc.add("GarageController");
            // Builds the garage's own rig and not a simplified copy, so these tests also cover how
            // its parts are wired together.
            BuildGarageCameraRig(sc, controller);
        });
        scene = &s;
        manager = s.find("GarageController")->get<CameraManager>();
        rotate = CameraRotates::instance.get();
        camera = Camera::main();
        pivot = s.find("Center/CameraTarget");
        center = s.find("Center");
        // A fatal failure in SetUp keeps the test body from running, so the tests below can use
        // these pointers unchecked.
        ASSERT_TRUE(manager && rotate && camera && pivot && center);
    }
    Vector3 pivotPos() const { return pivot->transform().position(); }
    // The customisation screen's own settings before it moves to the overview.
    void overviewLimits() { rotate->minDistance = rotate->averageDistance = rotate->maxDistance = 5; }

    Scene* scene = nullptr;
    CameraManager* manager = nullptr;
    CameraRotates* rotate = nullptr;
    Camera* camera = nullptr;
    GameObject* pivot = nullptr;
    GameObject* center = nullptr;
};

TEST_F(RigTest, StartsOnTheHubShot) {
    EXPECT_EQ(camera->gameObject().name(), "Main Camera");
    EXPECT_EQ(rotate->gameObject().get<Camera>(), camera);
    EXPECT_EQ(rotate->targetObject.get(), pivot);
    EXPECT_EQ(manager->lookAtObject.get(), pivot);
    EXPECT_EQ(manager->currentView, "MainMenu");
    for (const char* name : {"MainMenu", "CustomizeDefault", "CustomizeBeforeIntrior", "CustomizeIntrior"})
        EXPECT_NE(manager->FindView(name), nullptr) << name;
    // No swing on the first frames: the camera already sits on the hub's shot.
    const CameraManager::CameraView& hub = *manager->FindView("MainMenu");
    // A view's cameraPosition is not a point: x is the yaw, y the pitch and z the distance from
    // the pivot. Checking several frames in a row catches a camera that starts right and then
    // swings away.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Vector3::Distance(rotate->transform().position(), pivotPos()), hub.cameraPosition.z,
                    1e-3f);
        EXPECT_NEAR(Yaw(rotate->transform()), hub.cameraPosition.x, 1e-2f);
        EXPECT_NEAR(rotate->transform().eulerAngles().x, hub.cameraPosition.y, 1e-2f);
        engine->Step();
    }
    EXPECT_FLOAT_EQ(camera->fieldOfView, hub.fieldOfView);
}

// Where a point lands on the hub's shot, in normalised screen units (-1..1).
Vector2 OnHubShot(const CameraManager& m, const CameraManager::HubShot& shot, float aspect, Vector3 p) {
    const Quaternion rotation = Quaternion::Euler(m.hubPitch, m.hubYaw, 0);
    const Vector3 forward = rotation * Vector3::forward();
    // The camera stands shot.distance behind the point it looks at, so this is the vector from the
    // camera to p.
    const Vector3 v = p - (shot.lookAt - forward * shot.distance);
    // depth is the distance along the view direction and must be positive, that is, p must lie in
    // front of the camera.
    const float depth = Vector3::Dot(v, forward), tanV = std::tan(m.hubFieldOfView * 0.5f * kDeg2Rad);
    // Dividing by depth and by the tangent of half the vertical field of view puts the screen
    // edges at -1 and 1. With a half angle of 45 degrees, a point 10 ahead and 5 up lands at y =
    // 0.5. The width is also divided by the aspect, because the field of view is vertical.
    return {Vector3::Dot(v, rotation * Vector3::right()) / (depth * tanV * aspect),
            Vector3::Dot(v, rotation * Vector3::up()) / (depth * tanV)};
}

std::vector<Vector3> BoxCorners(Vector3 center, Vector3 size) {
    std::vector<Vector3> out;
    // The three low bits of i pick the side on x, y and z. For i = 5, binary 101, that is +x, -y
    // and +z.
    for (int i = 0; i < 8; ++i)
        out.push_back(center + Vector3{(i & 1 ? 0.5f : -0.5f) * size.x, (i & 2 ? 0.5f : -0.5f) * size.y,
                                       (i & 4 ? 0.5f : -0.5f) * size.z});
    return out;
}

TEST_F(RigTest, TheHubShotIsTheClosestThatShowsTheWholeCarBetweenTheBars) {
    // These are shares of the whole screen, while the projection runs over two units from -1 to 1,
    // so they count double. The car must stay below 1 - 0.32 = 0.68, above -1 + 0.4 = -0.6 and
    // within 1 - 0.54 = 0.46 to either side.
    manager->hubClearTop = 0.16f;
    manager->hubClearBottom = 0.2f;
    manager->hubClearSide = 0.27f;
    struct CarCase {
        const char* what;
        Vector3 center, size;
    };
    const CarCase cars[] = {
        {"a small car", {0, 0.7f, 0}, {1.6f, 1.4f, 3.6f}},
        {"a long one", {0, 0.75f, 0}, {1.9f, 1.5f, 5.2f}},
        {"a tall van", {0, 1.1f, 0}, {1.9f, 2.2f, 4.5f}},
        {"one standing off the centre", {0.4f, 0.9f, -0.3f}, {1.8f, 1.6f, 4.4f}},
    };
    for (float aspect : {16.0f / 9.0f, 4.0f / 3.0f, 21.0f / 9.0f})
        for (const CarCase& c : cars) {
            SCOPED_TRACE(std::string(c.what) + " at aspect " + std::to_string(aspect));
            const std::vector<Vector3> points = BoxCorners(c.center, c.size);
            const CameraManager::HubShot shot = manager->FitHubShot(points, aspect);
            // The start values lie outside what a fitted car can reach, so the first corner
            // replaces highest and lowest.
            float highest = -2, lowest = 2, widest = 0;
            for (Vector3 p : points) {
                Vector2 s = OnHubShot(*manager, shot, aspect, p);
                highest = std::max(highest, s.y);
                lowest = std::min(lowest, s.y);
                widest = std::max(widest, std::fabs(s.x));
            }
            EXPECT_LE(highest, 1 - 2 * manager->hubClearTop + 1e-4f);
            EXPECT_GE(lowest, -1 + 2 * manager->hubClearBottom - 1e-4f);
            EXPECT_LE(widest, 1 - 2 * manager->hubClearSide + 1e-4f);
            // Centred across, and not further off than the fit's step: one limit is nearly met.
            EXPECT_NEAR(OnHubShot(*manager, shot, aspect, c.center).x, 0, 1e-4f);
            // The smallest of the three gaps to a limit. Without this check a camera far away
            // would pass too, since a tiny car also stays between the bars.
            const float slack =
                std::min({1 - 2 * manager->hubClearTop - highest, lowest - (-1 + 2 * manager->hubClearBottom),
                          1 - 2 * manager->hubClearSide - widest});
            EXPECT_LT(slack, 0.03f);
        }
    // Nothing drawn yet: the scene's shot stays.
    const CameraManager::HubShot none = manager->FitHubShot({}, 16.0f / 9.0f);
    // An empty point list has no extent to fit, so the default distance is returned unchanged.
    EXPECT_FLOAT_EQ(none.distance, CameraManager::HubShot{}.distance);
}

TEST_F(RigTest, FliesToAViewAndEndsExactlyThere) {
    overviewLimits();
    const Vector3 target = center->transform().position() + Vector3{1, 0.2f, -0.5f};
    manager->SetCameraPosition("CustomizeDefault", target, false);
    const CameraManager::CameraView& view = *manager->FindView("CustomizeDefault");
    // Targets and speeds are handed over at once.
    EXPECT_EQ(manager->currentView, "CustomizeDefault");
    EXPECT_EQ(rotate->cameraState, CameraRotates::Locked);
    EXPECT_FLOAT_EQ(rotate->x, view.cameraPosition.x);
    EXPECT_FLOAT_EQ(rotate->y, view.cameraPosition.y);
    EXPECT_FLOAT_EQ(rotate->distance, view.cameraPosition.z);
    // cameraPositionAnimSpeed is not a position either: x is the damping at the start, y its top
    // value and z the orbit's lerp speed.
    EXPECT_FLOAT_EQ(rotate->zoomDampening, view.cameraPositionAnimSpeed.x);
    EXPECT_FLOAT_EQ(rotate->maxZoomDampening, view.cameraPositionAnimSpeed.y);
    EXPECT_FLOAT_EQ(rotate->lerpSpeed, view.cameraPositionAnimSpeed.z);

    // The pivot closes in every frame and lands on the target itself.
    float last = Vector3::Distance(pivotPos(), target);
    int n = 0;
    // The counter keeps a flight that never ends from hanging the test. The ASSERT after the loop
    // then reports it.
    while (manager->isMoving() && n++ < 1000) {
        engine->Step();
        float d = Vector3::Distance(pivotPos(), target);
        // The small allowance covers rounding only. The pivot must not swing away from the target
        // on its way.
        EXPECT_LE(d, last + 1e-6f);
        last = d;
    }
    ASSERT_FALSE(manager->isMoving());
    EXPECT_GT(n, 5);  // a flight, not a jump
    // Exact equality on purpose: the flight has to finish by setting the target, since easing
    // alone would stop just short of it. The lens is held to the same rule below.
    EXPECT_EQ(pivotPos(), target);
    EXPECT_EQ(camera->fieldOfView, view.fieldOfView);
    // This view lets the player turn the car once there, and restores the default smoothing.
    EXPECT_EQ(rotate->cameraState, CameraRotates::Free);
    EXPECT_FLOAT_EQ(rotate->maxZoomDampening, manager->defaultZoomDamping);
    // overviewLimits had set this to 5, so the arrival must put the default back or the player
    // could not zoom closer.
    EXPECT_FLOAT_EQ(rotate->minDistance, manager->defaultMinDistance);

    // The move ends when pivot and lens arrive, but the orbit's angles and distance may still be
    // easing, so more frames pass before the final shot is measured.
    frames(600);
    EXPECT_NEAR(Vector3::Distance(rotate->transform().position(), pivotPos()), view.cameraPosition.z, 1e-3f);
    EXPECT_NEAR(Yaw(rotate->transform()), view.cameraPosition.x, 1e-2f);
    EXPECT_NEAR(WrapAngle(rotate->transform().eulerAngles().x), view.cameraPosition.y, 1e-2f);
}

TEST_F(RigTest, LockedViewStaysLockedAfterArriving) {
    manager->SetCameraPosition("MainMenu", center->transform().position(), true);
    // The order matters: SetCameraPosition writes x and y from the view, so a screen that wants
    // its own angles must set them afterwards.
    rotate->x = -60;  // a screen's fixed shot, set right after the move
    rotate->y = 30;
    ASSERT_TRUE(stepUntil([&] { return !manager->isMoving(); }));
    EXPECT_EQ(rotate->cameraState, CameraRotates::Locked);
    frames(300);
    EXPECT_NEAR(Yaw(rotate->transform()), -60, 1e-2f);
    // A locked camera still takes the drag, but the chase pulls it back to x, so nothing of it
    // remains after 300 frames.
    rotate->OnDrag({0, {}, {5, 0}, {}});
    frames(300);
    EXPECT_NEAR(Yaw(rotate->transform()), -60, 1e-2f);  // sprang back
}

TEST_F(RigTest, StoringTheCurrentCameraAsMainMenu) {
    rotate->cameraState = CameraRotates::Free;
    // Moves the camera off the hub's own shot and the next lines change the lens, so the stored
    // values can be told from those the view had before.
    rotate->OnDrag({0, {}, {3, -1}, {}});
    frames(30);
    camera->fieldOfView = 47;
    const Vector3 here = pivotPos();
    // Copied before the call below, which gives the orbit new targets.
    const float xDeg = rotate->xDeg, yDeg = rotate->yDeg, dist = rotate->currentDistance;

    // The last argument asks for the present camera to be written into the MainMenu view before
    // the move begins.
    manager->SetCameraPosition("CustomizeDefault", here + Vector3{0, 1, 0}, true);
    const CameraManager::CameraView& menu = *manager->FindView("MainMenu");
    EXPECT_FLOAT_EQ(menu.fieldOfView, 47);
    EXPECT_EQ(menu.lookAtPosition, here);
    // Stored in the same order that views use: yaw, pitch, distance. These are the current values,
    // not the targets the camera was heading for.
    EXPECT_EQ(menu.cameraPosition, (Vector3{xDeg, yDeg, dist}));

    // And the way back lands on it.
    ASSERT_TRUE(stepUntil([&] { return !manager->isMoving(); }));
    // This overload takes no target and flies to the view's stored look-at point, which is now the
    // place the camera left.
    manager->SetCameraPosition("MainMenu", false);
    ASSERT_TRUE(stepUntil([&] { return !manager->isMoving(); }));
    EXPECT_EQ(pivotPos(), here);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 47);
    EXPECT_FLOAT_EQ(rotate->x, xDeg);
    EXPECT_FLOAT_EQ(rotate->y, yDeg);
}

TEST_F(RigTest, WithoutMainMenuStoringIsReportedAndTheMoveGoesOn) {
    // Removes the view that the store step writes to. The move itself needs only CustomizeDefault,
    // so it must still run.
    std::erase_if(manager->cameraViews, [](auto& v) { return v.viewName == "MainMenu"; });
    LogCapture errors(LogType::Error);
    manager->SetCameraPosition("CustomizeDefault", pivotPos(), true);
    EXPECT_TRUE(errors.has("MainMenu"));
    EXPECT_EQ(rotate->distance, manager->FindView("CustomizeDefault")->cameraPosition.z);
    EXPECT_TRUE(stepUntil([&] { return !manager->isMoving(); }));
}

TEST_F(RigTest, UnknownViewOnlyNamesItAndStopsTheAnimations) {
    overviewLimits();
    const Vector3 target = pivotPos() + Vector3{2, 0, 0};
    manager->SetCameraPosition("CustomizeDefault", target, false);
    frames(3);
    ASSERT_TRUE(manager->isMoving());
    // Everything is noted in mid-flight. An unknown view has no values to apply, so pivot, lens
    // and targets must stay exactly where they are.
    const Vector3 midway = pivotPos();
    const float fov = camera->fieldOfView;
    const float x = rotate->x, y = rotate->y, distance = rotate->distance;

    manager->SetCameraPosition("NoSuchView", false);
    // The name is taken over even though no such view exists, so currentView does not prove that a
    // view was applied.
    EXPECT_EQ(manager->currentView, "NoSuchView");
    EXPECT_FALSE(manager->isMoving());
    // Long enough to show that the stopped flight is not resumed.
    frames(200);
    EXPECT_EQ(pivotPos(), midway);
    EXPECT_FLOAT_EQ(camera->fieldOfView, fov);
    EXPECT_FLOAT_EQ(rotate->x, x);
    EXPECT_FLOAT_EQ(rotate->y, y);
    EXPECT_FLOAT_EQ(rotate->distance, distance);
    // The overview's unlock never came: a later request owns the camera.
    EXPECT_EQ(rotate->cameraState, CameraRotates::Locked);
}

TEST_F(RigTest, ALaterRequestKeepsTheCameraLocked) {
    // Two unlocking views; the first one's arrival must not free the camera the second holds.
    CameraManager::CameraView other = *manager->FindView("CustomizeDefault");
    // The view was copied by value, so these changes do not touch CustomizeDefault, which the
    // first move still uses.
    other.viewName = "Other";
    other.keepCameraLockAfterSetPostion = true;
    other.fieldOfViewAnimSpeed = {0.001f, 0.002f, 0.001f};  // slow: still flying when checked
    manager->cameraViews.push_back(other);
    manager->SetCameraPosition("CustomizeDefault", pivotPos() + Vector3{1, 0, 0}, false);
    frames(2);
    manager->SetCameraPosition("Other", pivotPos(), false);
    frames(200);
    EXPECT_EQ(rotate->cameraState, CameraRotates::Locked);
}

TEST_F(RigTest, JumpSetsTargetsAndPivotAtOnce) {
    const float fov = camera->fieldOfView;
    const Vector3 target = pivotPos() + Vector3{0.5f, 0, 0};
    // Freed first, so finding it locked after the jump proves that the jump locks it.
    rotate->cameraState = CameraRotates::Free;
    manager->SetCameraPositionImmidiate("CustomizeDefault", target, false);
    const CameraManager::CameraView& view = *manager->FindView("CustomizeDefault");
    EXPECT_EQ(pivotPos(), target);
    EXPECT_EQ(rotate->cameraState, CameraRotates::Locked);
    EXPECT_FLOAT_EQ(rotate->x, view.cameraPosition.x);
    EXPECT_FLOAT_EQ(rotate->y, view.cameraPosition.y);
    EXPECT_FLOAT_EQ(rotate->distance, view.cameraPosition.z);
    EXPECT_FALSE(manager->isMoving());
    // Only the pivot jumps. Angles and distance are just given as targets, and the orbit eases to
    // them over these frames.
    frames(600);
    EXPECT_FLOAT_EQ(camera->fieldOfView, fov);  // a jump does not animate the lens
    EXPECT_NEAR(Yaw(rotate->transform()), view.cameraPosition.x, 1e-2f);
}

TEST_F(RigTest, ViewsWithoutSpeedJumpInsteadOfHanging) {
    CameraManager::CameraView still = *manager->FindView("CustomizeDefault");
    still.viewName = "Still";
    still.fieldOfView = 33;
    // With no speed for lens or pivot, easing would never get any closer and the move would never
    // end.
    still.fieldOfViewAnimSpeed = still.lookAtPositionAnimSpeed = {};
    manager->cameraViews.push_back(still);
    const Vector3 target = pivotPos() + Vector3{0, 0, 1};
    manager->SetCameraPosition("Still", target, false);
    // Three frames at most, so a slow flight cannot pass for a jump.
    ASSERT_TRUE(stepUntil([&] { return !manager->isMoving(); }, 3));
    EXPECT_EQ(pivotPos(), target);
    EXPECT_FLOAT_EQ(camera->fieldOfView, 33);
}

TEST_F(RigTest, PivotFollowsTheGlidingCentreBetweenMoves) {
    // The screens glide the centre; a move to the centre's current place keeps the pivot on it.
    auto* glide = center->get<CenterGarage>();
    manager->SetCameraPosition("CustomizeDefault", center->transform().position(), false);
    // Sends the centre 2 along z after the move was requested, so the pivot can arrive there only
    // by following it.
    glide->CenterPos = glide->startPosition + Vector3{0, 0, 2};
    ASSERT_TRUE(stepUntil([&] { return Vector3::Distance(pivotPos(), glide->CenterPos) < 1e-3f; }));
    ExpectNear(pivotPos(), center->transform().position());
}

// ------------------------------------------------------------------ into the car

class InteriorTest : public RigTest {
  protected:
    // Both are given to the move as places for the pivot: first the window, then the seat behind
    // it.
    const Vector3 window{-0.9f, 1.1f, 0};
    const Vector3 seat{-0.35f, 1.05f, -0.1f};
};

TEST_F(InteriorTest, ThroughTheWindowThenToTheSeat) {
    const CameraManager::CameraView& before = *manager->FindView("CustomizeBeforeIntrior");
    const CameraManager::CameraView& inside = *manager->FindView("CustomizeIntrior");
    const float minBefore = rotate->minDistance;
    manager->SetIntriorCameraPosition("CustomizeIntrior", window, seat);

    // Lined up with the window first.
    EXPECT_EQ(manager->currentView, "CustomizeIntrior");
    EXPECT_EQ(rotate->cameraState, CameraRotates::Intrior);
    EXPECT_FALSE(rotate->isIntriorSetted);
    EXPECT_FLOAT_EQ(rotate->x, before.cameraPosition.x);
    EXPECT_FLOAT_EQ(rotate->y, before.cameraPosition.y);
    EXPECT_FLOAT_EQ(rotate->minDistance, minBefore);

    // After 0.1 s the wait is still running, and after the second 0.1 s it is over. The two steps
    // bracket the 0.15 s without depending on the exact frame.
    engine->StepSeconds(0.1);
    EXPECT_FLOAT_EQ(rotate->minDistance, minBefore);  // still waiting out the 0.15 s
    engine->StepSeconds(0.1);
    EXPECT_FLOAT_EQ(rotate->minDistance, 0);
    // The old limit is kept here, since minDistance itself has just been overwritten with 0.
    EXPECT_FLOAT_EQ(rotate->tempMinDistance, minBefore);
    // A target of -1 lies below the limit, which is now 0, so the camera is drawn all the way to
    // the pivot.
    EXPECT_FLOAT_EQ(rotate->distance, -1);
    EXPECT_FLOAT_EQ(rotate->maxZoomDampening, before.cameraPositionAnimSpeed.y);

    // In through the glass, then the seat's angles.
    ASSERT_TRUE(stepUntil([&] { return rotate->y == inside.cameraPosition.y; }));
    EXPECT_LE(rotate->currentDistance, 0.1f);
    EXPECT_FLOAT_EQ(rotate->x, inside.cameraPosition.x);
    EXPECT_FLOAT_EQ(rotate->distance, inside.cameraPosition.z);

    ASSERT_TRUE(stepUntil([&] { return rotate->isIntriorSetted; }));
    // Set means close, not there: the pivot may still be up to 0.1 away. The last wait checks that
    // pivot and lens do arrive exactly.
    EXPECT_LT(Vector3::Distance(pivotPos(), seat), 0.1f);
    ASSERT_TRUE(stepUntil([&] { return pivotPos() == seat && camera->fieldOfView == inside.fieldOfView; }));
}

TEST_F(InteriorTest, DampingIsRestoredOnceTheAnglesSettle) {
    manager->SetIntriorCameraPosition("CustomizeIntrior", window, seat);
    ASSERT_TRUE(stepUntil([&] { return rotate->isIntriorSetted; }));
    // Once set, the interior chase stops; the player's own look settles it.
    rotate->xDeg = rotate->x;
    rotate->yDeg = rotate->y;
    // Damping comes back only when yaw, pitch and distance are all within tolerance of their
    // targets. As nothing chases them any more, all three are set by hand, and the manager must
    // notice within five frames.
    rotate->desiredDistance = rotate->distance;
    ASSERT_TRUE(stepUntil([&] { return rotate->maxZoomDampening == manager->defaultZoomDamping; }, 5));
}

TEST_F(InteriorTest, WithoutTheWindowViewGoesStraightIn) {
    std::erase_if(manager->cameraViews, [](auto& v) { return v.viewName == "CustomizeBeforeIntrior"; });
    const CameraManager::CameraView& inside = *manager->FindView("CustomizeIntrior");
    const float minBefore = rotate->minDistance;
    manager->SetIntriorCameraPosition("CustomizeIntrior", window, seat);
    EXPECT_FLOAT_EQ(rotate->x, inside.cameraPosition.x);
    EXPECT_FLOAT_EQ(rotate->y, inside.cameraPosition.y);
    EXPECT_FLOAT_EQ(rotate->distance, inside.cameraPosition.z);
    // Without the window stage the near limit is never lowered, so it keeps its old value.
    EXPECT_FLOAT_EQ(rotate->minDistance, minBefore);
    ASSERT_TRUE(stepUntil([&] { return rotate->isIntriorSetted; }));
    EXPECT_LT(Vector3::Distance(pivotPos(), seat), 0.1f);
}

TEST_F(InteriorTest, MissingInteriorViewStopsAfterTheWindow) {
    manager->SetIntriorCameraPosition("NoSeat", window, seat);
    ASSERT_TRUE(stepUntil([&] { return !manager->isMoving(); }));
    // The passage through the glass has run, so the distance stays at -1 and the pivot at the
    // window. With no seat view, the second half does not start and the interior is not marked as
    // set.
    EXPECT_FLOAT_EQ(rotate->distance, -1);
    EXPECT_FALSE(rotate->isIntriorSetted);
    EXPECT_EQ(pivotPos(), window);
}

TEST_F(InteriorTest, PausedGameHoldsTheWindowWait) {
    const float minBefore = rotate->minDistance;
    manager->SetIntriorCameraPosition("CustomizeIntrior", window, seat);
    Time::setTimeScale(0);
    // 120 frames would be far longer than the wait if it counted frames or real time.
    frames(120);
    EXPECT_FLOAT_EQ(rotate->minDistance, minBefore);
    Time::setTimeScale(1);
    engine->StepSeconds(0.2);
    EXPECT_FLOAT_EQ(rotate->minDistance, 0);
}

TEST_F(InteriorTest, ANewViewCancelsTheMoveIn) {
    manager->SetIntriorCameraPosition("CustomizeIntrior", window, seat);
    // Still inside the 0.15 s wait, so the stage that lowers the near limit has not run yet.
    engine->StepSeconds(0.05);
    manager->SetCameraPosition("MainMenu", center->transform().position(), false);
    // Well past the end of that wait. If it were still pending, it would now have set minDistance
    // to 0 under the new view.
    engine->StepSeconds(1);
    EXPECT_FLOAT_EQ(rotate->minDistance, manager->defaultMinDistance);
    EXPECT_NE(rotate->minDistance, 0);
    EXPECT_EQ(rotate->cameraState, CameraRotates::Locked);
}

// ------------------------------------------------------------------ the drag surface

class DragTest : public RigTest {};

TEST_F(DragTest, FingerDragTurnsTheCamera) {
    rotate->cameraState = CameraRotates::Free;
    const float start = rotate->xDeg;
    Input::InjectDrag({960, 540}, {1060, 540}, 5);
    engine->Step();
    // The flag is raised while the finger is down and drops after it lifts, so both ends of the
    // drag are checked.
    EXPECT_TRUE(rotate->touchEnabled);
    ASSERT_TRUE(stepUntil([&] { return !Input::dragPending(); }, 20));
    engine->Step();
    EXPECT_FALSE(rotate->touchEnabled);
    // 100 px at the rig's gain of 10: 100 x 10 x 0.02 degrees.
    EXPECT_NEAR(rotate->xDeg, start + 20, 1e-3f);
}

TEST_F(DragTest, MouseDragTurnsTheCamera) {
    rotate->cameraState = CameraRotates::Free;
    const float start = rotate->yDeg;
    // The position is set before the button goes down, so the drag starts here and the earlier
    // pointer position adds no movement.
    Input::SetMousePosition({900, 500});
    Input::SetMouseButton(0, true);
    engine->Step();
    EXPECT_TRUE(rotate->touchEnabled);
    Input::SetMousePosition({900, 450});  // down 50 px raises the camera 10 degrees
    engine->Step();
    Input::SetMouseButton(0, false);
    engine->Step();
    EXPECT_FALSE(rotate->touchEnabled);
    EXPECT_NEAR(rotate->yDeg, start + 10, 1e-3f);
}

TEST_F(DragTest, DragsStartingOnAWidgetAreNotTheCameras) {
    GameObject& ui = scene->add("Canvas");
    ui.add<RectTransform>();
    ui.add<Canvas>();
    GameObject& button = ui.add("StartButton");
    auto& rt = button.add<RectTransform>();
    rt.sizeDelta = {200, 200};  // centred on the screen
    button.add<Image>();
    button.add<Button>();
    rotate->cameraState = CameraRotates::Free;
    const float start = rotate->xDeg;

    // Starts on the button and moves 200 px sideways. Where the drag begins decides who gets it,
    // so it does not pass to the camera on the way.
    Input::InjectDrag({960, 540}, {1160, 540}, 4);
    ASSERT_TRUE(stepUntil([&] { return !Input::dragPending(); }, 20));
    engine->Step();
    EXPECT_FLOAT_EQ(rotate->xDeg, start);
    EXPECT_FALSE(rotate->touchEnabled);

    // Beside the button the surface catches it.
    Input::InjectDrag({300, 540}, {350, 540}, 4);
    ASSERT_TRUE(stepUntil([&] { return !Input::dragPending(); }, 20));
    engine->Step();
    EXPECT_NEAR(rotate->xDeg, start + 10, 1e-3f);
}

TEST_F(DragTest, HidingTheSurfaceEndsTheDrag) {
    // This touch is never ended, so only hiding the surface can finish the drag.
    Input::SetTouch(0, {500, 500}, TouchPhase::Began);
    engine->Step();
    ASSERT_TRUE(rotate->touchEnabled);
    scene->find("Main Camera/TouchCanvas")->SetActive(false);
    // Checked without stepping a frame: the flag must drop as the surface is hidden, or it would
    // stay up with no surface left to clear it.
    EXPECT_FALSE(rotate->touchEnabled);
}

// ------------------------------------------------------------------ pivot helpers and followers

TEST_F(EngineFixture, CentreGlidesOnGameTime) {
    Scene& s = load("CentreGlide", [](Scene& sc) {
        GameObject& c = sc.add("Center");
        c.transform().setLocalPosition({1, 0, 0});
        c.add<CenterGarage>();
    });
    auto* glide = s.find("Center")->get<CenterGarage>();
    // The place given by the scene becomes the start position. It also serves as the first target,
    // so the next frame does not pull the centre towards the origin.
    EXPECT_EQ(glide->startPosition, (Vector3{1, 0, 0}));
    engine->Step();
    ExpectNear(glide->transform().position(), {1, 0, 0});  // stays put until sent somewhere
    glide->CenterPos = {1, 0, 3};
    // From z = 0 towards 3 with a factor of 0.2: 3 x 0.2 = 0.6.
    engine->Step(0.1f);
    ExpectNear(glide->transform().position(), {1, 0, 0.6f});  // 2 x 0.1 of the way
    Time::setTimeScale(0);
    engine->Step(0.1f);
    ExpectNear(glide->transform().position(), {1, 0, 0.6f});
    Time::setTimeScale(1);
    // A frame of one second would give a factor of 2 and carry the centre beyond its target.
    engine->Step(1.0f);  // the factor is clamped to 1
    ExpectNear(glide->transform().position(), {1, 0, 3});
}

// A garage model laid out as the dressers expect: chassis / model root / Body / Body_0 and
// Body / ExtraBody / ExtraBody_0.
GameObject& MakeCar(Scene& s, bool withExtraBody) {
    GameObject& car = s.add("Car(Clone)");
    auto& controller = car.add<CarController>();
    GameObject& chassis = car.add("Chassis");
    controller.chassis = chassis;
    GameObject& body = chassis.add("Model").add("Body");
    GameObject& body0 = body.add("Body_0");
    // Lifted by half its height, so the box stands on y = 0 and its middle is at 0.5.
    body0.transform().setLocalPosition({0, 0.5f, 0});
    body0.add<MeshRenderer>().mesh = Mesh::Box({2, 1, 4});
    if (withExtraBody) {
        GameObject& extra = body.add("ExtraBody").add("ExtraBody_0");
        extra.transform().setLocalPosition({0, 1.5f, 1});
        extra.add<MeshRenderer>().mesh = Mesh::Box({1, 1, 1});
    }
    // The whole car is moved to x = 10, so a centre measured in the car's own space would show up
    // as a wrong x.
    car.transform().setLocalPosition({10, 0, 0});
    return car;
}

TEST_F(EngineFixture, CarCentreIsTheMiddleOfBothBodyMeshes) {
    Scene& s = load("CarCentre", [](Scene&) {});
    Vector3 c;
    ASSERT_TRUE(CenterGarageCars::CarCenter(MakeCar(s, true), c));
    // Body_0 spans y 0..1, z -2..2; ExtraBody_0 y 1..2, z 0.5..1.5: together y 0..2, z -2..2.
    ExpectNear(c, {10, 1, 0});
    // Without the extra body only y 0..1 is left, which brings the middle down to 0.5.
    ASSERT_TRUE(CenterGarageCars::CarCenter(MakeCar(s, false), c));
    ExpectNear(c, {10, 0.5f, 0});
    GameObject& bare = s.add("NoChassis");
    bare.add<CarController>();
    // A recognisable value: when there is no chassis to measure, the output must be left
    // untouched, so a caller can keep the centre it had.
    c = {7, 7, 7};
    EXPECT_FALSE(CenterGarageCars::CarCenter(bare, c));
    EXPECT_EQ(c, (Vector3{7, 7, 7}));
}

TEST_F(EngineFixture, CarCentreWaitsWhileNoCarIsShown) {
    Scene& s = load("CarCentreNoCar", [](Scene& sc) {
        GameObject& c = sc.add("CustomCenter");
        c.transform().setLocalPosition({0, 0.6f, 0});
        c.add<CenterGarageCars>();
    });
    // With no car to measure, the centre must stay where the scene put it and not drift towards
    // the origin.
    frames(3);
    ExpectNear(s.find("CustomCenter")->transform().position(), {0, 0.6f, 0});
}

TEST_F(EngineFixture, HotSpotCanvasFacesTheCameraUpright) {
    Scene& s = load("CanvasFacing", [](Scene& sc) {
        GameObject& cam = sc.add("Cam");
        cam.transform().setLocalPosition({5, 4, 5});
        GameObject& canvas = sc.add("Canvas");
        canvas.transform().setLocalPosition({0, 1, 0});
        canvas.add<CarGarageCanvas>().cameraObject = cam;
    });
    engine->Step();
    Transform& t = s.find("Canvas")->transform();
    // From the canvas to the camera is (5, 3, 5). The height of 3 is left out, which gives the
    // direction (1, 0, 1) and keeps the canvas from tilting.
    ExpectNear(t.forward(), Vector3{1, 0, 1}.normalized(), 1e-4f);
    ExpectNear(t.up(), Vector3::up(), 1e-4f);
}

TEST_F(EngineFixture, FollowCameraEasesOnGameTime) {
    Scene& s = load("Follow", [](Scene& sc) {
        GameObject& target = sc.add("Target");
        target.transform().setLocalPosition({10, 0, 0});
        target.transform().setLocalRotation(Quaternion::Euler(0, 90, 0));
        sc.add("Cam").add<GarageCamera>().target = target;
    });
    Transform& cam = s.find("Cam")->transform();
    // A quarter of a second covers a quarter of the way for both: 10 x 0.25 = 2.5 in x and 90 x
    // 0.25 = 22.5 degrees of yaw.
    engine->Step(0.25f);
    ExpectNear(cam.position(), {2.5f, 0, 0});
    EXPECT_NEAR(Yaw(cam), 22.5f, 0.05f);
    Time::setTimeScale(0);
    // With game time stopped the factor is 0, so this frame must leave the camera where it is.
    engine->Step(0.25f);
    ExpectNear(cam.position(), {2.5f, 0, 0});
}

}  // namespace
