// The city game played on the city scene: options from the garage, the test drive's clock,
// the pause menu, the diamond fuel purchase and the up-right key.
#include <gtest/gtest.h>

#include <cmath>

#include "city/MoeiManager.hpp"
#include "city/PlayerControls.hpp"
#include "city/Speedometer.hpp"
#include "city/WeatherManager.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/render/Render.hpp"
#include "platform/window/Input.hpp"
#include "tests/city/CityFixture.hpp"

using namespace kavrel;

namespace {

using SingleManagerTest = test::CityTest;

TEST(SingleManagerLabels, TestDriveClockAndGearLabel) {
    struct Case {
        float left;
        const char* label;
    };
    for (Case c : {Case{59.5f, "00:59"}, Case{61, "01:01"}, Case{0, "00:00"}, Case{125.9f, "02:05"},
                   Case{-0.5f, "00:00"}, Case{-70, "00:00"}})
        EXPECT_EQ(SingleManager::TimerLabel(c.left), c.label) << c.left;
    EXPECT_EQ(SingleManager::GearLabel(-1), "R");
    EXPECT_EQ(SingleManager::GearLabel(0), "1");
    EXPECT_EQ(SingleManager::GearLabel(4), "5");
}

TEST(SpeedometerLabels, WholeKmhEitherWayGearOrNeutralAndRpmInTens) {
    struct Case {
        float value;
        const char* speed;
        const char* rpm;
    };
    for (Case c : {Case{0, "0", "0"}, Case{87.6f, "88", "90"}, Case{-12.2f, "12", "0"},
                   Case{3456, "999", "3460"}, Case{std::nanf(""), "0", "0"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Speedometer::SpeedLabel(c.value), c.speed);
        EXPECT_EQ(Speedometer::RpmLabel(c.value), c.rpm);
    }
}

TEST_F(SingleManagerTest, TheSpeedometerReadsTheDrivenCar) {
    OpenCity();
    CarController* car = car_();
    ASSERT_TRUE(car);
    EXPECT_TRUE(Shown("Hud/Speedometer"));
    engine->Step();
    EXPECT_EQ(TextOf("Speedometer/SpeedText"), "0");
    EXPECT_EQ(TextOf("Speedometer/GearText"), "1");
    // The car's own values as the car controller leaves them in a frame, read by the HUD.
    auto& meter = *Obj("Hud/Speedometer").get<Speedometer>();
    car->speed = -23.4f;
    car->currentGear = -1;
    car->engineRPM = car->maxEngineRPM * 0.5f;
    meter.LateUpdate();
    EXPECT_EQ(TextOf("Speedometer/SpeedText"), "23");
    EXPECT_EQ(TextOf("Speedometer/GearText"), "R");
    EXPECT_EQ(TextOf("Speedometer/RpmText"), Speedometer::RpmLabel(car->maxEngineRPM * 0.5f));
    EXPECT_NEAR(Obj("RpmBar").get<Image>()->fillAmount(), 0.5f, 1e-4f);
    car->speed = 131;
    car->currentGear = 3;
    meter.LateUpdate();
    EXPECT_EQ(TextOf("Speedometer/SpeedText"), "131");
    EXPECT_EQ(TextOf("Speedometer/GearText"), "4");
    // With the engine off the gear reads neutral.
    car->engineRunning = false;
    meter.LateUpdate();
    EXPECT_EQ(TextOf("Speedometer/GearText"), "N");
}

TEST_F(SingleManagerTest, OptionsChosenInTheGarageApplyFromTheFirstFrame) {
    PlayerStore::SetInt(Keys::GameTraffic, 1);
    PlayerStore::SetInt(Keys::Controller, 2);
    PlayerStore::SetBool(Keys::GearboxType, true);
    PlayerStore::SetInt(Keys::WeatherGame, 2);
    PlayerStore::DeleteKey(Keys::CarSound);
    OpenCity();
    EXPECT_FALSE(Shown("CarsTraffic"));
    // An absent volume is written as full and shown so.
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat(Keys::CarSound, -1), 1);
    EXPECT_FLOAT_EQ(Obj("CarVolumeSlider").get<Slider>()->value(), 1);
    ASSERT_TRUE(WeatherManager::instance);
    EXPECT_FLOAT_EQ(WeatherManager::instance->maxVolume, 1);
    EXPECT_TRUE(Shown("Clouds"));
    // Tilt steering: its button is the one not pressable.
    EXPECT_EQ(CarControllerSettings::mobileSteering(), MobileSteering::Tilt);
    EXPECT_TRUE(Obj("pausePanelOption/SteeringWheel").get<Button>()->interactable);
    EXPECT_FALSE(Obj("SensorSteer").get<Button>()->interactable);
    // Manual gearbox: shift buttons and the gear label are shown.
    EXPECT_FALSE(Obj("ManualGear").get<Button>()->interactable);
    EXPECT_TRUE(Obj("gearUp").activeSelf());
    sm()->SelectGearboxType(1);
    EXPECT_EQ(TextOf("CurrentGearShow"), "1");
    sm()->SelectGearboxType(0);
    EXPECT_FALSE(Obj("gearUp").activeSelf());
    EXPECT_FALSE(PlayerStore::GetBool(Keys::GearboxType));
    // A graphics level out of range is stored and passed on, the buttons stay as they were.
    sm()->GraphicSet(1);
    sm()->GraphicSet(4);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Graphic), 4);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 4);
    EXPECT_FALSE(Obj("mediumGraphic").get<Button>()->interactable);
    // Car volume reaches the rain.
    sm()->change_Car_Sound(0.5f);
    EXPECT_FLOAT_EQ(WeatherManager::instance->maxVolume, 0.5f);
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat(Keys::CarSound), 0.5f);
    EXPECT_FLOAT_EQ(car_()->maxEngineSoundVolume, 0.5f);
}

