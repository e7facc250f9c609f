#pragma once
// The real "Garage" scene, opened the way the game opens it, with the helpers a player's
// hands need: find a widget by name, press it, read what it shows, wait for the car.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "content/Content.hpp"
#include "garage/GarageManager.hpp"
#include "garage/LoadingCarGaragePanel.hpp"
#include "garage/SharedData.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/TestEngine.hpp"

namespace kavrel::test {

class GarageSceneTest : public ::testing::Test {
  protected:
    void SetUp() override { RegisterGameContent(); }

    // Opens the garage and waits until its car (if any) has loaded.
    void OpenGarage() {
        SceneManager::LoadScene("Garage");
        engine->Step();
        WaitForCar();
    }

    // Steps until no car is loading any more.
    void WaitForCar(int maxFrames = 600) {
        engine->StepFrames(2);
        for (int i = 0; i < maxFrames; ++i) {
            SharedData* s = SharedData::instance.get();
            if (!s || !s->refreshing()) {
                engine->Step();
                return;
            }
            engine->Step();
        }
        FAIL() << "the garage car did not finish loading";
    }

    SharedData& shared() {
        if (!SharedData::instance) throw std::runtime_error("no SharedData in the scene");
        return *SharedData::instance;
    }
    GarageManager& hub() {
        auto* gm = FindObjectOfType<GarageManager>(true);
        if (!gm) throw std::runtime_error("no GarageManager in the scene");
        return *gm;
    }

  public:
    static GameObject& Obj(std::string_view name) {
        GameObject* g = Automation::Find(name);
        if (!g) throw std::runtime_error("no object named " + std::string(name));
        return *g;
    }
    static UiResult Press(std::string_view name) {
        auto* b = Obj(name).get<Button>();
        if (!b) throw std::runtime_error(std::string(name) + " is not a button");
        return b->Press();
    }

  protected:
    // Presses and lets the frame run, as a tap would.
    void Tap(std::string_view name) {
        UiResult r = Press(name);
        EXPECT_TRUE(r.ok()) << name << ": " << r.reason();
        engine->Step();
    }

  public:
    static bool Pressable(std::string_view name) {
        auto* s = Obj(name).get<Selectable>();
        return s && s->CanUse().ok();
    }
    // The widget's own flag, whether or not its panel is open.
    static bool Interactable(std::string_view name) {
        auto* s = Obj(name).get<Selectable>();
        return s && s->interactable;
    }
    static bool Shown(std::string_view name) { return Obj(name).activeInHierarchy(); }
    // The text of the object or of its first text child.
    static std::string TextOf(std::string_view name) {
        auto* t = Obj(name).getInChildren<Text>(true);
        return t ? t->text : std::string("<no text>");
    }

  protected:
    TestEngine engine;
};

}  // namespace kavrel::test
