#pragma once
// The car-controller package's driving state as the game's car systems read and set it: light
// switches, indicators, horn, brake and direction, drifting, gears, the player's car. Kept in
// one place so the lights, the dashboard, the city game and the controls agree on it.
#include "platform/Object.hpp"

namespace kavrel {

class CarController;

namespace drive {

struct Lights {
    bool lowBeam = false, highBeam = false;
    int indicator = 0;         // 0 off, 1 right, 2 left, 3 all four
    float indicatorTimer = 0;  // seconds into the blink; the lights wrap it at 1
};

Lights& LightsOf(CarController& car);
float BrakeInput(const CarController& car);  // 0..1
int Direction(const CarController& car);     // -1 while reversing
float HornInput(const CarController& car);
float MaxVolume(const CarController& car);  // the controller's sound volume
bool Drifting(const CarController& car);
int Gear(const CarController& car);  // -1 reverse, 0 first gear, 1 second ...
void SetAutomaticGear(CarController& car, bool on);
void RequestRepair(CarController& car);

// Inputs the controls hold for the next physics step.
struct Inputs {
    float throttle = 0, brake = 0, steer = 0, handbrake = 0, nitro = 0, horn = 0;
};
void SetInputs(CarController& car, const Inputs& in);
Inputs GetInputs(const CarController& car);

// Package-wide control settings, taken by cars spawned afterwards.
enum class InputDevice { Keyboard, Mobile, Custom };  // custom: a gamepad
enum class SteeringMode { Wheel, Buttons, Tilt };
InputDevice Device();
void SetDevice(InputDevice d);
SteeringMode Steering();
void SetSteering(SteeringMode m);

// The package's active player car, or null.
CarController* PlayerCar();
void SetPlayerCar(CarController* car);

}  // namespace drive
}  // namespace kavrel
