#include "kits/vehicle/PlayerDriver.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kits/vehicle/Vehicle.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "platform/core/Time.hpp"
#include "platform/window/Input.hpp"
#include "platform/window/InputMap.hpp"

namespace kavrel {

namespace {

std::vector<TouchControl*>& ShownControls() {
    static std::vector<TouchControl*> shown;
    return shown;
}

// The player's actions and the build's default bindings: the keyboard as the README lists it,
// and a gamepad with the sticks and triggers for driving, A handbrake, X nitro, Y smoker, the
// d-pad for the lights, fog lights and indicators, the shoulders for the gears, the stick
// buttons for horn and hazards, back for the engine and start for the pause.
struct ActionDefault {
    const char* name;
    const char* binding;
};
constexpr ActionDefault kActions[] = {
    {"SteerLeft", "a, left, axis:-gamepad leftx, axis:-Horizontal"},
    {"SteerRight", "d, right, axis:+gamepad leftx, axis:+Horizontal"},
    {"Throttle", "w, up, axis:gamepad righttrigger, axis:+gamepad lefty, axis:+Vertical, axis:Throttle"},
    {"Brake", "s, down, axis:gamepad lefttrigger, axis:-gamepad lefty, axis:-Vertical, axis:Brake"},
    {"Handbrake", "space, gamepad a, axis:Handbrake"},
    {"Nitro", "left shift, right shift, gamepad x, axis:Nitro"},
    {"Smoker", "x, gamepad y"},
    {"Horn", "h, gamepad leftstick"},
    {"Neon", "l"},
    {"LowBeam", "k"},
    {"HighBeam", "j"},
    {"LightChain", "n, gamepad dpup"},
    {"FogLights", "f, gamepad dpdown"},
    {"IndicatorLeft", "q, gamepad dpleft"},
    {"IndicatorRight", "e, gamepad dpright"},
    {"Hazard", "z, gamepad rightstick"},
    {"EngineSwitch", "i, gamepad back"},
    {"GearUp", "pageup, gamepad rightshoulder"},
    {"GearDown", "pagedown, gamepad leftshoulder"},
    {"Pause", "escape, gamepad start"},
    {"Tilt", "axis:Tilt, axis:gamepad rightx"},
};

float Furthest(float a, float b) {
    return std::fabs(b) > std::fabs(a) ? b : a;
}

}  // namespace

const std::vector<std::string>& PlayerActions() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const ActionDefault& a : kActions) n.emplace_back(a.name);
        return n;
    }();
    return names;
}

void DefinePlayerActions() {
    // Every step asks; the map keeps its actions for the whole run, so once is enough.
    static bool defined = false;
    if (defined) return;
    defined = true;
    for (const ActionDefault& a : kActions)
        if (!InputMap::Defined(a.name)) InputMap::Define(a.name, a.binding);
}

void TouchControl::OnEnable() {
    auto& shown = ShownControls();
    if (std::find(shown.begin(), shown.end(), this) == shown.end()) shown.push_back(this);
}

void TouchControl::OnDisable() {
    std::erase(ShownControls(), this);
    held = false;
}

const std::vector<TouchControl*>& TouchControl::Shown() {
    return ShownControls();
}

bool PlayersCar(const CarController& car) {
    return car.canControl && (!car.driver() || dynamic_cast<PlayerDriver*>(car.driver()));
}

