// The police-light button and the lights it switches on the player's car.
#include <gtest/gtest.h>

#include "car/CarAdditions.hpp"
#include "city/PoliceButtonController.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"
#include "tests/support/TestEngine.hpp"

namespace kavrel {
namespace {

struct PoliceScene {
    CarController* car = nullptr;
    PoliceButtonController* police = nullptr;
    MeshRenderer *red = nullptr, *blue = nullptr;
    std::shared_ptr<Material> redLit = std::make_shared<Material>("Standard", "Red"),
                              blueLit = std::make_shared<Material>("Standard", "Blue");
};

PoliceScene Open(test::TestEngine& engine, bool fitted) {
    PoliceScene p;
    SceneManager::Register("PoliceButtonTest", [&](Scene& scene) {
        GameObject& root = scene.add("PlayerCar");
        p.car = &root.add<CarController>();
        GameObject& bars = root.add("Model").add("Extra").add("PoliceLights");
        bars.add("Bar0");
        GameObject& bar = bars.add("Bar1");
        bar.SetActive(fitted);
        p.red = &bar.add("Red").add<MeshRenderer>();
        p.red->sharedMaterials = {p.redLit};
        p.blue = &bar.add("Blue").add<MeshRenderer>();
        p.blue->sharedMaterials = {p.blueLit};
        GameObject& ui = scene.add("PoliceButton");
        p.police = &ui.add<PoliceButtonController>();
        p.police->button = ui.add<Button>();
    });
    SceneManager::LoadScene("PoliceButtonTest");
    engine->Step();
    CarSceneManager::SetActivePlayerVehicle(p.car);
    engine->Step();
    return p;
}

TEST(PoliceButton, LightsStartOffAndThePressSwitchesThemToFlashRedAndBlue) {
    test::TestEngine engine;
    PoliceScene p = Open(engine, true);
    EXPECT_FALSE(p.police->button->interactable);
    EXPECT_FALSE(CarAdditions::Of(p.car->object()).policeLightOn);
    EXPECT_NE(p.red->sharedMaterials[0], p.redLit);
    EXPECT_NE(p.blue->sharedMaterials[0], p.blueLit);
    engine->StepSeconds(10.1);
    EXPECT_TRUE(p.police->button->interactable);
    EXPECT_TRUE(p.police->button->object().activeSelf());

    p.police->PoliceLightController();
    engine->Step();
    EXPECT_TRUE(CarAdditions::Of(p.car->object()).policeLightOn);
    EXPECT_EQ(p.red->sharedMaterials[0], p.redLit);
    EXPECT_NE(p.blue->sharedMaterials[0], p.blueLit);
    engine->StepSeconds(0.25);
    EXPECT_NE(p.red->sharedMaterials[0], p.redLit);
    EXPECT_EQ(p.blue->sharedMaterials[0], p.blueLit);

    p.police->PoliceLightController();
    engine->Step();
    EXPECT_FALSE(CarAdditions::Of(p.car->object()).policeLightOn);
    EXPECT_NE(p.red->sharedMaterials[0], p.redLit);
    EXPECT_NE(p.blue->sharedMaterials[0], p.blueLit);
    CarSceneManager::SetActivePlayerVehicle(nullptr);
}

TEST(PoliceButton, ACarWithoutALightBarHidesTheButton) {
    test::TestEngine engine;
    PoliceScene p = Open(engine, false);
    engine->StepSeconds(10.1);
    EXPECT_FALSE(p.police->button->object().activeSelf());
    p.police->PoliceLightController();
    EXPECT_FALSE(CarAdditions::Of(p.car->object()).policeLightOn);
    CarSceneManager::SetActivePlayerVehicle(nullptr);
}

}  // namespace
}  // namespace kavrel
