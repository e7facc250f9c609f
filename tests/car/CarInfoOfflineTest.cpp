// The city dresser on the city car models: the player's car from the store, a computer car in
// random paint that never reads the store, and a parked car on the model's own parts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "car/CarAdditions.hpp"
#include "car/CarDashboard.hpp"
#include "car/CarDressing.hpp"
#include "car/CarInfo_Offline.hpp"
#include "car/CarPlate.hpp"
#include "car/CarRig.hpp"
#include "content/Content.hpp"
#include "kits/EngineSound.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// Each test gets its own engine, with an empty scene already loaded and stepped once. The tests
// write store keys for a car id, spawn that catalogue entry as one of the three kinds, and compare
// the dressed components with the stored or the model's own values.
class CarInfoOfflineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterGameContent();
        SceneManager::Register("CarInfoOfflineTest", [](Scene&) {});
        SceneManager::LoadScene("CarInfoOfflineTest");
        engine->Step();
    }
    // The look hook is static, so one set by a test would outlive it. Clearing it keeps a city
    // look out of the next test and drops the cubemap its lambda holds.
    void TearDown() override { CarInfo_Offline::cityLook = nullptr; }

    // A city model of catalogue entry `index`, made `kind`, and dressed.
    GameObject& Spawn(int index, int kind) {
        auto prefab = Resources::Load<Prefab>("OfflineCars/" + std::to_string(index));
        EXPECT_TRUE(prefab);
        GameObject& car = Resources::Instantiate(*prefab);
        auto* info = car.get<CarInfo_Offline>();
        EXPECT_TRUE(info);
        // The kind has to be set between instantiating and the first step, because dressing
        // happens during the steps and chooses its source by this value.
        info->SelectCarType = kind;
        // Dressing may take several frames. The loop ends on the first dressed one, so the car has
        // hardly idled when the checks run, and gives up after 60 frames instead of hanging.
        for (int i = 0; i < 60 && !info->dressed; ++i) engine->Step();
        EXPECT_TRUE(info->dressed);
        return car;
    }
    // Ride height is the local y of the wheel collider: wheels 0 and 1 are the front axle, 2 and 3
    // the rear.
    static float Height(GameObject& car, int w) {
        return car.get<CarController>()->wheelColliders[w]->transform().localPosition().y;
    }
    test::TestEngine engine;
};

TEST_F(CarInfoOfflineTest, ThePlayersCarIsDressedFromTheStore) {
    const int id = 3;
    PlayerStore::SetInt(Keys::RimCar(id), 2);
    PlayerStore::SetColor(Keys::CarRimColor(id, 2), Color::blue());
    PlayerStore::SetInt(Keys::SpoilerCar(id), 0);
    PlayerStore::SetColor(Keys::CarColor(id), Color::red());
    PlayerStore::SetColor(Keys::FrontLightColor(id), Color::green());
    PlayerStore::SetFloat(Keys::FrontHeight(id), -0.21f);
    PlayerStore::SetFloat(Keys::RearHeight(id), -0.27f);
    PlayerStore::SetFloat(Keys::FCamber(id), 4);
    PlayerStore::SetString(Keys::IranPelak(id), "12D34542");
    PlayerStore::SetBool(Keys::NullPelak(id), false);
    PlayerStore::SetFloat(Keys::Benzin_Car_(id), 17.5f);
    PlayerStore::SetBool(Keys::UseSmoker(id), true);
    PlayerStore::SetBool(Keys::UseTurbo(id), true);
    PlayerStore::SetInt(Keys::UpgradeSpeed(id), 220);
    PlayerStore::SetInt(Keys::UpgradeRPM(id), 7500);
    PlayerStore::SetInt(Keys::SPEED_Step(id), 4);
    auto cube = std::make_shared<Cubemap>();
    CarInfo_Offline::cityLook = [cube] {
        CityLook l;
        l.cubemap = cube;
        l.hasWeather = true;
        l.reflectStrength = 0.5f;
        return l;
    };

    GameObject& car = Spawn(id, CarInfo_Offline::PlayerCar);
    auto& info = *car.get<CarInfo_Offline>();
    auto& cc = *car.get<CarController>();
    auto& rig = *car.get<CarRig>();
    EXPECT_EQ(info.look.RimSelected, 2);
    for (auto& w : cc.wheelModels) EXPECT_TRUE(dressing::RimObject(*w, 2)->activeSelf());
    for (auto& w : rig.wheels) EXPECT_EQ(w.rimPaints[2]->GetColor("_DiffuseColor"), Color::blue());
    ASSERT_TRUE(rig.body);
    EXPECT_EQ(rig.body, dressing::FirstMaterial(dressing::Body0(*dressing::ModelRoot(car))));
    EXPECT_EQ(rig.body->GetColor("_BaseColor"), Color::red());
    EXPECT_EQ(rig.body->GetCubemap("_ReflectionMap"), cube);
    EXPECT_FLOAT_EQ(rig.body->GetFloat("_ReflectionStrength"), 0.5f);
    // Spoiler 0 takes the body colour.
    EXPECT_EQ(rig.spoilerPaints[0]->GetColor("_DiffuseColor"), Color::red());
    EXPECT_EQ(info.frontColor, Color::green());
    EXPECT_EQ(info.flusherColor, Color::white());
    for (int w = 0; w < 4; ++w) EXPECT_FLOAT_EQ(Height(car, w), w < 2 ? -0.21f : -0.27f) << w;
    EXPECT_FLOAT_EQ(cc.wheelColliders[0]->camber, 4);
    EXPECT_FLOAT_EQ(cc.wheelColliders[2]->camber, 0);
    for (CarPlate* p : dressing::Plates(car)) EXPECT_EQ(p->fullPelakText, "12D34542");
    EXPECT_NEAR(cc.fuelTank, 17.5f, 0.01f);  // an idling engine burns a little
    EXPECT_TRUE(car.get<CarAdditions>()->useSmoker);
    // Driving limits from the upgrades: 220 on a car that is not all-wheel drive gets 15% more.
    EXPECT_FLOAT_EQ(cc.maxspeed, cc.wheelTypeChoise == CarController::WheelType::AWD ? 220 : 220 * 1.15f);
    EXPECT_FLOAT_EQ(cc.maxEngineRPM, 7500);
    auto* board = car.getInChildren<CarDashboard>(true);
    ASSERT_TRUE(board);
    EXPECT_FLOAT_EQ(board->maxSpeedAngle, info.needles.speedmax);
    auto* sound = car.getInChildren<EngineSound>(true);
    ASSERT_TRUE(sound && sound->superchargerSound);
    EXPECT_FLOAT_EQ(sound->rpmLimit, 7500);
    EXPECT_TRUE(sound->superchargerSound->activeSelf());
}

