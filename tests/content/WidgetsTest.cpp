#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/Content.hpp"
#include "content/Widgets.hpp"
#include "platform/Config.hpp"
#include "platform/Scene.hpp"
#include "platform/UI.hpp"
#include "shell/ScenesLoader.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class WidgetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Config::Set("network", "off");
        RegisterGameContent();
    }
    void TearDown() override { Config::Unset("network"); }
    test::TestEngine engine;
};

// Every scene that has a loading screen has the same one, under the name the console knows.
TEST_F(WidgetsTest, EveryLoadingScreenIsTheOneScreen) {
    struct ScreenCase {
        const char* scene;
        const char* canvas;
        bool shown;
    };
    const std::vector<std::string> tips = {
        "با ارتقای موتور و گیربکس، سرعت نهایی ماشینت بیشتر "
        "می‌شود.",
        "در ماموریت‌های تحویل ماشین مراقب محدودیت سرعت باش.",
        "با دریفت در شهر سکه جمع کن.",
        "رنگ، رینگ و اسپویلر هر ماشین جداگانه ذخیره می‌شود.",
        "بنزین تمام شد؟ در پمپ بنزین توقف کن.",
        "در حالت چندنفره، ظاهر ماشینت را همه بازیکن‌ها "
        "می‌بینند.",
        "ماشین‌های ویژه را در نمایشگاه با الماس بخر.",
    };
    EXPECT_EQ(widgets::LoadingTips(), tips);

    // "LoadMultiplayer" goes on to the lobby at once, so it comes last.
    for (auto c : {ScreenCase{"GPGScene", "Canvas", true}, ScreenCase{"LoadGarage", "Canvas", true},
                   ScreenCase{"LoadSingle", "Canvas", true}, ScreenCase{"Garage", "LoadingCanvas", false},
                   ScreenCase{"map0", "Canvas", false}, ScreenCase{"Lobby", "Canvas", false},
                   ScreenCase{"LoadMultiplayer", "Canvas", true}}) {
        SceneManager::LoadScene(c.scene);
        engine->StepFrames(2);
        Scene* s = SceneManager::GetActiveScene();
        ASSERT_EQ(s->name(), c.scene);
        GameObject* canvas = s->find(c.canvas);
        ASSERT_NE(canvas, nullptr) << c.scene;
        EXPECT_EQ(canvas->get<Canvas>()->sortingOrder, 100) << c.scene;
        GameObject* panel = s->find(std::string(c.canvas) + "/loadingUI");
        ASSERT_NE(panel, nullptr) << c.scene;
        EXPECT_EQ(panel->activeSelf(), c.shown) << c.scene;

        auto* loader = s->find("ScenesLoader")->get<ScenesLoader>();
        ASSERT_NE(loader, nullptr) << c.scene;
        EXPECT_EQ(loader->loadingUI.get(), panel) << c.scene;
        EXPECT_EQ(loader->loadingProgbar.get(), panel->find("loadingProgbar")->get<Slider>()) << c.scene;
        EXPECT_EQ(loader->loadingProgbar->direction, Slider::Direction::RightToLeft) << c.scene;
        EXPECT_FALSE(loader->loadingProgbar->interactable) << c.scene;
        EXPECT_EQ(loader->Helper.get(), panel->find("Helper")->get<RtlText>()) << c.scene;
        EXPECT_EQ(loader->Helps, tips) << c.scene;
        // The tip shown is one of them, chosen when the screen starts.
        EXPECT_NE(std::find(tips.begin(), tips.end(), loader->Helper->text), tips.end()) << c.scene;
    }
}

}  // namespace
