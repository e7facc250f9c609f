#pragma once
// The player's hands on the car: keyboard (arrows or WASD, space handbrake, shift nitro and the
// game's extra keys), gamepad axes and buttons, and the touch controls on the screen, turned
// into the car controller's inputs each frame. A control the player does not touch leaves the
// car's inputs as they are, so the console and the computer driver can hold them.
#include <string>
#include <vector>

#include "car/Drive.hpp"
#include "platform/Math.hpp"
#include "platform/Object.hpp"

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
    float tiltSensitivity = 1;

    void Update() override;

    // This frame's inputs from every device, and whether any of them was touched.
    drive::Inputs Read(bool& touched);

  private:
    void readTouches(drive::Inputs& in, bool& touched);
    void extraKeys(CarController& c);
    drive::Inputs last_{};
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
};

// Registers the console's `autodrive on|off`.
void RegisterAutodriveCommand();

}  // namespace kavrel
