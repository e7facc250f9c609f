#include <gtest/gtest.h>

#include <string>

#include "city/WeatherManager.hpp"
#include "content/Content.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

TEST(WeatherManagerTest, TimeAndWeatherSetTheSkyTheLightsAndTheRain) {
    test::TestEngine engine;
    RegisterGameContent();
    struct Case {
        const char* what;
        int time, weather;
        bool dark, windowsLit, wet, falling;
    };
    for (Case c :
         {Case{"sunny day", 0, 0, false, false, false, false}, Case{"night", 1, 0, true, true, false, false},
          Case{"dusk", 2, 0, false, false, false, false}, Case{"rain by day", 0, 2, false, false, true, true},
          Case{"snow at night", 1, 3, true, true, false, true}}) {
        SCOPED_TRACE(c.what);
        PlayerStore::SetInt(Keys::GameTimes, c.time);
        PlayerStore::SetInt(Keys::WeatherGame, c.weather);
        SceneManager::LoadScene("map0");
        engine->StepFrames(2);
        Scene& s = *SceneManager::GetActiveScene();
        auto* weather = s.findDeep("WeatherManager")->get<WeatherManager>();
        ASSERT_NE(weather, nullptr);
        EXPECT_EQ(RenderSettings::night >= 0.99f, c.dark);
        EXPECT_EQ(RenderSettings::wetness > 0, c.wet);
        EXPECT_TRUE(RenderSettings::fog) << "distant haze in every weather";
        ASSERT_TRUE(RenderSettings::skybox);
        // The sky is dark at night and blue by day.
        Color top = RenderSettings::skybox->GetColor("_SkyTint");
        EXPECT_EQ(top.b < 0.1f, c.dark) << top.b;
        // The facades' windows glow only after dark.
        bool lit = false;
        for (auto& [mat, glow] : weather->nightGlow)
            if (mat->name.rfind("Facade", 0) == 0) lit = mat->GetColor("_EmissionColor").r > 0.1f;
        EXPECT_EQ(lit, c.windowsLit);
        GameObject* rain = s.findDeep("Rain");
        ASSERT_NE(rain, nullptr);
        EXPECT_EQ(rain->activeSelf(), c.falling);
        if (c.falling) {
            // It follows the camera and falls.
            float y0 = rain->transform().position().y;
            engine->StepFrames(3);
            EXPECT_NE(rain->transform().position().y, y0);
        }
    }
}

}  // namespace
