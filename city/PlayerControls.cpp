#include "city/PlayerControls.hpp"

#include <algorithm>
#include <cmath>

#include "car/CarAdditions.hpp"
#include "kits/Minimap.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Input.hpp"
#include "playerdata/Keys.hpp"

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

// The bottom of the minimap's frame while the touch controls show, as a share of the screen.
constexpr float kMapAboveTouch = 0.42f;

bool Shows(TouchControl::Role role, MobileSteering steering) {
    switch (role) {
        case TouchControl::Left:
        case TouchControl::Right:
            return steering == MobileSteering::TouchButtons;
        case TouchControl::SteeringWheel:
            return steering == MobileSteering::SteeringWheel;
        default:
            return true;
    }
}

}  // namespace

void PlayerControls::readTouches(CarController& c) {
    const Vector2 screen = Input::screenSize();
    const MobileSteering steering = CarControllerSettings::mobileSteering();
    float throttle = 0, brake = 0, steer = 0, hand = 0, nitro = 0, horn = 0;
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
        switch (tc->role) {
            case TouchControl::Gas:
                throttle = 1;
                break;
            case TouchControl::Brake:
                brake = 1;
                break;
            case TouchControl::Left:
                if (steering == MobileSteering::TouchButtons) steer = -1;
                break;
            case TouchControl::Right:
                if (steering == MobileSteering::TouchButtons) steer = 1;
                break;
            case TouchControl::Handbrake:
                hand = 1;
                break;
            case TouchControl::Nitro:
                nitro = 1;
                break;
            case TouchControl::Horn:
                horn = 1;
                break;
            case TouchControl::SteeringWheel:
                if (steering == MobileSteering::SteeringWheel) steer = tc->steer;
                break;
            case TouchControl::Smoker:
                break;
        }
    }
    // Tilt steering reads the device's lean.
    if (steering == MobileSteering::Tilt)
        steer = std::clamp(Input::GetAxis("Tilt") * CarControllerSettings::tiltSensitivity(), -1.0f, 1.0f);
    c.throttleInput = throttle;
    c.brakeInput = brake;
    c.steerInput = steer;
    c.handbrakeInput = hand;
    c.nitroInput = nitro;
    c.hornInput = horn;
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
        add.LightKey(!c.neonLightOn ? 0 : !c.lowBeamHeadLightsOn ? 1 : !c.highBeamHeadLightsOn ? 2 : 0);
    }
    if (PressedNow("f")) add.FogKey();
    auto indicator = [&](int state) {
        add.indicatorKeyUsed = true;
        c.indicatorsOn = c.indicatorsOn == state ? 0 : state;
    };
    if (PressedNow("e")) indicator(1);
    if (PressedNow("q")) indicator(2);
    if (PressedNow("z") || PressedNow("Hazzard_Gamepad")) indicator(3);
    if (PressedNow("Indicator_Gamepad")) indicator(c.indicatorsOn == 1 ? 2 : 1);
    if (CarControllerSettings::controllerType() != ControllerType::Mobile)
        c.hornInput = Input::GetKey("h") || Pressed("Horn_Gamepad") > 0 ? 1.0f : 0.0f;
    if (PressedNow("i") || PressedNow("StartStopEngine_Gamepad")) {
        if (c.engineRunning)
            c.KillEngine();
        else
            c.StartEngine();
    }
}

void PlayerControls::Update() {
    // The touch controls show only with the touch device, and of the steering controls only the
    // chosen steering's; the settings may change either.
    const bool touch = CarControllerSettings::controllerType() == ControllerType::Mobile;
    const MobileSteering steering = CarControllerSettings::mobileSteering();
    if (!controlsShown_ || touch != touchShown_ || steering != steeringShown_) {
        controlsShown_ = true;
        touchShown_ = touch;
        steeringShown_ = steering;
        for (auto& tc : touchControls)
            if (tc) tc->object().SetActive(touch && Shows(tc->role, steering));
        // The map sits above the left-hand steering instead of under it.
        if (auto* map = FindObjectOfType<Minimap>(true); map && map->panel)
            map->panel->anchorMin.y = map->panel->anchorMax.y = touch ? kMapAboveTouch : 0;
    }
    if (!car) car = CarSceneManager::activePlayerVehicle();
    if (!car || !car->canControl || car->externalController) return;
    // The touch device's controls are the only ones the controller does not read itself.
    if (touch) readTouches(*car);
    extraKeys(*car);
}

bool ChaseCamera::findTarget() {
    if (!target) target = CarSceneManager::activePlayerVehicle();
    return static_cast<bool>(target);
}

// Behind the car along its flattened heading, so a car on its nose does not tip the camera over.
Vector3 ChaseCamera::wantedPosition() const {
    const Transform& t = target->transform();
    Vector3 fwd = t.forward();
    fwd.y = 0;
    if (fwd.magnitude() < 1e-3f) fwd = Vector3::forward();
    fwd = fwd * (1 / fwd.magnitude());
    return t.position() - fwd * distance + Vector3{0, height, 0};
}

void ChaseCamera::Snap() {
    if (!findTarget()) return;
    transform().setPosition(wantedPosition());
    transform().LookAt(target->transform().position() + Vector3{0, 1, 0});
}

void ChaseCamera::LateUpdate() {
    if (!findTarget()) return;
    const Transform& t = target->transform();
    const Vector3 want = wantedPosition();
    float k = std::clamp(Time::deltaTime() * followSpeed, 0.0f, 1.0f);
    transform().setPosition(Vector3::Lerp(transform().position(), want, k));
    transform().LookAt(t.position() + Vector3{0, 1, 0});
}

void ApplyStoredInputDevice() {
    if (!PlayerStore::HasKey(Keys::DeviceController)) return;
    int device = PlayerStore::GetInt(Keys::DeviceController, 0);
    if (device >= 0 && device <= 2)
        CarControllerSettings::setControllerType(device == 0   ? ControllerType::Mobile
                                                 : device == 1 ? ControllerType::Keyboard
                                                               : ControllerType::Custom);
}

}  // namespace kavrel
