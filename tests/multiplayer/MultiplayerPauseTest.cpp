// The shared city's pause menu on the real "MultiPlayer" scene, without a session: the stored
// steering and graphics choices at start, the panel buttons, out-of-range choices, and the
// garage's online button.
#include <gtest/gtest.h>

#include <optional>

#include "content/Content.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "multiplayer/MultiplayerPause.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Input.hpp"
#include "platform/window/InputMap.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

struct MultiplayerPauseTest : ::testing::Test {
    test::TestEngine engine;
    void SetUp() override { RegisterGameContent(); }

    MultiplayerPause& OpenCity() {
        SceneManager::LoadScene("MultiPlayer");
        engine->StepFrames(2);
        auto all = FindObjectsOfType<MultiplayerPause>(true);
        EXPECT_EQ(all.size(), 1u);
        return *all.at(0);
    }
    // Which of a row of three can be pressed, as "ynn" style text: easy to read in a table.
    static std::string Pressable(const Ref<Button>& a, const Ref<Button>& b, const Ref<Button>& c) {
        std::string out;
        for (const Ref<Button>* r : {&a, &b, &c}) out += (*r && (*r)->interactable) ? 'y' : 'n';
        return out;
    }
};

TEST_F(MultiplayerPauseTest, StartAppliesTheStoredSteeringAndGraphics) {
    struct Case {
        std::optional<int> controller, graphic;
        std::string steerRow, graphRow;
        MobileSteering steering;  // what the car controller is left with
        int quality;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, "nyy", "nyy", MobileSteering::SteeringWheel, 0},
        {1, 2, "yny", "yyn", MobileSteering::TouchButtons, 2},
        {2, 1, "yyn", "yny", MobileSteering::Tilt, 1},
        // Unknown choices mark nothing and leave the steering as it was; the quality is passed on.
        {7, 5, "yyy", "yyy", MobileSteering::Tilt, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "Controller " << c.controller.value_or(-1) << ", Graphic " << c.graphic.value_or(-1));
        PlayerStore::DeleteAll();
        if (c.controller) PlayerStore::SetInt("Controller", *c.controller);
        if (c.graphic) PlayerStore::SetInt("Graphic", *c.graphic);
        MultiplayerPause& menu = OpenCity();
        EXPECT_EQ(Pressable(menu.steerBtn, menu.buttonBtn, menu.sensorBtn), c.steerRow);
        EXPECT_EQ(Pressable(menu.lowGraph, menu.mediumGraph, menu.highGraph), c.graphRow);
        EXPECT_EQ(CarControllerSettings::mobileSteering(), c.steering);
        EXPECT_EQ(QualitySettings::GetQualityLevel(), c.quality);
    }
}

// The shared city has the city's touch controls: shown on the touch device only, and of the
// steering controls only the stored steering's.
TEST_F(MultiplayerPauseTest, TheTouchDeviceShowsThePedalsAndTheChosenSteering) {
    struct Case {
        int device, controller;
        std::string shown;  // GasPedal, SteerLeft, SteeringWheelArea as y/n
    };
    const Case cases[] = {
        {0, 0, "yny"},  // steering wheel
        {0, 1, "yyn"},  // buttons
        {0, 2, "ynn"},  // tilt: the lean steers, the pedals stay
        {1, 1, "nnn"},  // the keyboard has no on-screen controls
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "DeviceController " << c.device << ", Controller " << c.controller);
        PlayerStore::DeleteAll();
        PlayerStore::SetInt("DeviceController", c.device);
        PlayerStore::SetInt("Controller", c.controller);
        OpenCity();
        std::string shown;
        for (const char* name : {"GasPedal", "SteerLeft", "SteeringWheelArea"}) {
            GameObject* o = Automation::Find(name);
            ASSERT_NE(o, nullptr) << name;
            shown += o->activeInHierarchy() ? 'y' : 'n';
        }
        EXPECT_EQ(shown, c.shown);
    }
    CarControllerSettings::setControllerType(ControllerType::Keyboard);
}

TEST_F(MultiplayerPauseTest, PanelButtonsToggleAndUnknownNamesDoNothing) {
    MultiplayerPause& menu = OpenCity();
    ASSERT_TRUE(menu.pausePanel && menu.settingPanel);
    EXPECT_FALSE(menu.pausePanel->activeSelf());
    menu.ButtonClicked("Pause");
    EXPECT_TRUE(menu.pausePanel->activeSelf());
    menu.ButtonClicked("Pause");
    EXPECT_FALSE(menu.pausePanel->activeSelf());
    menu.ButtonClicked("Setting");
    EXPECT_TRUE(menu.settingPanel->activeSelf());
    for (const char* name : {"", "pause", "Garage"}) menu.ButtonClicked(name);
    EXPECT_FALSE(menu.pausePanel->activeSelf());
    EXPECT_TRUE(menu.settingPanel->activeSelf());
    // Exit without a session has nothing to shut down and stays put.
    menu.ButtonClicked("Exit");
    engine->StepFrames(2);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "MultiPlayer");
}

