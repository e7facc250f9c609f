// The car's own systems on a small car made in the test: lamps found by name and lit from the
// controller's light state, the dashboard, the smoker, the collision penalties, the keyboard's
// light chain and the air suspension.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "car/CarAdditions.hpp"
#include "car/CarDashboard.hpp"
#include "car/CarEvents.hpp"
#include "car/NewLightSystem.hpp"
#include "car/PenomaticManager.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// A car with one lamp of each group (the headlight and the fog lights with a lens flare).
struct LampCar {
    GameObject* root = nullptr;
    CarController* car = nullptr;
    HeldDriver* held = nullptr;
    CarAdditions* extras = nullptr;
    NewLightSystem* lights = nullptr;

    static MeshRenderer& Lamp(GameObject& parent, const std::string& name, Vector3 pos, bool flare) {
        GameObject& o = parent.add(name);
        o.transform().setLocalPosition(pos);
        auto& r = o.add<MeshRenderer>();
        r.sharedMaterials = {std::make_shared<Material>("Lamp")};
        if (flare) o.add("Flare").add<LensFlare>();
        return r;
    }

    explicit LampCar(Scene& s, bool withNeon = false) {
        root = &s.add("Car");
        root->add<Rigidbody>().useGravity = false;
        car = &root->add<CarController>();
        // Driven by the test, which holds its controls.
        held = &root->add<HeldDriver>();
        extras = &root->add<CarAdditions>();
        GameObject& body = root->add("Lamps");
        Lamp(body, "BrakeLight", {0, 0, -2}, true);
        Lamp(body, "ParkLight", {0, 0, -2}, true);
        Lamp(body, "ReverseLight", {0, 0, -2}, false);
        Lamp(body, "HeadLight", {0.6f, 0, 2}, true);
        Lamp(body, "FFlusher", {0.6f, -0.3f, 2}, true);
        Lamp(body, "RFlusher", {0.6f, -0.3f, -2}, true);
        Lamp(body, "IndicatorFL", {-0.7f, 0, 2}, true);
        Lamp(body, "IndicatorFR", {0.7f, 0, 2}, true);
        Lamp(body, "DayLight", {0, 0, 2}, false);
        if (withNeon) Lamp(body, "NeonUnder", {0, -0.5f, 0}, true);
        lights = &body.add<NewLightSystem>();
    }
    float flare(const std::vector<Ref<LensFlareFixedDistance>>& f) const {
        return f.empty() ? -1 : f[0]->size;
    }
};

class CarSystemsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SceneManager::Register("CarSystemsTest", [](Scene&) {});
        SceneManager::LoadScene("CarSystemsTest");
        engine->Step();
    }
    Scene& scene() { return *SceneManager::GetActiveScene(); }
    test::TestEngine engine;
};

TEST_F(CarSystemsTest, LampsAreFoundByTheirNamesAndSplitIntoSides) {
    LampCar c(scene());
    engine->Step();
    NewLightSystem& l = *c.lights;
    EXPECT_EQ(l.brakeMat.size(), 1u);
    EXPECT_EQ(l.headFlare.size(), 1u);
    EXPECT_EQ(l.indicatorRightMat.size(), 1u);
    EXPECT_EQ(l.indicatorLeftMat.size(), 1u);
    EXPECT_EQ(l.dayMat.size(), 1u);
    EXPECT_TRUE(l.reverseFlare.empty());
    // One projector per headlight and front fog light, made dark and parented to its lamp.
    ASSERT_EQ(l.projectors.size(), 1u);
    ASSERT_EQ(l.fFlusherProjectors.size(), 1u);
    EXPECT_EQ(l.projectors[0]->object().parent()->name(), "HeadLight");
    EXPECT_FALSE(l.projectors[0]->enabled());
}

TEST_F(CarSystemsTest, LightLevelsFollowTheControllerState) {
    LampCar c(scene());
    engine->Step();
    // Braking with neon on: the park flares grow with brake input plus one.
    c.car->neonLightOn = true;
    c.held->held.brake = 0.5f;
    engine->StepFrames(200);
    NewLightSystem& l = *c.lights;
    EXPECT_NEAR(l.parkLerp, 1, 1e-3);
    EXPECT_NEAR(c.flare(l.parkFlare), 1.5f * l.parkLerp * 0.5f, 1e-4);
    EXPECT_NEAR(c.flare(l.brakeFlare), 0.5f, 1e-3);
    // Neon without neon lamps: the headlights glow at 0.4, projectors off, flares at 0.5.
    EXPECT_NEAR(l.headlightLerp, 0.4f, 1e-3);
    EXPECT_NEAR(l.headlightMat[0]->GetFloat("_Glow"), 0.4f, 1e-3);
    EXPECT_FALSE(l.projectors[0]->enabled());
    EXPECT_FLOAT_EQ(c.flare(l.headFlare), 0.5f);
}

