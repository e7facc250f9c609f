// The garage played with taps at screen points, as a mouse or a finger plays it, through the
// same hit testing the renderer draws by.
#include <gtest/gtest.h>

#include <string>

#include "content/Content.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/UiLayout.hpp"
#include "platform/window/Display.hpp"
#include "platform/window/Input.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class GarageTouchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Config::Set("network", "off");
        Input::SetScreenSize({1280, 720});
        RegisterGameContent();
        Display::InstallConsoleCommands();
        SceneManager::LoadScene("GPGScene");
        engine->Step();
        ASSERT_EQ(console.Execute("until-scene Garage 60"), "Garage");
        console.Execute("frames 30");
    }
    void TearDown() override {
        Input::SetScreenSize({1920, 1080});
        Config::Unset("network");
    }
    // A tap at the drawn centre of a named object.
    std::string Tap(const std::string& name) {
        GameObject* o = Automation::Find(name);
        if (!o) return "no " + name;
        UiLayout l;
        l.Build(engine->registries(), Input::screenSize());
        Rect r;
        if (!l.DrawnRect(*o, r)) return name + " is not drawn";
        return console.Execute("click " + std::to_string(r.x + r.width / 2) + " " +
                               std::to_string(r.y + r.height / 2));
    }

    test::TestEngine engine;
    Automation console{*engine};
};

TEST_F(GarageTouchTest, TapsOpenTheShopAndTheLoadingPanelStopsThemWhileACarLoads) {
    // The welcome covers the hub: a tap on the shop button lands on the window instead.
    EXPECT_EQ(console.Execute("press CarShopButton"), "blocked");
    EXPECT_EQ(Tap("CarShopButton"), "nothing to press");
    EXPECT_EQ(Tap("AlarmWindow/Window/Box/ok"), "pressed ok");
    EXPECT_EQ(Tap("CarShopButton"), "pressed CarShopButton");
    // The first car loads behind the car-loading panel, which takes every touch meanwhile.
    console.Execute("frames 1");
    EXPECT_EQ(console.Execute("press BuyCarButton"), "blocked");
    EXPECT_EQ(Tap("BuyCarButton"), "nothing to press");
    EXPECT_EQ(console.Execute("get int YourCars0"), "absent");
    console.Execute("frames 90");
    EXPECT_EQ(Tap("BuyCarButton"), "pressed BuyCarButton");
}

// Every marker on the car opens its panel to a tap from the overview: none hides under
// another or under the screen's widgets.
TEST(GarageMarkers, EveryMarkerOpensItsPanelFromTheOverview) {
    Config::Set("network", "off");
    Input::SetScreenSize({1280, 720});
    RegisterGameContent();
    Display::InstallConsoleCommands();
    test::TestEngine engine;
    Automation console{*engine};
    console.Execute("set int SavedCar 3");
    console.Execute("set int YourCars3 1");
    SceneManager::LoadScene("GPGScene");
    engine->Step();
    ASSERT_EQ(console.Execute("until-scene Garage 60"), "Garage");
    console.Execute("frames 60");
    ASSERT_EQ(console.Execute("press CustomizeButton"), "pressed");
    console.Execute("frames 240");
    auto tapMarker = [&](const std::string& spot) {
        UiLayout l;
        l.Build(engine->registries(), Input::screenSize());
        Rect r;
        if (!l.DrawnRect(*Automation::Find("HotSpots/" + spot), r)) return std::string("not drawn");
        return console.Execute("click " + std::to_string(r.x + r.width / 2) + " " +
                               std::to_string(r.y + r.height / 2));
    };
    struct MarkerCase {
        const char* spot;
        bool farSide;  // behind the car from the overview: the player turns it first
    };
    const MarkerCase markers[] = {
        {"Color", false},      {"Glass", false},   {"Interior", false}, {"PoliceLights", false},
        {"Rim", false},        {"Spring", false},  {"Decal", false},    {"Pelak", false},
        {"FrontLight", false}, {"FBumper", false}, {"Hood", false},     {"Spoiler", false},
        {"Sticker", true},     {"RBumper", true},  {"Skirt", true},     {"Wings", true},
    };
    for (const MarkerCase& m : markers) {
        SCOPED_TRACE(m.spot);
        ASSERT_TRUE(Automation::Find(std::string("HotSpots/") + m.spot));
        std::string answer = tapMarker(m.spot);
        if (m.farSide && answer != std::string("pressed ") + m.spot) {
            // The tap landed on a marker in front of it: back out of that panel first.
            if (answer.starts_with("pressed ")) {
                console.Execute("frames 30");
                console.Execute("escape");
                console.Execute("frames 240");
            }
            // Half a turn round the car, dragged across the floor: 900 px at 0.2 degrees a pixel.
            console.Execute("drag 1200 140 300 140 30");
            console.Execute("frames 120");
            answer = tapMarker(m.spot);
        }
        EXPECT_EQ(answer, std::string("pressed ") + m.spot);
        console.Execute("frames 30");
        EXPECT_NE(console.Execute("escape"), "nothing to close");
        console.Execute("frames 240");
        ASSERT_NE(console.Execute("ui CustomizeOverview").find("shown=1"), std::string::npos);
    }
    Input::SetScreenSize({1920, 1080});
    Config::Unset("network");
}

}  // namespace
