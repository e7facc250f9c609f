#pragma once
// The player's hands on the car beyond what the car controller reads itself (the keyboard's and
// gamepad's pedals and steering): the on-screen touch controls of the touch device, and the
// game's extra keys and buttons (smoker, the light chain, fog lights, indicators, horn, engine).
#include <vector>

#include "kits/vehicle/VehicleSettings.hpp"
#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class CarController;

// An on-screen control: the part of the screen (fractions of its size) a finger holds it by.
class TouchControl : public Component {
  public:
    enum Role { Gas, Brake, Left, Right, Handbrake, Nitro, Smoker, Horn, SteeringWheel };
    Role role = Gas;
    Vector2 anchorMin, anchorMax;
    bool held = false;
    float steer = 0;  // the steering wheel's turn, -1..1
};

class PlayerControls : public Component {
  public:
    Ref<CarController> car;  // the player's car, taken from the package when not set
    std::vector<Ref<TouchControl>> touchControls;

    void Update() override;

  private:
    void readTouches(CarController& c);
    void extraKeys(CarController& c);
    bool controlsShown_ = false;  // which of them show is settled on the first frame
    bool touchShown_ = true;
    MobileSteering steeringShown_ = MobileSteering::SteeringWheel;
};

// A camera that follows the player's car from behind and above.
class ChaseCamera : public Component {
  public:
    Ref<CarController> target;
    float distance = 6, height = 2.2f;
    float followSpeed = 8;  // how quickly it catches up, per second

    void LateUpdate() override;
    // Places the camera behind the target at once.
    void Snap();

  private:
    bool findTarget();
    Vector3 wantedPosition() const;
};

// The input device the settings panel chose ("DeviceController"); without a choice the build's
// own default stays (the keyboard on a desktop, where no touch screen exists).
void ApplyStoredInputDevice();

// Registers the console's `autodrive on|off`.
void RegisterAutodriveCommand();

}  // namespace kavrel
