#pragma once
// The shipped city "map0" with the player's car dressed, the way the game opens it, and the
// console to drive it.
#include <gtest/gtest.h>

#include <string>

#include "car/CarInfo_Offline.hpp"
#include "city/SingleManager.hpp"
#include "content/Content.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"
#include "race/NewRaceManager.hpp"
#include "race/OpponentDriver.hpp"
#include "race/RaceProgress.hpp"
#include "shell/AssetBundleWorker.hpp"
#include "tests/support/Map1v8.hpp"
#include "tests/support/PlayerCar.hpp"
#include "tests/support/TestEngine.hpp"

namespace kavrel::test {

class RaceTest : public ::testing::Test {
  protected:
    void SetUp() override { RegisterGameContent(); }
    void TearDown() override {
        Time::setTimeScale(1);
        Config::Unset("bundle_public_key");
        if (AssetBundleWorker::assetLoaded) AssetBundleWorker::assetLoaded->Unload(false);
        AssetBundleWorker::assetLoaded.reset();
    }

    // `map` "map1v8" opens the downloadable city the way the game does: its bundle, signed by
    // a key of this test's that the game is told to trust, through "LoadSingle".
    void OpenCity(int car = 1, const std::string& map = "map0") {
        engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
        PlayerStore::SetInt(Keys::SelectedCar, car);
        PlayerStore::SetInt(Keys::SelectedCarMulti, car);
        // What the car shop writes when the car is bought: its stock engine.
        PlayerStore::SetInt(Keys::UpgradeSpeed(car), 160);
        PlayerStore::SetInt(Keys::UpgradeRPM(car), 7000);
        // and its stock ride height: without one the city dresser lifts the wheels clear of
        // the road.
        PlayerStore::SetFloat(Keys::FrontHeight(car), -0.35f);
        PlayerStore::SetFloat(Keys::RearHeight(car), -0.35f);
        if (map == "map1v8") {
            InstallSignedMap1v8(engine.dir());
            PlayerStore::SetString(Keys::SingleMap, "map1v8");
            SceneManager::LoadScene("LoadSingle");
            for (int i = 0; i < 600 && SceneManager::ActiveSceneName() != "map1v8"; ++i) engine->Step();
            ASSERT_EQ(SceneManager::ActiveSceneName(), "map1v8");
        } else {
            SceneManager::LoadScene(map);
        }
        engine->StepFrames(2);
        StepUntilPlayerCarDressed(*engine);
        ASSERT_TRUE(rm());
        ASSERT_TRUE(CarSceneManager::activePlayerVehicle());
    }
    NewRaceManager* rm() { return NewRaceManager::Instance.get(); }
    CarController* player() { return CarSceneManager::activePlayerVehicle(); }
    NewStatistics* playerStats() { return player() ? player()->object().get<NewStatistics>() : nullptr; }
    std::string Run(std::string_view line) { return console.Execute(line); }
    // Steps whole seconds of game time until `done` or `limit` seconds passed.
    template <class F>
    bool StepUntil(F done, float limit) {
        for (float t = 0; t < limit; t += 1) {
            if (done()) return true;
            engine->StepFrames(60);
        }
        return done();
    }
    static std::string TextOf(std::string_view name) {
        GameObject* o = Automation::Find(name);
        auto* t = o ? o->getInChildren<Text>(true) : nullptr;
        return t ? t->text : "";
    }
    static bool Shown(std::string_view name) {
        GameObject* o = Automation::Find(name);
        return o && o->activeInHierarchy();
    }

    TestEngine engine;
    Automation console{*engine};
};

}  // namespace kavrel::test
