#pragma once
// The player's hands on a car: the named actions of the InputMap (keyboard and gamepad alike)
// and, with the touch device, the on-screen controls, all read in the same step. The on-screen controls are
// the package's mobile buttons; they sit on the screen's canvas and the driver finds the shown ones.
#include <string>
#include <vector>

#include "kits/vehicle/CarControls.hpp"
#include "platform/core/Math.hpp"

namespace kavrel {

// An on-screen control: the part of the screen (fractions of its size) a finger holds it by.
class TouchControl : public Component {
  public:
    enum Role { Gas, Brake, Left, Right, Handbrake, Nitro, Smoker, Horn, SteeringWheel };
    Role role = Gas;
    Vector2 anchorMin, anchorMax;
    bool held = false;
    float steer = 0;  // the steering wheel's turn, -1..1

    void OnEnable() override;
    void OnDisable() override;
    // The controls shown now, in the order they were shown.
    static const std::vector<TouchControl*>& Shown();
};

class PlayerDriver : public CarDriver {
  public:
    void Drive(CarControls& out, float dt) override;
    // A frame without a fixed step keeps its presses for the next step.
    void Update() override;

  private:
    uint16_t Presses() const;
    void ReadTouches(CarControls& out) const;
    uint16_t pending_ = 0;
    long long handedFrame_ = -1;  // the frame whose presses went out
};

// The player's actions in the InputMap, with the build's default bindings: SteerLeft, SteerRight,
// Throttle, Brake, Handbrake, Nitro, Smoker, Horn, Neon, LowBeam, HighBeam, LightChain,
// FogLights, IndicatorLeft, IndicatorRight, Hazard, EngineSwitch, GearUp, GearDown, Pause and
// Tilt. Done on first need; an action already defined keeps its binding.
void DefinePlayerActions();
const std::vector<std::string>& PlayerActions();  // their names, in that order

class CarController;
// A car the player may be driving before anyone named it: drivable, and driven by nobody or by
// the player (a computer or the network drives every other).
bool PlayersCar(const CarController& car);

}  // namespace kavrel
