#include "car/Drive.hpp"

#include "platform/Time.hpp"
#include "platform/Vehicle.hpp"

namespace kavrel::drive {

namespace {

// The driving state the package does not hold itself, kept beside it on the car.
class DriveState : public Component {
  public:
    Lights lights;
    Inputs inputs;
    int gear = 0;
    bool automatic = true;
    bool repairRequested = false;

    // The blink timer runs while an indicator is on, as the package's own would.
    void Update() override {
        if (lights.indicator != 0) lights.indicatorTimer += Time::deltaTime();
    }
};

DriveState& StateOf(const CarController& car) {
    return car.object().getOrAdd<DriveState>();
}

Ref<CarController> playerCar;
InputDevice device = InputDevice::Keyboard;
SteeringMode steering = SteeringMode::Wheel;

}  // namespace

Lights& LightsOf(CarController& car) {
    return StateOf(car).lights;
}
float BrakeInput(const CarController& car) {
    return StateOf(car).inputs.brake;
}
int Direction(const CarController& car) {
    return StateOf(car).gear < 0 ? -1 : 1;
}
float HornInput(const CarController& car) {
    return StateOf(car).inputs.horn;
}
float MaxVolume(const CarController&) {
    return 1.0f;
}
bool Drifting(const CarController&) {
    return false;
}
int Gear(const CarController& car) {
    return StateOf(car).gear;
}
void SetAutomaticGear(CarController& car, bool on) {
    StateOf(car).automatic = on;
}
void RequestRepair(CarController& car) {
    StateOf(car).repairRequested = true;
}
void SetInputs(CarController& car, const Inputs& in) {
    StateOf(car).inputs = in;
}
Inputs GetInputs(const CarController& car) {
    return StateOf(car).inputs;
}
InputDevice Device() {
    return device;
}
void SetDevice(InputDevice d) {
    device = d;
}
SteeringMode Steering() {
    return steering;
}
void SetSteering(SteeringMode m) {
    steering = m;
}
CarController* PlayerCar() {
    return playerCar.get();
}
void SetPlayerCar(CarController* car) {
    playerCar = car;
}

}  // namespace kavrel::drive
