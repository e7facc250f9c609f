// The player's driver: every action of the player reaches the car from a gamepad and from the
// keyboard, fed as the window's SDL events, and touches drive in the same step as keys.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "kits/vehicle/PlayerDriver.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/window/Input.hpp"
#include "platform/window/InputMap.hpp"
#include "platform/window/detail/SdlInput.hpp"
#include "tests/support/CarWorld.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
using kavrel::detail::SdlInput;

namespace {

constexpr Vector2 kWindow{1280, 720};

// One source of a binding, as the window would deliver it.
struct Source {
    enum Kind { Key, PadButton, PadAxis } kind = Key;
    std::string name;  // SDL's key, button or axis name
    int sign = 1;      // for an axis: the half the binding reads
};

std::vector<Source> SourcesOf(const std::string& binding) {
    std::vector<Source> out;
    size_t start = 0;
    while (start < binding.size()) {
        size_t comma = binding.find(", ", start);
        std::string part =
            binding.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? binding.size() : comma + 2;
        if (part.rfind("axis:", 0) == 0) {
            std::string axis = part.substr(5);
            int sign = 1;
            if (axis[0] == '+' || axis[0] == '-') {
                sign = axis[0] == '-' ? -1 : 1;
                axis = axis.substr(1);
            }
            if (axis.rfind("gamepad ", 0) == 0) out.push_back({Source::PadAxis, axis.substr(8), sign});
        } else if (part.rfind("gamepad ", 0) == 0) {
            out.push_back({Source::PadButton, part.substr(8)});
        } else {
            out.push_back({Source::Key, part});
        }
    }
    return out;
}

class PlayerDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Input::Reset();
        DefinePlayerActions();
        InputMap::ResetBindings();
        CarControllerSettings::setControllerType(ControllerType::Custom);
        CarControllerSettings::setAutomaticGear(false);  // the gear buttons shift by hand
        SceneManager::Register("PlayerDriverWorld", [this](Scene& s) {
            car = &test::AddCar(s, {0, 0.3f, 0});
            car->object().add<PlayerDriver>();
        });
        SceneManager::LoadScene("PlayerDriverWorld");
        frames(2);
    }
    void TearDown() override {
        input.Close();
        Input::Reset();
        CarControllerSettings::setControllerType(ControllerType::Keyboard);
        CarControllerSettings::setAutomaticGear(true);
        CarControllerSettings::setMobileSteering(MobileSteering::TouchButtons);
    }
    // Frames of the windowed loop, the events arriving before the first; three frames of 1/60 s
    // hold at least one fixed step.
    void frames(int n, const std::vector<SDL_Event>& events = {}) {
        input.BeginFrame();
        for (const SDL_Event& e : events) input.Handle(e, kWindow);
        for (int i = 0; i < n; ++i) {
            engine->Step();
            input.BeginFrame();
        }
    }
    static SDL_Event Event(const Source& s, bool down) {
        SDL_Event e{};
        switch (s.kind) {
            case Source::Key:
                e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
                e.key.keysym.sym = SDL_GetKeyFromName(s.name.c_str());
                break;
            case Source::PadButton:
                e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
                e.cbutton.which = 7;
                e.cbutton.button = static_cast<Uint8>(SDL_GameControllerGetButtonFromString(s.name.c_str()));
                break;
            case Source::PadAxis: {
                e.type = SDL_CONTROLLERAXISMOTION;
                e.caxis.which = 7;
                SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(s.name.c_str());
                e.caxis.axis = static_cast<Uint8>(axis);
                // SDL's stick y grows downwards, so "up" is its negative end.
                bool y = axis == SDL_CONTROLLER_AXIS_LEFTY || axis == SDL_CONTROLLER_AXIS_RIGHTY;
                int towards = y ? -s.sign : s.sign;
                e.caxis.value = static_cast<Sint16>(!down ? 0 : towards > 0 ? 32767 : -32768);
                break;
            }
        }
        return e;
    }
    test::TestEngine engine;
    SdlInput input;
    CarController* car = nullptr;
};