// Each stored value is bad in a different way: not a number, far too large, negative, and beyond
// the speed limit. The car must still end up with usable numbers, and each key must be named in a
// warning.
TEST_F(CarInfoOfflineTest, DamagedStoredNumbersAreClampedWithAWarning) {
    const int id = 3;  // a model with gauges, whose limits come from the upgrades
    PlayerStore::SetFloat(Keys::FrontHeight(id), std::numeric_limits<float>::quiet_NaN());
    PlayerStore::SetFloat(Keys::RearHeight(id), 1e9f);
    PlayerStore::SetFloat(Keys::Benzin_Car_(id), -40);
    PlayerStore::SetInt(Keys::UpgradeSpeed(id), 90000);
    float modelFront = 0;
    {
        GameObject& probe =
            Resources::Instantiate(*Resources::Load<Prefab>("OfflineCars/" + std::to_string(id)));
        // Read before any step, so this is the height built into the model and not a dressed one.
        modelFront = Height(probe, 0);
        Destroy(probe);
        engine->Step();
    }
    // Capture starts after the probe is gone and before the car is spawned, so it covers the
    // dressing under test.
    test::LogCapture warnings(LogType::Warning);
    GameObject& car = Spawn(id, CarInfo_Offline::PlayerCar);
    auto& cc = *car.get<CarController>();
    for (int w = 0; w < 4; ++w) EXPECT_TRUE(std::isfinite(Height(car, w)));
    // NaN falls back to the model's own height, a huge one to the edge of the range.
    EXPECT_FLOAT_EQ(Height(car, 0), modelFront);
    EXPECT_FLOAT_EQ(Height(car, 2), 2.0f);
    EXPECT_FLOAT_EQ(cc.fuelTank, 0);
    EXPECT_TRUE(warnings.has(Keys::FrontHeight(id)));
    EXPECT_TRUE(warnings.has(Keys::RearHeight(id)));
    EXPECT_TRUE(warnings.has(Keys::Benzin_Car_(id)));
    EXPECT_TRUE(warnings.has(Keys::UpgradeSpeed(id)));
    // The stored 90000 may count as 600 at most. The bound includes the 15% bonus, 690 in all, so
    // it holds whichever wheels are driven.
    EXPECT_LE(cc.maxspeed, 600 * 1.15f);
}