TEST_F(MultiplayerPauseTest, ChoicesAreMarkedStoredAndPassedOn) {
    PlayerStore::DeleteAll();
    MultiplayerPause& menu = OpenCity();
    menu.SetController(1);
    EXPECT_EQ(PlayerStore::GetInt("Controller", -1), 1);
    EXPECT_EQ(CarControllerSettings::mobileSteering(), MobileSteering::TouchButtons);
    EXPECT_EQ(Pressable(menu.steerBtn, menu.buttonBtn, menu.sensorBtn), "yny");
    // Out of range: only written.
    menu.SetController(4);
    EXPECT_EQ(PlayerStore::GetInt("Controller", -1), 4);
    EXPECT_EQ(CarControllerSettings::mobileSteering(), MobileSteering::TouchButtons);
    EXPECT_EQ(Pressable(menu.steerBtn, menu.buttonBtn, menu.sensorBtn), "yny");

    menu.SetGraphicLevel(2);
    EXPECT_EQ(PlayerStore::GetInt("Graphic", -1), 2);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 2);
    EXPECT_EQ(Pressable(menu.lowGraph, menu.mediumGraph, menu.highGraph), "yyn");
    menu.SetGraphicLevel(3);
    EXPECT_EQ(PlayerStore::GetInt("Graphic", -1), 3);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 3);
    EXPECT_EQ(Pressable(menu.lowGraph, menu.mediumGraph, menu.highGraph), "yyn");
}

// The settings hold a row per action, as the city's pause options do: a row pressed and then a
// key binds the action, stored with the player's options; the window closes by its button or
// Escape and leaves the settings open.
TEST_F(MultiplayerPauseTest, TheSettingsRebindAnActionsKey) {
    PlayerStore::DeleteAll();
    Input::Reset();
    InputMap::ResetBindings();
    OpenCity();
    Automation console(*engine);
    auto shown = [](const char* name) {
        GameObject* o = Automation::Find(name);
        return o && o->activeInHierarchy();
    };
    auto keys = [](const char* row) {
        GameObject* o = Automation::Find(row);
        Text* t = o ? o->getInChildren<Text>(true) : nullptr;
        return t ? t->text : std::string("(no row)");
    };
    EXPECT_EQ(console.Execute("press PauseButton"), "pressed");
    EXPECT_EQ(console.Execute("press SettingButton"), "pressed");
    EXPECT_FALSE(shown("InputBindings"));
    EXPECT_EQ(console.Execute("press InputBindingsButton"), "pressed");
    ASSERT_TRUE(shown("InputBindings"));
    EXPECT_EQ(keys("Binding_Throttle/Key"), "w / up");

    EXPECT_EQ(console.Execute("press Binding_Throttle/Key"), "pressed");
    EXPECT_EQ(keys("Binding_Throttle/Key"), "کلید را بزنید ...");
    engine->Step();
    Input::SetKey("t", true);
    engine->Step();
    Input::SetKey("t", false);
    engine->Step();
    EXPECT_EQ(keys("Binding_Throttle/Key"), "t");
    EXPECT_EQ(InputMap::KeysText("Throttle"), "t");
    EXPECT_EQ(PlayerStore::GetString(Keys::InputBinding("Throttle")).rfind("t, ", 0), 0u);

    // Escape closes the rows, not the settings under them; the button opens them again.
    EXPECT_EQ(console.Execute("escape"), "pressed InputBindingsClose");
    EXPECT_FALSE(shown("InputBindings"));
    EXPECT_TRUE(shown("settingPanel"));
    EXPECT_EQ(console.Execute("press InputBindingsButton"), "pressed");
    EXPECT_EQ(console.Execute("press InputBindingsClose"), "pressed");
    EXPECT_FALSE(shown("InputBindings"));
    EXPECT_TRUE(shown("settingPanel"));
    InputMap::ResetBindings();
}

TEST_F(MultiplayerPauseTest, TheGaragesOnlineButtonOpensTheClientScene) {
    SceneManager::LoadScene("Garage");
    engine->StepFrames(2);
    GameObject& o = SceneManager::GetActiveScene()->add("GarageOnline");
    o.add<GarageOnline>().GoToOnlineScene();
    engine->StepFrames(2);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Client");
}

}  // namespace
