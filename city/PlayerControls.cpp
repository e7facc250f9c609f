#include "city/PlayerControls.hpp"

#include <algorithm>
#include <cmath>

#include "kits/Minimap.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

namespace {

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
    // A car pointing straight up or down has no flat heading left; world forward stands in, which
    // also keeps the next line from dividing by zero. For a car at the origin heading along +z,
    // the defaults give (0, 2.2, -6).
    if (fwd.magnitude() < 1e-3f) fwd = Vector3::forward();
    fwd = fwd * (1 / fwd.magnitude());
    return t.position() - fwd * distance + Vector3{0, height, 0};
}

// Takes the wanted place without easing, so the camera does not have to glide in from wherever it
// was.
void ChaseCamera::Snap() {
    if (!findTarget()) return;
    transform().setPosition(wantedPosition());
    transform().LookAt(target->transform().position() + Vector3{0, 1, 0});
}

void ChaseCamera::LateUpdate() {
    if (!findTarget()) return;
    const Transform& t = target->transform();
    const Vector3 want = wantedPosition();
    // The share of the remaining gap closed in this frame. At 60 frames a second it is 8 / 60,
    // about 0.13; a frame longer than 0.125 s is capped at 1, so the camera cannot overshoot.
    float k = std::clamp(Time::deltaTime() * followSpeed, 0.0f, 1.0f);
    transform().setPosition(Vector3::Lerp(transform().position(), want, k));
    transform().LookAt(t.position() + Vector3{0, 1, 0});
}

void ApplyStoredInputDevice() {
    if (!PlayerStore::HasKey(Keys::DeviceController)) return;
    int device = PlayerStore::GetInt(Keys::DeviceController, 0);
    // A stored number outside 0 to 2 is ignored and the current device stays.
    if (device >= 0 && device <= 2)
        CarControllerSettings::setControllerType(device == 0   ? ControllerType::Mobile
                                                 : device == 1 ? ControllerType::Keyboard
                                                               : ControllerType::Custom);
}

}  // namespace kavrel