// What each action does to the car, checked before and after it is held for a few frames.
struct Effect {
    std::function<bool(const CarController&)> seen;
};

std::map<std::string, Effect> Effects() {
    auto c = [](auto f) { return Effect{f}; };
    return {
        {"SteerLeft", c([](const CarController& k) { return k.controls().steer < -0.9f; })},
        {"SteerRight", c([](const CarController& k) { return k.controls().steer > 0.9f; })},
        {"Throttle", c([](const CarController& k) { return k.controls().throttle > 0.9f; })},
        {"Brake", c([](const CarController& k) { return k.controls().brake > 0.9f; })},
        {"Handbrake", c([](const CarController& k) { return k.controls().handbrake > 0.9f; })},
        {"Nitro", c([](const CarController& k) { return k.controls().nitro; })},
        {"Smoker", c([](const CarController& k) { return k.controls().smoker; })},
        {"Horn", c([](const CarController& k) { return k.controls().horn; })},
        {"Neon", c([](const CarController& k) { return k.neonLightOn; })},
        {"LowBeam", c([](const CarController& k) { return k.lowBeamHeadLightsOn; })},
        {"HighBeam", c([](const CarController& k) { return k.highBeamHeadLightsOn; })},
        {"LightChain", c([](const CarController& k) { return k.neonLightOn; })},
        {"FogLights", c([](const CarController& k) { return k.flusherIndex == 1; })},
        {"IndicatorLeft",
         c([](const CarController& k) { return k.indicatorsOn == CarController::IndicatorLeft; })},
        {"IndicatorRight",
         c([](const CarController& k) { return k.indicatorsOn == CarController::IndicatorRight; })},
        {"Hazard", c([](const CarController& k) { return k.indicatorsOn == CarController::IndicatorAll; })},
        {"EngineSwitch", c([](const CarController& k) { return !k.engineRunning; })},
        {"GearUp", c([](const CarController& k) { return k.currentGear == 1; })},
        {"GearDown", c([](const CarController& k) { return k.currentGear == -1; })},
        {"Tilt", c([](const CarController& k) { return k.controls().steer > 0.9f; })},
    };
}

void Reset(CarController& car) {
    car.neonLightOn = car.lowBeamHeadLightsOn = car.highBeamHeadLightsOn = false;
    car.flusherIndex = 0;
    car.indicatorsOn = CarController::IndicatorOff;
    car.engineRunning = true;
    car.currentGear = 0;
    car.changingGear = false;
}

