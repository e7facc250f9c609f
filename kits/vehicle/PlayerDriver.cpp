#include "kits/vehicle/PlayerDriver.hpp"

#include <algorithm>
#include <cmath>

#include "kits/vehicle/Vehicle.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "platform/core/Time.hpp"
#include "platform/window/Input.hpp"

namespace kavrel {

namespace {

std::vector<TouchControl*>& ShownControls() {
    static std::vector<TouchControl*> shown;
    return shown;
}

float Key(std::string_view a, std::string_view b = {}) {
    return (Input::GetKey(a) || (!b.empty() && Input::GetKey(b))) ? 1.0f : 0.0f;
}
bool Held(std::string_view button) {
    return Input::GetKey(button) || Input::GetAxis(button) > 0.5f;
}
bool Now(std::string_view key) {
    return Input::GetKeyDown(key);
}
float Furthest(float a, float b) {
    return std::fabs(b) > std::fabs(a) ? b : a;
}

}  // namespace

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
            std::clamp(Input::GetAxis("Tilt") * CarControllerSettings::tiltSensitivity(), -1.0f, 1.0f);
}

uint16_t PlayerDriver::Presses() const {
    uint16_t s = 0;
    auto press = [&s](bool now, CarControls::Switch w) {
        if (now) s |= w;
    };
    press(Now("l"), CarControls::Neon);
    press(Now("k"), CarControls::LowBeam);
    press(Now("j"), CarControls::HighBeam);
    press(Now("Frontlight_Gamepad"), CarControls::LightChain);
    press(Now("f"), CarControls::FogLights);
    press(Now("e"), CarControls::IndicatorRight);
    press(Now("q"), CarControls::IndicatorLeft);
    press(Now("z") || Now("Hazzard_Gamepad"), CarControls::Hazard);
    press(Now("Indicator_Gamepad"), CarControls::IndicatorSwap);
    press(Now("i") || Now("StartStopEngine_Gamepad"), CarControls::EngineSwitch);
    return s;
}

void PlayerDriver::Drive(CarControls& out, float) {
    const ControllerType type = CarControllerSettings::controllerType();
    // The touch device's controls and the keys and sticks in the same step; whichever is pushed
    // further steers.
    CarControls touch;
    if (type == ControllerType::Mobile) ReadTouches(touch);
    float vertical = Input::GetAxis("Vertical");
    float steer = Input::GetAxis("Horizontal") + Key("d", "right") - Key("a", "left");
    float gas = std::max(vertical, 0.0f) + Input::GetAxis("Throttle") + Key("w", "up");
    float brake = std::max(-vertical, 0.0f) + Input::GetAxis("Brake") + Key("s", "down");
    float hand = Input::GetAxis("Handbrake") + Key("space");
    float nitro = Input::GetAxis("Nitro") + Key("left shift", "right shift");
    if (type == ControllerType::Custom) {
        steer += Input::GetAxis("Horizontal_Gamepad");
        gas += Input::GetAxis("VerticalGas_Gamepad");
        brake += Input::GetAxis("VerticalBrake_Gamepad");
        hand += Input::GetAxis("Handbrake_GamePad");
        nitro += Input::GetAxis("Nitro_GamePad");
    }
    out.steer = Furthest(std::clamp(steer, -1.0f, 1.0f), touch.steer);
    out.throttle = std::max(gas, touch.throttle);
    out.brake = std::max(brake, touch.brake);
    out.handbrake = std::max(hand, touch.handbrake);
    out.nitro = nitro > 0.5f || touch.nitro;
    out.horn = touch.horn || (type != ControllerType::Mobile && (Input::GetKey("h") || Held("Horn_Gamepad")));
    out.smoker = touch.smoker || Input::GetKey("x") || Held("Smoker_GamePad");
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
