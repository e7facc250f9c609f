// Named actions over keys, gamepad buttons and axes: bindings, the settings and the player's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Config.hpp"
#include "platform/window/Input.hpp"
#include "platform/window/InputMap.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class InputMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Input::Reset();
        InputMap::Define("MapGas", "w, up, gamepad dpup, axis:gamepad righttrigger, axis:+Vertical");
        InputMap::Define("MapTurn", "axis:Turn");
        InputMap::ResetBindings();
    }
    void TearDown() override {
        Config::Unset("input_mapgas");
        InputMap::ResetBindings();
        Input::Reset();
    }
    test::TestEngine engine;
};

TEST_F(InputMapTest, AnActionIsItsSourcePushedFurthest) {
    struct Case {
        const char* what;
        std::vector<const char*> keys;
        float trigger, vertical, expected;
    };
    for (const Case& c : {Case{"nothing", {}, 0, 0, 0}, Case{"a key", {"up"}, 0, 0, 1},
                          Case{"a gamepad button", {"gamepad dpup"}, 0, 0, 1},
                          Case{"a half-pressed trigger", {}, 0.4f, 0, 0.4f},
                          Case{"the axis's other half counts nothing", {}, 0, -1, 0},
                          Case{"its own half", {}, 0.2f, 0.7f, 0.7f}}) {
        SCOPED_TRACE(c.what);
        Input::Reset();
        for (const char* k : c.keys) Input::SetKey(k, true);
        Input::SetAxis("gamepad righttrigger", c.trigger);
        Input::SetAxis("Vertical", c.vertical);
        EXPECT_FLOAT_EQ(InputMap::Value("MapGas"), c.expected);
        EXPECT_EQ(InputMap::Held("MapGas"), c.expected >= 0.5f);
    }
    Input::SetAxis("Turn", -0.8f);  // a whole axis keeps its sign
    EXPECT_FLOAT_EQ(InputMap::Value("MapTurn"), -0.8f);
    EXPECT_TRUE(InputMap::Held("MapTurn"));
    EXPECT_EQ(InputMap::Value("Nobody"), 0);
}

TEST_F(InputMapTest, PressedLastsTheFrameItsKeyWentDown) {
    Input::SetKey("w", true);
    EXPECT_TRUE(InputMap::Pressed("MapGas"));
    engine->Step();
    EXPECT_FALSE(InputMap::Pressed("MapGas"));
    EXPECT_TRUE(InputMap::Held("MapGas"));
}

TEST_F(InputMapTest, RebindingReplacesOnlyTheSameKindOfSource) {
    // A key replaces the keyboard's keys; the gamepad's button and the axes stay.
    ASSERT_TRUE(InputMap::Rebind("MapGas", "t"));
    EXPECT_EQ(InputMap::Binding("MapGas"), "t, gamepad dpup, axis:gamepad righttrigger, axis:+Vertical");
    EXPECT_EQ(InputMap::KeysText("MapGas"), "t / gamepad dpup");
    Input::SetKey("w", true);
    EXPECT_EQ(InputMap::Value("MapGas"), 0);  // the old key no longer drives
    Input::SetKey("t", true);
    EXPECT_EQ(InputMap::Value("MapGas"), 1);
    // A gamepad button replaces the gamepad's buttons and keeps the new key.
    ASSERT_TRUE(InputMap::Rebind("MapGas", "gamepad y"));
    EXPECT_EQ(InputMap::Binding("MapGas"), "gamepad y, t, axis:gamepad righttrigger, axis:+Vertical");
    // Unknown actions and malformed keys or bindings change nothing.
    EXPECT_FALSE(InputMap::Rebind("Nobody", "t"));
    EXPECT_FALSE(InputMap::Rebind("MapGas", ""));
    EXPECT_FALSE(InputMap::Rebind("MapGas", "a, b"));
    for (const char* bad : {"w,,up", "axis:", "w, axis:-", ","})
        EXPECT_FALSE(InputMap::Bind("MapGas", bad)) << bad;
    EXPECT_EQ(InputMap::Binding("MapGas"), "gamepad y, t, axis:gamepad righttrigger, axis:+Vertical");
    // The defaults come back with a reset.
    InputMap::ResetBindings();
    EXPECT_EQ(InputMap::KeysText("MapGas"), "w / up / gamepad dpup");
}

TEST_F(InputMapTest, TheSettingsReplaceTheDefaultAndThePlayerReplacesBoth) {
    Config::Set("input_mapgas", "g, axis:Gas");
    InputMap::ResetBindings();
    EXPECT_EQ(InputMap::Binding("MapGas"), "g, axis:Gas");
    ASSERT_TRUE(InputMap::Bind("MapGas", "p"));
    // Defining the action again (a second start) keeps what the player chose.
    InputMap::Define("MapGas", "w");
    EXPECT_EQ(InputMap::Binding("MapGas"), "p");
    // A malformed setting is refused for the default.
    Config::Set("input_mapgas", "g,,");
    InputMap::ResetBindings();
    EXPECT_EQ(InputMap::Binding("MapGas"), "w");
}

}  // namespace
