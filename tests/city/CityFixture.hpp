#pragma once
// The city game on a small square of ground (the city scene's own stand-in map), opened the way
// the game opens it: the store first, then the scene, then frames until the car is dressed.
#include <gtest/gtest.h>

#include <string>

#include "car/CarInfo_Offline.hpp"
#include "city/BenzinManager.hpp"
#include "city/SingleManager.hpp"
#include "content/CityScene.hpp"
#include "content/Content.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/PlayerCar.hpp"
#include "tests/support/TestEngine.hpp"

namespace kavrel::test {

class CityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterGameContent();
        SceneManager::Register("CityTest", [](Scene& s) { BuildCityGame(s); });
    }
    void TearDown() override { Time::setTimeScale(1); }

    // A failed assertion in here returns from this helper alone; the test body still runs on.
    void OpenCity(int car = 1) {
        PlayerStore::SetInt(Keys::SelectedCar, car);
        PlayerStore::SetInt(Keys::SelectedCarMulti, car);
        SceneManager::LoadScene("CityTest");
        engine->StepFrames(2);
        StepUntilPlayerCarDressed(*engine);
        ASSERT_TRUE(sm());
        ASSERT_TRUE(car_());
    }
    SingleManager* sm() { return SingleManager::instance.get(); }
    CarController* car_() { return CarSceneManager::activePlayerVehicle(); }
    BenzinManager* fuel() { return sm() ? sm()->getComponent<BenzinManager>() : nullptr; }
    static GameObject& Obj(std::string_view name) {
        GameObject* o = Automation::Find(name);
        if (!o) throw std::runtime_error("no " + std::string(name));
        return *o;
    }
    static void Press(std::string_view name) {
        auto* b = Obj(name).get<Button>();
        ASSERT_TRUE(b) << name;
        b->Press();
    }
    static bool Shown(std::string_view name) { return Obj(name).activeInHierarchy(); }
    // A missing Text also reads as "", so comparing with "" cannot tell the two apart.
    static std::string TextOf(std::string_view name) {
        auto* t = Obj(name).getInChildren<Text>(true);
        return t ? t->text : "";
    }

    // As a member it exists before SetUp() and outlives TearDown().
    TestEngine engine;
};

}  // namespace kavrel::test