TEST_F(SingleManagerTest, TheCarIsSpawnedAtTheSpawnPointAsThePlayersCar) {
    OpenCity(2);
    CarController* car = car_();
    EXPECT_TRUE(car->object().CompareTag("Player"));
    EXPECT_EQ(car->object().get<CarInfo_Offline>()->Car_Id, 2);
    EXPECT_LT(Vector3::Distance(car->transform().position(), Obj("SpawnPoint").transform().position()), 1);
    EXPECT_EQ(sm()->MyCar.get(), car);
}

TEST_F(SingleManagerTest, ATestDriveCountsDownWithoutBurningFuel) {
    PlayerStore::SetBool(Keys::TimerPlaying, true);
    OpenCity();
    sm()->timeToEnd = 3;
    engine->Step();
    EXPECT_TRUE(Shown("timeEndText"));
    EXPECT_EQ(TextOf("timeEndText"), "00:02");
    EXPECT_FALSE(car_()->useFuelConsumption);
    EXPECT_FALSE(Shown("timerEndPanel"));
    engine->StepSeconds(3.1);
    EXPECT_TRUE(Shown("timerEndPanel"));
    // The clock stops at zero behind the time-over window; the panel stays.
    engine->StepSeconds(70);
    EXPECT_FLOAT_EQ(sm()->timeToEnd, 0);
    EXPECT_EQ(TextOf("timeEndText"), "00:00");
    EXPECT_TRUE(Shown("timerEndPanel"));
}

TEST_F(SingleManagerTest, PauseStopsGameTimeAndTheOptionsCloseFirst) {
    PlayerStore::SetBool(Keys::TimerPlaying, true);
    OpenCity();
    Press("StopButon");
    EXPECT_TRUE(Shown("PausePanel"));
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
    float left = sm()->timeToEnd;
    engine->StepFrames(30);
    EXPECT_FLOAT_EQ(sm()->timeToEnd, left);
    // Options open: a pause press closes only them, the next resumes.
    Press("pausePanelOptions");
    EXPECT_TRUE(Shown("pausePanelOption"));
    sm()->StopButon();
    EXPECT_FALSE(Shown("pausePanelOption"));
    EXPECT_TRUE(Shown("PausePanel"));
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
    sm()->StopButon();
    EXPECT_FALSE(Shown("PausePanel"));
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    engine->StepFrames(30);
    EXPECT_LT(sm()->timeToEnd, left);
}

// A touch player has a visible way out of the options, and Escape takes it, then the key list's.
TEST_F(SingleManagerTest, TheOptionsWindowHasItsOwnWayOut) {
    OpenCity();
    Press("StopButon");
    Press("pausePanelOptions");
    ASSERT_TRUE(Shown("pausePanelOption"));
    Press("InputBindingsButton");
    ASSERT_TRUE(Shown("InputBindings"));
    ASSERT_TRUE(Button::TopmostCancel());
    EXPECT_EQ(Button::TopmostCancel()->object().name(), "InputBindingsClose");
    EXPECT_TRUE(Button::PressCancel().ok());
    EXPECT_FALSE(Shown("InputBindings"));
    ASSERT_TRUE(Shown("pausePanelOptionClose"));
    ASSERT_TRUE(Button::TopmostCancel());
    EXPECT_EQ(Button::TopmostCancel()->object().name(), "pausePanelOptionClose");
    EXPECT_TRUE(Button::PressCancel().ok());
    EXPECT_FALSE(Shown("pausePanelOption"));
    EXPECT_TRUE(Shown("PausePanel"));
    EXPECT_FLOAT_EQ(Time::timeScale(), 0);
}