// No upgrade keys are written here. The rev limit must equal the model's, but the top speed still
// passes through the drive type rule, so a model speed of 200 would become 230 without all-wheel
// drive.
TEST_F(CarInfoOfflineTest, ACarWithoutUpgradesKeepsTheModelsLimits) {
    auto prefab = Resources::Load<Prefab>("OfflineCars/6");
    ASSERT_TRUE(prefab);
    float speed = 0, rpm = 0;
    {
        // An undressed probe supplies the reference limits, since dressing rewrites the
        // controller's fields. It is destroyed and stepped away before the real car appears.
        GameObject& probe = Resources::Instantiate(*prefab);
        speed = probe.get<CarController>()->maxspeed;
        rpm = probe.get<CarController>()->maxEngineRPM;
        Destroy(probe);
        engine->Step();
    }
    GameObject& car = Spawn(6, CarInfo_Offline::PlayerCar);
    // Rules out a model speed of zero, with which the scaled comparison below would prove nothing.
    EXPECT_GT(speed, 0);
    EXPECT_FLOAT_EQ(car.get<CarController>()->maxEngineRPM, rpm);
    EXPECT_FLOAT_EQ(car.get<CarController>()->maxspeed,
                    dressing::ControllerMaxSpeed(
                        speed, car.get<CarController>()->wheelTypeChoise == CarController::WheelType::AWD));
}

TEST_F(CarInfoOfflineTest, AComputerCarNeverReadsTheStore) {
    const int id = 4;
    PlayerStore::SetInt(Keys::RimCar(id), 9);
    PlayerStore::SetFloat(Keys::FrontHeight(id), -0.5f);
    PlayerStore::SetFloat(Keys::Benzin_Car_(id), 3);
    GameObject& car = Spawn(id, CarInfo_Offline::ComputerCar);
    auto& info = *car.get<CarInfo_Offline>();
    auto& cc = *car.get<CarController>();
    EXPECT_GE(info.look.RimSelected, 0);
    EXPECT_LE(info.look.RimSelected, 5);
    EXPECT_GE(info.look.DecalSelected, 0);
    EXPECT_LE(info.look.DecalSelected, 7);
    EXPECT_FLOAT_EQ(info.look.BodyColor.a, 1);
    EXPECT_NE(Height(car, 0), -0.5f);
    EXPECT_GT(cc.fuelTank, 3.5f);
    EXPECT_TRUE(cc.useNOS && cc.useTurbo && cc.useExhaustFlame);
}

// The green in the store must not reach a parked car. Its paint is compared with that of an
// undressed probe, while height, camber, plates and driving aids take fixed parked values.
TEST_F(CarInfoOfflineTest, AParkedCarKeepsItsPaintAndSitsLow) {
    const int id = 5;
    PlayerStore::SetInt(Keys::RimCar(id), 3);
    PlayerStore::SetColor(Keys::CarColor(id), Color::green());
    auto prefab = Resources::Load<Prefab>("OfflineCars/" + std::to_string(id));
    ASSERT_TRUE(prefab);
    Color modelPaint;
    {
        GameObject& probe = Resources::Instantiate(*prefab);
        // Paint is read through the same model root, body and first material as on the dressed car
        // below, so both readings concern the same surface.
        modelPaint =
            dressing::FirstMaterial(dressing::Body0(*dressing::ModelRoot(probe)))->GetColor("_BaseColor");
        Destroy(probe);
        engine->Step();
    }
    GameObject& car = Spawn(id, CarInfo_Offline::ParkedCar);
    auto& info = *car.get<CarInfo_Offline>();
    auto& cc = *car.get<CarController>();
    EXPECT_EQ(dressing::FirstMaterial(dressing::Body0(*dressing::ModelRoot(car)))->GetColor("_BaseColor"),
              modelPaint);
    // Front and rear share one parked height, unlike the player's car with its separate axle
    // settings.
    for (int w = 0; w < 4; ++w) {
        EXPECT_FLOAT_EQ(Height(car, w), -0.3f);
        EXPECT_FLOAT_EQ(cc.wheelColliders[w]->camber, 0);
    }
    for (CarPlate* p : dressing::Plates(car)) {
        // A parked car shows no number: the text is empty and the blank plate flag is set.
        EXPECT_EQ(p->fullPelakText, "");
        EXPECT_TRUE(p->nullPelak);
    }
    EXPECT_FALSE(cc.canControl);
    EXPECT_FALSE(cc.useFuelConsumption || cc.useNOS || cc.useTurbo || cc.useExhaustFlame);
    EXPECT_FALSE(car.get<CarAdditions>()->useSmoker);
    EXPECT_EQ(info.frontColor, Color::white());
}

}  // namespace
