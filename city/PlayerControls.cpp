#include "city/PlayerControls.hpp"

#include <algorithm>
#include <cmath>

#include "car/CarAdditions.hpp"
#include "platform/Input.hpp"
#include "platform/Render.hpp"
#include "platform/Time.hpp"
#include "platform/Vehicle.hpp"

namespace kavrel {

namespace {

float Key(std::string_view a, std::string_view b = {}) {
    return (Input::GetKey(a) || (!b.empty() && Input::GetKey(b))) ? 1.0f : 0.0f;
}
float Pressed(std::string_view button) {
    return Input::GetKey(button) || Input::GetAxis(button) > 0.5f ? 1 : 0;
}
bool PressedNow(std::string_view button) {
    return Input::GetKeyDown(button);
}

}  // namespace

drive::Inputs PlayerControls::Read(bool& touched) {
    drive::Inputs in;
    touched = false;
    auto take = [&](float& slot, float v) {
        if (v != 0) touched = true;
        if (std::fabs(v) > std::fabs(slot)) slot = v;
    };
    // Keyboard.
    take(in.throttle, Key("up", "w"));
    take(in.brake, Key("down", "s"));
    take(in.steer, Key("right", "d") - Key("left", "a"));
    take(in.handbrake, Key("space"));
    take(in.nitro, Key("left shift", "right shift"));
    take(in.horn, Key("h"));
    // Gamepad.
    take(in.steer, Input::GetAxis("Horizontal_Gamepad"));
    take(in.throttle, std::max(0.0f, Input::GetAxis("VerticalGas_Gamepad")));
    take(in.brake, std::max(0.0f, Input::GetAxis("VerticalBrake_Gamepad")));
    take(in.handbrake, Pressed("Handbrake_GamePad"));
    take(in.nitro, Pressed("Nitro_GamePad"));
    take(in.horn, Pressed("Horn_Gamepad"));
    // Tilt steering reads the device's lean.
    if (drive::Steering() == drive::SteeringMode::Tilt)
        take(in.steer, std::clamp(Input::GetAxis("Tilt") * tiltSensitivity, -1.0f, 1.0f));
    readTouches(in, touched);
    in.steer = std::clamp(in.steer, -1.0f, 1.0f);
    return in;
}

void PlayerControls::readTouches(drive::Inputs& in, bool& touched) {
    if (touchControls.empty()) return;
    const Vector2 screen = Input::screenSize();
    for (auto& tc : touchControls) {
        if (!tc) continue;
        tc->held = false;
        if (!tc->object().activeInHierarchy()) continue;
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
        touched = true;
        switch (tc->role) {
            case TouchControl::Gas:
                in.throttle = 1;
                break;
            case TouchControl::Brake:
                in.brake = 1;
                break;
            case TouchControl::Left:
                if (drive::Steering() == drive::SteeringMode::Buttons) in.steer = -1;
                break;
            case TouchControl::Right:
                if (drive::Steering() == drive::SteeringMode::Buttons) in.steer = 1;
                break;
            case TouchControl::Handbrake:
                in.handbrake = 1;
                break;
            case TouchControl::Nitro:
                in.nitro = 1;
                break;
            case TouchControl::Horn:
                in.horn = 1;
                break;
            case TouchControl::SteeringWheel:
                if (drive::Steering() == drive::SteeringMode::Wheel) in.steer = tc->steer;
                break;
            case TouchControl::Smoker:
                break;
        }
    }
}

void PlayerControls::extraKeys(CarController& c) {
    CarAdditions& add = CarAdditions::Of(c.object());
    bool smoker = Key("x") > 0 || Pressed("Smoker_GamePad") > 0;
    for (auto& tc : touchControls)
        if (tc && tc->role == TouchControl::Smoker && tc->held) smoker = true;
    add.smokerInput = smoker ? 2 : 1;
    if (PressedNow("l")) add.LightKey(0);
    if (PressedNow("k")) add.LightKey(1);
    if (PressedNow("j")) add.LightKey(2);
    if (PressedNow("Frontlight_Gamepad")) {
        // One gamepad button walks the whole chain: neon, low beam, high beam, all off.
        const drive::Lights& l = drive::LightsOf(c);
        add.LightKey(!add.neonLightOn ? 0 : !l.lowBeam ? 1 : !l.highBeam ? 2 : 0);
    }
    if (PressedNow("f")) add.FogKey();
    drive::Lights& lights = drive::LightsOf(c);
    auto indicator = [&](int state) {
        add.indicatorKeyUsed = true;
        lights.indicator = lights.indicator == state ? 0 : state;
    };
    if (PressedNow("e")) indicator(1);
    if (PressedNow("q")) indicator(2);
    if (PressedNow("z") || PressedNow("Hazzard_Gamepad")) indicator(3);
    if (PressedNow("Indicator_Gamepad")) indicator(lights.indicator == 1 ? 2 : 1);
    if (PressedNow("i") || PressedNow("StartStopEngine_Gamepad")) c.engineRunning = !c.engineRunning;
}

void PlayerControls::Update() {
    if (!car) car = drive::PlayerCar();
    if (!car || !car->canControl || car->externalController) return;
    bool touched = false;
    drive::Inputs in = Read(touched);
    // Only a control that moved takes the car from whoever holds it now.
    bool changed = in.throttle != last_.throttle || in.brake != last_.brake || in.steer != last_.steer ||
                   in.handbrake != last_.handbrake || in.nitro != last_.nitro || in.horn != last_.horn;
    if (touched || changed) drive::SetInputs(*car, in);
    last_ = in;
    extraKeys(*car);
}

void ChaseCamera::Snap() {
    if (!target) target = drive::PlayerCar();
    if (!target) return;
    const Transform& t = target->transform();
    Vector3 fwd = t.forward();
    fwd.y = 0;
    if (fwd.magnitude() < 1e-3f) fwd = Vector3::forward();
    fwd = fwd * (1 / fwd.magnitude());
    transform().setPosition(t.position() - fwd * distance + Vector3{0, height, 0});
    transform().LookAt(t.position() + Vector3{0, 1, 0});
}

void ChaseCamera::LateUpdate() {
    if (!target) target = drive::PlayerCar();
    if (!target) return;
    const Transform& t = target->transform();
    Vector3 fwd = t.forward();
    fwd.y = 0;
    if (fwd.magnitude() < 1e-3f) fwd = Vector3::forward();
    fwd = fwd * (1 / fwd.magnitude());
    Vector3 want = t.position() - fwd * distance + Vector3{0, height, 0};
    float k = std::clamp(Time::deltaTime() * followSpeed, 0.0f, 1.0f);
    transform().setPosition(Vector3::Lerp(transform().position(), want, k));
    transform().LookAt(t.position() + Vector3{0, 1, 0});
}

}  // namespace kavrel