void PlayerDriver::ReadTouches(CarControls& out) const {
    const Vector2 screen = Input::screenSize();
    const MobileSteering steering = CarControllerSettings::mobileSteering();
    for (TouchControl* tc : TouchControl::Shown()) {
        tc->held = false;
        for (const Touch& t : Input::touches()) {
            if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
            Vector2 p{t.position.x / screen.x, t.position.y / screen.y};
            if (p.x < tc->anchorMin.x || p.x > tc->anchorMax.x || p.y < tc->anchorMin.y ||
                p.y > tc->anchorMax.y)
                continue;
            tc->held = true;
            if (tc->role == TouchControl::SteeringWheel) {
                float mid = (tc->anchorMin.x + tc->anchorMax.x) / 2,
                      half = (tc->anchorMax.x - tc->anchorMin.x) / 2;
                tc->steer = half > 0 ? std::clamp((p.x - mid) / half, -1.0f, 1.0f) : 0;
            }
        }
        if (!tc->held) continue;
        switch (tc->role) {
            case TouchControl::Gas:
                out.throttle = 1;
                break;
            case TouchControl::Brake:
                out.brake = 1;
                break;
            case TouchControl::Left:
                if (steering == MobileSteering::TouchButtons) out.steer = -1;
                break;
            case TouchControl::Right:
                if (steering == MobileSteering::TouchButtons) out.steer = 1;
                break;
            case TouchControl::Handbrake:
                out.handbrake = 1;
                break;
            case TouchControl::Nitro:
                out.nitro = true;
                break;
            case TouchControl::Horn:
                out.horn = true;
                break;
            case TouchControl::SteeringWheel:
                if (steering == MobileSteering::SteeringWheel) out.steer = tc->steer;
                break;
            case TouchControl::Smoker:
                out.smoker = true;
                break;
        }
    }
    // Tilt steering reads the device's lean.
    if (steering == MobileSteering::Tilt)
        out.steer =
            std::clamp(InputMap::Value("Tilt") * CarControllerSettings::tiltSensitivity(), -1.0f, 1.0f);
}

uint16_t PlayerDriver::Presses() const {
    static constexpr std::pair<const char*, CarControls::Switch> kSwitches[] = {
        {"Neon", CarControls::Neon},
        {"LowBeam", CarControls::LowBeam},
        {"HighBeam", CarControls::HighBeam},
        {"LightChain", CarControls::LightChain},
        {"FogLights", CarControls::FogLights},
        {"IndicatorLeft", CarControls::IndicatorLeft},
        {"IndicatorRight", CarControls::IndicatorRight},
        {"Hazard", CarControls::Hazard},
        {"EngineSwitch", CarControls::EngineSwitch},
        {"GearUp", CarControls::GearUp},
        {"GearDown", CarControls::GearDown},
    };
    uint16_t s = 0;
    if (!Input::anyKeyDown()) return s;  // most frames: nothing went down
    for (auto [action, w] : kSwitches)
        if (InputMap::Pressed(action)) s |= w;
    return s;
}

void PlayerDriver::Drive(CarControls& out, float) {
    DefinePlayerActions();
    const ControllerType type = CarControllerSettings::controllerType();
    // The touch device's controls and the keys and sticks in the same step; whichever is pushed
    // further steers.
    CarControls touch;
    if (type == ControllerType::Mobile) ReadTouches(touch);
    float steer = std::clamp(InputMap::Value("SteerRight") - InputMap::Value("SteerLeft"), -1.0f, 1.0f);
    out.steer = Furthest(steer, touch.steer);
    out.throttle = std::max(InputMap::Value("Throttle"), touch.throttle);
    out.brake = std::max(InputMap::Value("Brake"), touch.brake);
    out.handbrake = std::max(InputMap::Value("Handbrake"), touch.handbrake);
    out.nitro = touch.nitro || InputMap::Held("Nitro");
    out.horn = touch.horn || InputMap::Held("Horn");
    out.smoker = touch.smoker || InputMap::Held("Smoker");
    // A frame's presses go out once, with its first step.
    out.switches = pending_;
    pending_ = 0;
    if (handedFrame_ != Time::frameCount()) {
        handedFrame_ = Time::frameCount();
        out.switches |= Presses();
    }
}

void PlayerDriver::Update() {
    const CarController* car = drivenCar();
    if (!car || car->driver() != this || !car->canControl) {
        pending_ = 0;
        return;
    }
    if (handedFrame_ == Time::frameCount()) return;
    handedFrame_ = Time::frameCount();
    pending_ |= Presses();
}

}  // namespace kavrel