TEST_F(CarSystemsTest, ProjectorSettingsPerBeam) {
    struct Case {
        bool low, high;
        bool enabled;
        float far, fov, aspect, flare;
    };
    for (Case k : {Case{true, false, true, 10, 100, 0.5f, 0.8f}, Case{false, true, true, 60, 80, 1, 1},
                   Case{true, true, true, 60, 80, 0.5f, 1}, Case{false, false, false, 100, 60, 1, 0}}) {
        SCOPED_TRACE(std::to_string(k.low) + std::to_string(k.high));
        LampCar c(scene());
        engine->Step();
        c.car->lowBeamHeadLightsOn = k.low;
        c.car->highBeamHeadLightsOn = k.high;
        engine->StepFrames(3);
        Projector& p = *c.lights->projectors[0];
        EXPECT_EQ(p.enabled(), k.enabled);
        EXPECT_FLOAT_EQ(p.farClipPlane, k.far);
        EXPECT_FLOAT_EQ(p.fieldOfView, k.fov);
        // The aspect ratio is the low beam's only while the low beam is on.
        EXPECT_FLOAT_EQ(p.aspectRatio, k.aspect);
        EXPECT_FLOAT_EQ(c.flare(c.lights->headFlare), k.flare);
        Destroy(*c.root);
        engine->Step();
    }
}

TEST_F(CarSystemsTest, IndicatorsBlinkAndSwitchingOffDarkensAtOnce) {
    LampCar c(scene());
    engine->Step();
    NewLightSystem& l = *c.lights;
    c.car->indicatorsOn = 1;
    engine->StepFrames(6);  // 0.1 s into the blink: right side lit
    EXPECT_FLOAT_EQ(l.indicatorRightMat[0]->GetFloat("_Glow"), 1);
    EXPECT_FLOAT_EQ(l.indicatorLeftMat[0]->GetFloat("_Glow"), 0);
    EXPECT_FLOAT_EQ(c.flare(l.rIndicatorFLare), 0.8f);
    ASSERT_TRUE(l.indicatorSound);
    EXPECT_EQ(l.indicatorSound->object().name(), "Indicator Sound AudioSource");
    engine->StepFrames(30);  // 0.6 s: dark half
    EXPECT_FLOAT_EQ(l.indicatorRightMat[0]->GetFloat("_Glow"), 0);
    c.car->indicatorsOn = 3;  // hazards: dark first half, all lit in the second
    engine->StepFrames(1);
    EXPECT_FLOAT_EQ(l.indicatorLeftMat[0]->GetFloat("_Glow"), 1);
    c.car->indicatorsOn = 0;
    engine->Step();
    EXPECT_FLOAT_EQ(l.indicatorLeftMat[0]->GetFloat("_Glow"), 0);
    EXPECT_FLOAT_EQ(l.indicatorRightMat[0]->GetFloat("_Glow"), 0);
    EXPECT_FLOAT_EQ(c.car->indicatorTimer, 0);
    // A blink wraps after one second.
    c.car->indicatorsOn = 2;
    engine->StepFrames(70);
    EXPECT_LT(c.car->indicatorTimer, 1);
}

TEST_F(CarSystemsTest, FogStagesAndColourSource) {
    LampCar c(scene());
    engine->Step();
    NewLightSystem& l = *c.lights;
    // Straight from 0 to 2 the rear flares follow the front level, which is 0.
    c.car->flusherIndex = 2;
    engine->StepFrames(100);
    EXPECT_NEAR(l.flaherLerp2, 1, 1e-3);
    EXPECT_FLOAT_EQ(c.flare(l.rFlusherFlare), 0);
    // Stage 1 lights the front with its projector, in white without a dresser on the car.
    c.car->flusherIndex = 1;
    engine->StepFrames(100);
    EXPECT_NEAR(l.flaherLerp, 1, 1e-3);
    EXPECT_TRUE(l.fFlusherProjectors[0]->enabled());
    EXPECT_FLOAT_EQ(l.fFlusherProjectors[0]->fieldOfView, 120);
    EXPECT_EQ(l.flusherLightColor, Color::white());
    EXPECT_EQ(l.headLightColor, Color::white());
    EXPECT_NEAR(l.fFlasherMat[0]->GetColor("_Color").r, 8, 1e-2);
    c.car->flusherIndex = 0;
    engine->Step();
    EXPECT_FALSE(l.fFlusherProjectors[0]->enabled());
}