TEST_F(PlayerDriverTest, EveryActionIsReachedFromTheGamepadAndFromTheKeyboard) {
    const auto effects = Effects();
    // Neon, low and high beam are the keyboard's single links of the chain the gamepad walks.
    const std::vector<std::string> chainOnly = {"Neon", "LowBeam", "HighBeam"};
    for (bool pad : {true, false}) {
        for (const std::string& action : PlayerActions()) {
            SCOPED_TRACE((pad ? "gamepad: " : "keyboard: ") + action + " = " + InputMap::Binding(action));
            const Source* source = nullptr;
            std::vector<Source> sources = SourcesOf(InputMap::Binding(action));
            for (const Source& s : sources)
                if ((s.kind != Source::Key) == pad) {
                    source = &s;
                    break;
                }
            bool chain = std::find(chainOnly.begin(), chainOnly.end(), action) != chainOnly.end();
            if (pad && chain) {
                EXPECT_EQ(source, nullptr);
                continue;  // the chain's own case below
            }
            if (!pad && action == "Tilt") continue;  // the device's lean or a stick, not a key
            ASSERT_NE(source, nullptr) << "no " << (pad ? "gamepad" : "keyboard") << " source";
            if (source->kind == Source::Key) {
                ASSERT_NE(SDL_GetKeyFromName(source->name.c_str()), SDLK_UNKNOWN);
            }
            Reset(*car);
            CarControllerSettings::setControllerType(action == "Tilt" ? ControllerType::Mobile
                                                                      : ControllerType::Custom);
            CarControllerSettings::setMobileSteering(MobileSteering::Tilt);
            if (action == "Pause") {
                // Read by the city game in the frame of the press; here by the map itself.
                input.BeginFrame();
                input.Handle(Event(*source, true), kWindow);
                EXPECT_TRUE(InputMap::Pressed("Pause"));
                frames(1);
                EXPECT_FALSE(InputMap::Pressed("Pause"));
                frames(1, {Event(*source, false)});
                continue;
            }
            auto it = effects.find(action);
            ASSERT_NE(it, effects.end()) << "an action this test does not know";
            // A link of the light chain needs the links before it on.
            car->neonLightOn = action == "LowBeam" || action == "HighBeam";
            car->lowBeamHeadLightsOn = action == "HighBeam";
            EXPECT_FALSE(it->second.seen(*car));
            frames(3, {Event(*source, true)});
            EXPECT_TRUE(it->second.seen(*car));
            frames(3, {Event(*source, false)});
        }
    }
    // The gamepad's light button walks the chain: neon, low beam, high beam, all off.
    Reset(*car);
    const Source dpup{Source::PadButton, "dpup"};
    ASSERT_NE(InputMap::Binding("LightChain").find("gamepad dpup"), std::string::npos);
    for (const char* now : {"Neon", "LowBeam", "HighBeam"}) {
        frames(3, {Event(dpup, true)});
        frames(3, {Event(dpup, false)});
        EXPECT_TRUE(effects.at(now).seen(*car)) << now;
    }
    frames(3, {Event(dpup, true)});
    EXPECT_FALSE(car->neonLightOn || car->lowBeamHeadLightsOn || car->highBeamHeadLightsOn);
}

TEST_F(PlayerDriverTest, APressInAFrameWithoutAFixedStepIsKeptForTheNext) {
    CarControllerSettings::setControllerType(ControllerType::Keyboard);
    // Steps longer than the frames: some frames run no fixed step at all.
    Time::setFixedDeltaTime(0.05f);
    int toggles = 0;
    bool was = car->neonLightOn;
    for (int i = 0; i < 40; ++i) {
        Input::SetKey("l", i % 4 == 0);  // a press every four frames, each held one frame
        engine->Step(1.0f / 60);         // two frames in three run no fixed step
        if (car->neonLightOn != was) ++toggles;
        was = car->neonLightOn;
    }
    engine->StepFrames(6);
    if (car->neonLightOn != was) ++toggles;
    EXPECT_EQ(toggles, 10);  // every press once, none lost, none twice
    Time::setFixedDeltaTime(0.02f);
}

TEST_F(PlayerDriverTest, TouchPedalsDriveInTheSameStepAsTheKeys) {
    CarControllerSettings::setControllerType(ControllerType::Mobile);
    GameObject& pedal = SceneManager::GetActiveScene()->add("GasPedal");
    auto& touch = pedal.add<TouchControl>();
    touch.role = TouchControl::Gas;
    touch.anchorMin = {0.8f, 0};
    touch.anchorMax = {1, 0.3f};
    const Vector2 screen = Input::screenSize();
    // Held down before the frame, as the window delivers it: the frame's fixed step drives.
    Input::SetTouch(0, {0.9f * screen.x, 0.1f * screen.y}, TouchPhase::Began);
    Input::SetKey("d", true);
    engine->Step(0.02f);
    EXPECT_FLOAT_EQ(car->controls().throttle, 1);
    EXPECT_FLOAT_EQ(car->controls().steer, 1);
    Input::SetTouch(0, {0.9f * screen.x, 0.1f * screen.y}, TouchPhase::Ended);
    Input::SetKey("d", false);
    engine->Step(0.02f);
    EXPECT_FLOAT_EQ(car->controls().throttle, 0);
    EXPECT_FLOAT_EQ(car->controls().steer, 0);
}

}  // namespace
