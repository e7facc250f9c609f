#pragma once
// Process-wide settings of the car-controller package that the game picks before a car is
// spawned. Each car the package builds afterwards takes them; cars already driving keep theirs,
// except the input choices, which every car reads as it drives.
namespace kavrel {

// Driving behaviour presets of the package.
enum class DrivingBehavior { Simulator, Drift, DriftPlus, Custom };

// Where the player's inputs come from.
enum class ControllerType { Mobile, Keyboard, Custom };  // Custom: a gamepad
// How the on-screen controls steer on a touch device.
enum class MobileSteering { SteeringWheel, TouchButtons, Tilt };

class CarControllerSettings {
  public:
    static DrivingBehavior behaviorType() { return behavior_; }
    static void setBehaviorType(DrivingBehavior b) { behavior_ = b; }

    static ControllerType controllerType() { return controller_; }
    static void setControllerType(ControllerType t) { controller_ = t; }
    static MobileSteering mobileSteering() { return steering_; }
    static void setMobileSteering(MobileSteering m) { steering_ = m; }
    // Tilt sensitivity: steer input per unit of the device's sideways tilt; kept in 0 .. 5.
    static float tiltSensitivity() { return tilt_; }
    static void setTiltSensitivity(float s) { tilt_ = s > 0 ? (s < 5 ? s : 5) : 0; }
    static bool automaticGear() { return automaticGear_; }
    static void setAutomaticGear(bool on) { automaticGear_ = on; }

  private:
    static inline DrivingBehavior behavior_ = DrivingBehavior::Simulator;
    static inline ControllerType controller_ = ControllerType::Keyboard;
    static inline MobileSteering steering_ = MobileSteering::TouchButtons;
    static inline float tilt_ = 1;
    static inline bool automaticGear_ = true;
};

}  // namespace kavrel
