#pragma once
// The city's driving screen: which on-screen controls show (only with the touch device, and of
// the steering ones only the chosen steering's), the chase camera, and the console's autodrive.
// The player's driver (kits/vehicle/PlayerDriver.hpp) reads the controls.
#include <vector>

#include "kits/vehicle/PlayerDriver.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class CarController;

class PlayerControls : public Component {
  public:
    Ref<CarController> car;  // the car the player drives (PlayerCar::Possess sets it)
    std::vector<Ref<TouchControl>> touchControls;

    void Update() override;

  private:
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
