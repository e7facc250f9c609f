// What the city does with input it cannot use: a map that does not read, a car without a city
// model, damaged stored settings. Each is one clear line, and the player is back in the garage
// or plays on with a safe value; nothing crashes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <limits>

#include "content/CityMaps.hpp"
#include "tests/city/CityFixture.hpp"
#include "tests/support/LogCapture.hpp"

using namespace kavrel;

namespace {

using CityBadInputTest = test::CityTest;

TEST_F(CityBadInputTest, AMapThatDoesNotReadSendsThePlayerBackToTheGarage) {
    const std::string file = engine.dir() + "/broken-map.json";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("{\"objects\": [ {\"name\": \"City\", \"components\": [ {\"type\": \"NoSuchThing\"} ] } ]",
                   f);
        std::fclose(f);
    }
    SceneManager::Register("BrokenCity", [file](Scene& s) {
        bool ok = LoadCityMap(s, file);
        BuildCityGame(s, !ok);
    });
    test::LogCapture errors(LogType::Error);
    SceneManager::LoadScene("BrokenCity");
    engine->StepFrames(3);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "LoadGarage");
    EXPECT_TRUE(errors.has("broken-map.json"));
    EXPECT_TRUE(errors.has("back to the garage"));
    EXPECT_EQ(CarSceneManager::activePlayerVehicle(), nullptr);
}

TEST_F(CityBadInputTest, ACarWithoutACityModelSendsThePlayerBack) {
    test::LogCapture errors(LogType::Error);
    PlayerStore::SetInt(Keys::SelectedCar, 999);
    SceneManager::LoadScene("CityTest");
    engine->StepFrames(3);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "LoadGarage");
    EXPECT_TRUE(errors.has("OfflineCars/999"));
}

TEST_F(CityBadInputTest, DamagedStoredSettingsAreClampedWithAWarning) {
    PlayerStore::SetFloat(Keys::CarSound, std::numeric_limits<float>::quiet_NaN());
    PlayerStore::SetFloat(Keys::UiSound, 7);
    PlayerStore::SetFloat(Keys::PenomaticCharge(1), std::numeric_limits<float>::infinity());
    PlayerStore::SetInt(Keys::Controller, 9);
    test::LogCapture warnings(LogType::Warning);
    OpenCity(1);
    EXPECT_FLOAT_EQ(sm()->car_Sound, 1);
    EXPECT_FLOAT_EQ(sm()->ui_Sound, 1);
    EXPECT_TRUE(warnings.has(std::string(Keys::CarSound)));
    EXPECT_TRUE(warnings.has(std::string(Keys::UiSound)));
    EXPECT_TRUE(warnings.has(Keys::PenomaticCharge(1)));
    // A steering choice out of range leaves the row as it was.
    EXPECT_TRUE(Obj("pausePanelOption/SteeringWheel").get<Button>()->interactable);
    EXPECT_TRUE(Obj("ButtonSteer").get<Button>()->interactable);
    EXPECT_TRUE(Obj("SensorSteer").get<Button>()->interactable);
}

}  // namespace