TEST_F(SingleManagerTest, TheLastDiamondBuysOneLitre) {
    PlayerStore::SetInt(Keys::Diamonds, 1);
    OpenCity();
    CarController* car = car_();
    car->fuelTank = 10;
    Press("StopButon");
    Press("BenzinPanel");
    ASSERT_TRUE(Shown("BenzinWindow"));
    EXPECT_TRUE(Obj("BenzinCoinButton").get<Button>()->interactable);
    Press("BenzinCoinButton");
    EXPECT_EQ(Coin::Diamonds, 0);
    EXPECT_FLOAT_EQ(car->fuelTank, 11);
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat(Keys::Benzin_Car_(1)), 11);
    EXPECT_FALSE(Shown("BenzinWindow"));
    EXPECT_TRUE(Shown("CityCanvas/Window"));
    EXPECT_EQ(TextOf("CityCanvas/Window"), "1 لیتر بنزین دریافت کردید.");
    // With no diamonds left the buy button is off when the window opens again.
    sm()->BenzinPanel();
    EXPECT_FALSE(Obj("BenzinCoinButton").get<Button>()->interactable);
    sm()->BenzinBuyCoin();
    EXPECT_EQ(Coin::Diamonds, 0);
}

TEST_F(SingleManagerTest, TheUpRightKeyLiftsTheCarUpright) {
    OpenCity();
    CarController* car = car_();
    car->transform().setEulerAngles({0, 90, 170});
    Vector3 before = car->transform().position();
    Press("UpDownKey");
    EXPECT_FALSE(Obj("UpDownKey").get<Button>()->interactable);
    EXPECT_NEAR(car->transform().position().y, before.y + 3, 1e-3);
    Vector3 e = car->transform().eulerAngles();
    EXPECT_NEAR(e.y, 90, 1e-2);
    EXPECT_NEAR(std::fmod(e.z + 360, 360), 0, 1e-2);
    engine->StepSeconds(1.1);
    EXPECT_TRUE(Obj("UpDownKey").get<Button>()->interactable);
}

TEST_F(SingleManagerTest, TheDriftPopupClosesOnTheCallThatCloses) {
    OpenCity();
    MoeiManager* m = SingleManager::M.get();
    ASSERT_TRUE(m);
    m->ShowWindow("3 دریفت", false);
    ASSERT_TRUE(m->instaniatedPush);
    EXPECT_EQ(m->instaniatedPush->getInChildren<Text>(true)->text, "3 دریفت");
    m->ShowWindow("4 دریفت", true);
    EXPECT_FALSE(m->instaniatedPush);
}

TEST_F(SingleManagerTest, ExitGoesBackToTheGarageWithTimeRunning) {
    OpenCity();
    Press("StopButon");
    Press("pausePanelExit");
    EXPECT_FLOAT_EQ(Time::timeScale(), 1);
    engine->Step();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "LoadGarage");
}

}  // namespace

namespace {

// The drift ticks, called as the city game's timer calls them, with the drifting flag as the
// car controller would set it on each tick.
TEST_F(SingleManagerTest, DriftStreaksPayACoinATickFromTwoTicks) {
    PlayerStore::SetInt(Keys::Coins, 100);
    OpenCity();
    CarController* car = car_();
    auto tick = [&](bool drifting) {
        car->drifting = drifting;
        sm()->DriftTick();
    };
    // One tick is no drift: nothing paid, and it carries into the next streak.
    tick(true);
    tick(false);
    EXPECT_EQ(Coin::Coins, 100);
    EXPECT_EQ(sm()->drift_p, 1);
    tick(true);
    EXPECT_EQ(sm()->drift_p, 2);
    ASSERT_TRUE(SingleManager::M && SingleManager::M->instaniatedPush);
    EXPECT_EQ(SingleManager::M->instaniatedPush->getInChildren<Text>(true)->text, "2 دریفت");
    tick(false);
    EXPECT_EQ(Coin::Coins, 102);
    EXPECT_EQ(sm()->drift_p, 0);
    EXPECT_FALSE(SingleManager::M->instaniatedPush);
    // A streak of seven pays seven.
    for (int i = 0; i < 7; ++i) tick(true);
    tick(false);
    EXPECT_EQ(Coin::Coins, 109);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 109);
}

}  // namespace