TEST_F(CarSystemsTest, LensFlareBrightnessFallsWithDistanceAndAngle) {
    EXPECT_FLOAT_EQ(LensFlareFixedDistance::Brightness(1, 4, 0), 1.0f / 3);
    EXPECT_FLOAT_EQ(LensFlareFixedDistance::Brightness(1, 4, 50), 0.5f / 3);
    EXPECT_FLOAT_EQ(LensFlareFixedDistance::Brightness(1, 0, 0), 0);
}

TEST_F(CarSystemsTest, DashboardClockAndDigits) {
    struct ClockCase {
        int hour, minute;
        const char *h, *m;
    };
    for (auto k : {ClockCase{11, 5, "1 1", "05"}, ClockCase{9, 30, "09", "30"}, ClockCase{0, 0, "00", "00"},
                   ClockCase{23, 59, "23", "59"}}) {
        auto [h, m] = CarDashboard::ClockTexts(k.hour, k.minute);
        EXPECT_EQ(h, k.h) << k.hour;
        EXPECT_EQ(m, k.m) << k.minute;
    }

    GameObject& carObj = scene().add("Car");
    auto& car = carObj.add<CarController>();
    GameObject& dash = carObj.add("Dashboard");
    auto& hands = dash.add<DashboardHandController>();
    auto& board = dash.add<CarDashboard>();
    GameObject& speedHand = dash.add("SpeedDigits");
    auto& digits = speedHand.add<Text>();
    GameObject& rpmHand = dash.add("RPMHand");
    board.speedHand = speedHand;
    board.RPMHand = rpmHand;
    board.maxRPMAngle = -200;
    board.maxSpeedAngle = -240;
    engine->Step();
    ASSERT_TRUE(board.digitalSpeed);
    EXPECT_EQ(board.speedNeedleFactor, 5);
    EXPECT_EQ(board.rpmNeedleFactor, 8);
    car.speed = 87.9f;
    car.engineRPM = 3500;
    car.engineRunning = true;
    engine->Step();
    EXPECT_EQ(digits.text, "87");
    car.engineRunning = false;
    engine->StepFrames(60);
    EXPECT_EQ(digits.text, "");
    // The RPM needle still turns towards its share of the end angle.
    EXPECT_NEAR(rpmHand.transform().localEulerAngles().z, 360 - 100, 1);
    (void)hands;
}

TEST_F(CarSystemsTest, SmokerUsesItsChargeAndRegeneratesAfterThreeSeconds) {
    GameObject& carObj = scene().add("Car");
    carObj.add<CarController>();
    auto& add = carObj.add<CarAdditions>();
    add.useSmoker = true;
    engine->Step();
    const float dt = 0.02f;
    add.smokerInput = 2;
    add.SmokerStep(dt);
    EXPECT_FLOAT_EQ(add.Smoke, 100 - dt);
    ASSERT_TRUE(add.SmokerSound);
    EXPECT_EQ(add.SmokerSound->object().name(), "Smoker Sound AudioSource");
    EXPECT_TRUE(add.SmokerSound->loop);
    EXPECT_FLOAT_EQ(add.EffectiveSmokerInput(), 2);
    // At 5 or below holding it does nothing, and once let go the charge comes back after 3 s.
    add.Smoke = 5;
    EXPECT_FLOAT_EQ(add.EffectiveSmokerInput(), 1);
    for (int i = 0; i < 100; ++i) add.SmokerStep(dt);
    EXPECT_FLOAT_EQ(add.Smoke, 5);
    add.smokerInput = 1;
    for (int i = 0; i < 50; ++i) add.SmokerStep(dt);
    EXPECT_FLOAT_EQ(add.Smoke, 5);
    for (int i = 0; i < 60; ++i) add.SmokerStep(dt);
    EXPECT_GT(add.Smoke, 5);
    EXPECT_NEAR(add.Smoke, 5 + (1 / 1.5f) * dt * 59, 1e-3);
}

TEST_F(CarSystemsTest, EveryCollisionIsToldAsCarCollidedWithItsCar) {
    GameObject& carObj = scene().add("Car");
    auto& add = carObj.add<CarAdditions>();
    // Nobody listening (the garage, a room): a collision is harmless.
    add.OnCollisionEnter(Collision{});

    std::vector<const GameObject*> told;
    int id = CarEvents::carCollided.AddListener([&](const CarCollided& e) { told.push_back(&e.car); });
    add.OnCollisionEnter(Collision{});
    add.OnCollisionEnter(Collision{});
    CarEvents::carCollided.RemoveListener(id);
    add.OnCollisionEnter(Collision{});
    EXPECT_EQ(told, (std::vector<const GameObject*>{&carObj, &carObj}));
}

