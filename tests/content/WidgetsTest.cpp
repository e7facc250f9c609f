#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "content/Content.hpp"
#include "content/Widgets.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Scene.hpp"
#include "platform/ui/UI.hpp"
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

// A balance is never a bare number: the garage and the city show each beside its icon.
TEST_F(WidgetsTest, EveryWalletShowsItsBalancesBesideTheirIcons) {
    struct WalletCase {
        const char* scene;
        const char* coins;
        const char* diamonds;
    };
    for (auto c : {WalletCase{"Garage", "ShowCoin", "ShowDiamonds"},
                   WalletCase{"map0", "CoinInGame", "DiamondInGame"}}) {
        SceneManager::LoadScene(c.scene);
        engine->StepFrames(2);
        Scene* s = SceneManager::GetActiveScene();
        ASSERT_EQ(s->name(), c.scene);
        for (auto [text, icon, sprite] : {std::tuple{c.coins, "CoinIcon", widgets::CoinSprite()},
                                          std::tuple{c.diamonds, "DiamondIcon", widgets::DiamondSprite()}}) {
            GameObject* number = s->findDeep(text);
            ASSERT_NE(number, nullptr) << c.scene << " " << text;
            GameObject* wallet = number->parent();
            ASSERT_NE(wallet, nullptr);
            GameObject* iconObject = wallet->findChild(icon);
            ASSERT_NE(iconObject, nullptr) << c.scene << " " << text;
            ASSERT_NE(iconObject->get<Image>(), nullptr);
            EXPECT_EQ(iconObject->get<Image>()->sprite, sprite) << c.scene << " " << text;
            EXPECT_TRUE(iconObject->activeInHierarchy()) << c.scene << " " << text;
        }
    }
}

// Nothing on a screen is a plain white box: every picture without a sprite is tinted.
TEST_F(WidgetsTest, NoScreenShowsAnUntintedEmptyPicture) {
    for (const char* scene : {"Garage", "map0"}) {
        SceneManager::LoadScene(scene);
        engine->StepFrames(2);
        Scene* s = SceneManager::GetActiveScene();
        ASSERT_EQ(s->name(), scene);
        for (Image* img : FindObjectsOfType<Image>(true)) {
            // A colour picker draws its own field.
            if (img->sprite || !img->enabled() || img->object().get<ColorPicker>()) continue;
            const Color c = img->color;
            EXPECT_FALSE(c.a > 0.5f && c.r > 0.9f && c.g > 0.9f && c.b > 0.9f)
                << scene << ": " << img->object().path();
        }
    }
}

// Anchors of an object straight under a full-screen parent: its place as shares of the screen.
struct Place {
    Vector2 min, max;
    bool Overlaps(const Place& o) const {
        return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y;
    }
};

// NAME, or PARENT/NAME where another object shares the name.
Place PlaceOf(Scene& s, const std::string& name) {
    const size_t slash = name.find('/');
    GameObject* o = slash == std::string::npos ? s.findDeep(name) : s.findDeep(name.substr(0, slash));
    if (o && slash != std::string::npos) o = o->findChild(name.substr(slash + 1));
    if (!o || !o->get<RectTransform>()) {
        ADD_FAILURE() << "no " << name;
        return {};
    }
    auto* rt = o->get<RectTransform>();
    return {rt->anchorMin, rt->anchorMax};
}

// A window opened over a screen leaves that screen's standing panels in sight: the car's
// details over the hub, the top row over the city.
TEST_F(WidgetsTest, WindowsLeaveTheScreensStandingPanelsInSight) {
    struct OverlapCase {
        const char* scene;
        const char* standing;
        std::vector<const char*> windows;
    };
    for (const OverlapCase& c :
         {OverlapCase{
              "Garage", "CarDetails", {"SelectGameMode", "SettingPanel", "AboutMePanel", "ExitPanel"}},
          OverlapCase{"map0", "StopButon", {"Challange_Window"}},
          OverlapCase{"map0", "ChallangeButton", {"Challange_Window"}},
          OverlapCase{"map0", "Wallet", {"Challange_Window"}}}) {
        SceneManager::LoadScene(c.scene);
        engine->StepFrames(2);
        Scene& s = *SceneManager::GetActiveScene();
        const Place standing = PlaceOf(s, c.standing);
        for (const char* w : c.windows)
            EXPECT_FALSE(PlaceOf(s, w).Overlaps(standing)) << c.scene << ": " << w;
    }
}

// A row of choices reads right to left: its first choice stands rightmost.
TEST_F(WidgetsTest, ChoiceRowsReadRightToLeft) {
    struct RowCase {
        const char* scene;
        std::vector<const char*> choices;  // in the order of their ids
    };
    for (const RowCase& c :
         {RowCase{"Garage", {"NormalButton", "DriftButon", "DriftPlusButton"}},
          RowCase{"Garage", {"dayButton", "nightButton"}},
          RowCase{"Garage", {"sunnyButton", "cloudyButton", "rainyButton", "snowyButton"}},
          RowCase{"map0", {"pausePanelOption/SteeringWheel", "ButtonSteer", "SensorSteer"}},
          RowCase{"map0", {"lowGraphic", "mediumGraphic", "highGraphic"}},
          RowCase{"map0", {"AutoGear", "ManualGear"}}}) {
        SceneManager::LoadScene(c.scene);
        engine->StepFrames(2);
        Scene& s = *SceneManager::GetActiveScene();
        for (size_t i = 1; i < c.choices.size(); ++i)
            EXPECT_LE(PlaceOf(s, c.choices[i]).max.x, PlaceOf(s, c.choices[i - 1]).min.x)
                << c.scene << ": " << c.choices[i] << " should stand left of " << c.choices[i - 1];
    }
}

// The plate panel's columns stand in the order the plate on the car shows its characters:
// numbers read left to right on a right-to-left screen too.
TEST_F(WidgetsTest, ThePlateColumnsFollowThePlateOnTheCar) {
    SceneManager::LoadScene("Garage");
    engine->StepFrames(2);
    Scene& s = *SceneManager::GetActiveScene();
    const std::vector<std::string> order = {"PelakNumber0", "PelakNumber1", "PelakAlpha",   "PelakNumber2",
                                            "PelakNumber3", "PelakNumber4", "PelakNumber5", "PelakNumber6"};
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_GE(PlaceOf(s, order[i]).min.x, PlaceOf(s, order[i - 1]).max.x)
            << order[i] << " should stand right of " << order[i - 1];
}

}  // namespace