namespace {

// The touch device: the on-screen pedals and steering drive the car; other devices hide them.
TEST_F(SingleManagerTest, TouchControlsDriveTheCarOnTheTouchDevice) {
    PlayerStore::SetInt(Keys::DeviceController, 0);
    PlayerStore::SetInt(Keys::Controller, 1);  // touch buttons
    OpenCity();
    engine->Step();
    ASSERT_TRUE(Shown("GasPedal"));
    const Vector2 screen = Input::screenSize();
    auto at = [&](std::string_view name) {
        auto* t = Obj(name).get<TouchControl>();
        return Vector2{(t->anchorMin.x + t->anchorMax.x) / 2 * screen.x,
                       (t->anchorMin.y + t->anchorMax.y) / 2 * screen.y};
    };
    Input::SetTouch(0, at("GasPedal"), TouchPhase::Began);
    Input::SetTouch(1, at("SteerLeft"), TouchPhase::Began);
    engine->StepFrames(2);  // at least one fixed step, where the car takes its controls
    EXPECT_FLOAT_EQ(car_()->controls().throttle, 1);
    EXPECT_FLOAT_EQ(car_()->controls().steer, -1);
    Input::SetTouch(0, at("GasPedal"), TouchPhase::Ended);
    Input::SetTouch(1, at("SteerLeft"), TouchPhase::Ended);
    engine->StepFrames(2);
    EXPECT_FLOAT_EQ(car_()->controls().throttle, 0);
    EXPECT_FLOAT_EQ(car_()->controls().steer, 0);
    // The keyboard hides them.
    CarControllerSettings::setControllerType(ControllerType::Keyboard);
    engine->Step();
    EXPECT_FALSE(Shown("GasPedal"));
}

}  // namespace

namespace {

// Street lamps: dark for the whole visit on a sunny day, lit at night with the projector
// following the flare's brightness.
TEST_F(SingleManagerTest, StreetLampsFollowTheTimeOfDay) {
    for (int night : {0, 1}) {
        SCOPED_TRACE(night);
        PlayerStore::SetInt(Keys::GameTimes, night);
        OpenCity();
        Scene& s = *SceneManager::GetActiveScene();
        GameObject& lampObj = s.add("Lamp");
        auto& flare = lampObj.add<LensFlare>();
        auto& projector = lampObj.add<Projector>();
        auto& lamp = lampObj.add<LamppostLight>();
        lamp.flare = flare;
        lamp.size = 1;
        GameObject* cam = Automation::Find("Main Camera");
        ASSERT_TRUE(cam);
        cam->get<ChaseCamera>()->setEnabled(false);
        cam->transform().setPosition({0, 0, 2});
        lampObj.transform().setPosition({0, 0, 0});  // facing the camera, 2 m away
        engine->Step();
        EXPECT_EQ(lamp.switchedOff(), night == 0);
        if (night) {
            EXPECT_NEAR(flare.brightness, 4.0f / 2 / 3, 1e-3);
            EXPECT_TRUE(projector.enabled());
            cam->transform().setPosition({0, 0, 40});  // far: too faint for the projector
            engine->Step();
            EXPECT_FALSE(projector.enabled());
        } else {
            EXPECT_FALSE(projector.enabled());
        }
    }
}

}  // namespace

namespace {

// The spawned car on the city's ground drives on the keyboard, burns fuel and keeps it saved.
TEST_F(SingleManagerTest, TheSpawnedCarDrivesOnTheKeyboard) {
    CarControllerSettings::setControllerType(ControllerType::Keyboard);
    engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
    OpenCity(1);
    CarController* car = car_();
    engine->StepSeconds(1);  // settle on the wheels
    Vector3 start = car->transform().position();
    float fuel = car->fuelTank;
    Input::SetKey("w", true);
    engine->StepSeconds(10);
    Input::SetKey("w", false);
    EXPECT_GT(car->speed, 30);
    EXPECT_GT(Vector3::Distance(start, car->transform().position()), 50);
    EXPECT_LT(car->fuelTank, fuel);
    engine->StepSeconds(5);
    EXPECT_NEAR(PlayerStore::GetFloat(Keys::Benzin_Car_(1)), car->fuelTank, 0.05f);
}

}  // namespace