TEST_F(CarSystemsTest, LightKeysFormAChain) {
    GameObject& carObj = scene().add("Car");
    auto& car = carObj.add<CarController>();
    auto& add = carObj.add<CarAdditions>();
    CarController& l = car;
    add.LightKey(1);  // low beam only while neon is on
    EXPECT_FALSE(l.lowBeamHeadLightsOn);
    add.LightKey(0);
    add.LightKey(1);
    add.LightKey(2);
    EXPECT_TRUE(l.neonLightOn && l.lowBeamHeadLightsOn && l.highBeamHeadLightsOn);
    add.LightKey(1);  // low beam off takes the high beam with it
    EXPECT_FALSE(l.lowBeamHeadLightsOn || l.highBeamHeadLightsOn);
    add.LightKey(2);
    EXPECT_FALSE(l.highBeamHeadLightsOn);
    add.LightKey(1);
    add.LightKey(0);  // neon off takes both beams
    EXPECT_FALSE(l.neonLightOn || l.lowBeamHeadLightsOn || l.highBeamHeadLightsOn);
    for (int expected : {1, 2, 0, 1}) {
        add.FogKey();
        EXPECT_EQ(l.flusherIndex, expected);
    }
}

// A car with four wheel colliders and a centre of mass, driven by the air suspension.
struct PenoCar {
    CarController* car;
    std::array<WheelCollider*, 4> wheels{};
    explicit PenoCar(Scene& s) {
        GameObject& root = s.add("Car");
        car = &root.add<CarController>();
        root.add("COM");
        GameObject& holder = root.add("WheelColliders");
        const Vector3 at[4] = {{-0.8f, 0, 1.3f}, {0.8f, 0, 1.3f}, {-0.8f, 0, -1.3f}, {0.8f, 0, -1.3f}};
        for (int w = 0; w < 4; ++w) {
            GameObject& o = holder.add("Wheel" + std::to_string(w));
            o.transform().setLocalPosition(at[w]);
            wheels[w] = &o.add<WheelCollider>();
            car->wheelColliders[w] = *wheels[w];
        }
        CarSceneManager::SetActivePlayerVehicle(car);
    }
    ~PenoCar() { CarSceneManager::SetActivePlayerVehicle(nullptr); }
    float h(int w) const { return wheels[w]->transform().localPosition().y; }
};

TEST_F(CarSystemsTest, AirSuspensionMovesWithinTheRangeAndUsesCharge) {
    PlayerStore::SetInt(Keys::SelectedCarMulti, 4);
    PlayerStore::SetBool(Keys::UsePeno(4), true);
    PenoCar c(scene());
    GameObject& mgr = scene().add("CityController");
    auto& peno = mgr.add<PenomaticManager>();
    GameObject& button = scene().add("PenomaticButton");
    peno.PenomaticButton = button;
    peno.MinHeight = -0.2f;
    peno.MaxHeight = 0.1f;
    engine->Step();
    EXPECT_TRUE(button.activeSelf());

    // Both axles down: four wheels move, 0.8 charge a frame.
    peno.FrontDownPress();
    peno.RearDownPress();
    engine->StepFrames(10);
    for (int w = 0; w < 4; ++w) EXPECT_NEAR(c.h(w), 10 * (1.0f / 60) / 3, 1e-4) << w;
    EXPECT_NEAR(peno.penomaticCharge, 1000 - 8, 1e-3);
    // At the top of the range nothing moves and nothing is used.
    engine->StepFrames(600);
    float charge = peno.penomaticCharge;
    float top = c.h(0);
    engine->StepFrames(10);
    EXPECT_FLOAT_EQ(c.h(0), top);
    EXPECT_FLOAT_EQ(peno.penomaticCharge, charge);
    EXPECT_GE(top, peno.MaxHeight);
    peno.FrontRelease();
    peno.RearRelease();
    // A lowered front steers less, and the charge is saved.
    peno.NowSyncPeno();
    EXPECT_NEAR(c.car->steerAngle, 22 - 10 * (top + 0.2f) / 0.3f, 1e-3);
    peno.SavePeno();
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat(Keys::PenomaticCharge(4)), charge);
    // The charge below zero stops every button until a refill.
    peno.penomaticCharge = -0.1f;
    peno.FLUpPress();
    engine->StepFrames(5);
    EXPECT_FLOAT_EQ(c.h(0), top);
    PlayerStore::SetInt(Keys::Coins, 250);
    peno.PenoIntialize(1);
    EXPECT_FLOAT_EQ(peno.penomaticCharge, 1000);
    EXPECT_EQ(Coin::Coins, 50);
}

TEST_F(CarSystemsTest, NoAirSuspensionNoButton) {
    PlayerStore::SetInt(Keys::SelectedCarMulti, 5);
    PenoCar c(scene());
    auto& peno = scene().add("CityController").add<PenomaticManager>();
    GameObject& button = scene().add("PenomaticButton");
    peno.PenomaticButton = button;
    engine->Step();
    EXPECT_FALSE(button.activeSelf());
}

}  // namespace
