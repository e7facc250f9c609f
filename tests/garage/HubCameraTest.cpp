// The hub's camera as a player meets it: where it opens, turning it with a drag, zooming it
// with the wheel, and the car shop framing each car whole, clear of the shop's own buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "car/CarGarage.hpp"
#include "garage/CameraManager.hpp"
#include "garage/CameraRotates.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/UiLayout.hpp"
#include "platform/window/Input.hpp"
#include "tests/garage/GarageSceneFixture.hpp"

using namespace kavrel;

namespace {

class HubCamera : public test::GarageSceneTest {
  protected:
    void SetUp() override {
        GarageSceneTest::SetUp();
        Input::SetScreenSize({1280, 720});
    }
    void TearDown() override { Input::SetScreenSize({1920, 1080}); }

    void OpenOwning(int index) {
        PlayerStore::SetInt(Keys::YourCars(index), 1);
        PlayerStore::SetInt(Keys::SavedCar, index);
        OpenGarage();
        engine->StepSeconds(2);
    }
    CameraRotates& orbit() { return *CameraRotates::instance; }

    // The shown car's drawn box on screen, in pixels from the lower left, as the main camera
    // sees it now.
    Rect CarOnScreen() {
        Camera* cam = Camera::main();
        const Vector2 screen = Input::screenSize();
        const Transform& t = cam->transform();
        const float tanV = std::tan(cam->fieldOfView * 0.5f * kDeg2Rad), tanH = tanV * screen.x / screen.y;
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        GameObject& shown = *shared().CurrentCar;
        const auto* garageCar = shown.get<CarGarage>();
        const GameObject* spots = garageCar ? garageCar->CustomizeCanvas.get() : nullptr;
        for (Renderer* r : shown.getAllInChildren<Renderer>(false)) {
            bool isSpot = false;
            for (const GameObject* o = &r->object(); o && !isSpot; o = o->parent()) isSpot = o == spots;
            if (!r->enabled() || isSpot) continue;
            const Bounds b = r->bounds();
            const Vector3 lo = b.min(), hi = b.max();
            for (int i = 0; i < 8; ++i) {
                Vector3 v =
                    Vector3{i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z} - t.position();
                float depth = Vector3::Dot(v, t.forward());
                float x = Vector3::Dot(v, t.right()) / (depth * tanH),
                      y = Vector3::Dot(v, t.up()) / (depth * tanV);
                x0 = std::min(x0, (x + 1) * 0.5f * screen.x);
                x1 = std::max(x1, (x + 1) * 0.5f * screen.x);
                y0 = std::min(y0, (y + 1) * 0.5f * screen.y);
                y1 = std::max(y1, (y + 1) * 0.5f * screen.y);
            }
        }
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Rect Drawn(std::string_view name) {
        UiLayout l;
        l.Build(engine->registries(), Input::screenSize());
        Rect r{};
        EXPECT_TRUE(l.DrawnRect(Obj(name), r)) << name;
        return r;
    }

    Automation console{*engine};
};

TEST_F(HubCamera, OpensAtAThreeQuarterViewTurnsWithADragAndZoomsWithTheWheel) {
    OpenOwning(0);
    // Neither nose-on nor side-on.
    const float yaw = orbit().xDeg;
    EXPECT_GT(std::fabs(yaw), 20) << yaw;
    EXPECT_LT(std::fabs(yaw), 70) << yaw;
    const Rect car = CarOnScreen();
    EXPECT_GE(car.x, 0);
    EXPECT_LE(car.x + car.width, 1280);
    EXPECT_GE(car.y, Drawn("Under_Panel").y + Drawn("Under_Panel").height);

    // A drag across the floor turns it, and it stays turned.
    EXPECT_EQ(console.Execute("drag 900 400 600 400 12"), "ok");
    engine->StepSeconds(2);
    EXPECT_NEAR(orbit().xDeg, yaw - 60, 1) << "300 px at 0.2 degrees a pixel";
    EXPECT_EQ(orbit().cameraState, CameraRotates::Free);

    // The wheel over the floor closes in and backs off, within the hub's limits.
    const CameraManager& cameras = *FindObjectOfType<CameraManager>(true);
    const float fitted = cameras.hubShot.distance;
    Input::SetMousePosition({640, 360});
    for (int notch = 0; notch < 20; ++notch) {
        Input::AddMouseScroll({0, 1});
        engine->Step();
    }
    engine->StepSeconds(3);
    EXPECT_NEAR(orbit().currentDistance, fitted * cameras.hubZoomIn, 0.05f);
    for (int notch = 0; notch < 40; ++notch) {
        Input::AddMouseScroll({0, -1});
        engine->Step();
    }
    engine->StepSeconds(3);
    EXPECT_NEAR(orbit().currentDistance, fitted * cameras.hubZoomOut, 0.05f);

    // Another screen's fixed shot does not follow the wheel.
    Tap("CustomizeButton");
    engine->StepSeconds(2);
    orbit().cameraState = CameraRotates::Locked;
    const float held = orbit().desiredDistance;
    Input::AddMouseScroll({0, 3});
    engine->Step();
    EXPECT_FLOAT_EQ(orbit().desiredDistance, held);
}

TEST_F(HubCamera, TheShopShowsEachCarWholeAboveItsButtons) {
    OpenOwning(0);
    Tap("CarShopButton");
    for (int shown = 0; shown < 4; ++shown) {
        WaitForCar();
        engine->StepSeconds(3);
        SCOPED_TRACE("car " + std::to_string(shared().carGarageId));
        const Rect car = CarOnScreen();
        // Above whatever the shop shows under the car: the price, the buy or choose buttons.
        float covered = 0;
        UiLayout l;
        l.Build(engine->registries(), Input::screenSize());
        for (const char* below : {"CarFeePanel", "BuyCarButton", "testDriveButton", "CarList"}) {
            Rect r{};
            if (l.DrawnRect(Obj(below), r)) covered = std::max(covered, r.y + r.height);
        }
        EXPECT_GT(covered, 0);
        EXPECT_GE(car.y, covered);
        const Rect next = Drawn("NextCarButton"), back = Drawn("BackCarButton");
        EXPECT_GE(car.x, next.x + next.width);
        EXPECT_LE(car.x + car.width, back.x);
        EXPECT_LE(car.y + car.height, 720);
        Tap("NextCarButton");
    }
}

}  // namespace
