#pragma once
// What a car is asked to do, and who asks. Each car has at most one driver; every fixed step the
// car controller asks it to fill a fresh CarControls and drives by that value alone. Nothing
// else writes a car's inputs: a car without a driver, or one that may not be driven
// (`canControl` off), rests with every control let go.
#include <cstdint>

#include "platform/core/Object.hpp"

namespace kavrel {

class CarController;

struct CarControls {
    float steer = 0;      // -1 full left .. 1 full right
    float throttle = 0;   // 0 .. 1
    float brake = 0;      // 0 .. 1
    float handbrake = 0;  // 0 .. 1
    bool nitro = false;
    bool horn = false;    // sounds while held
    bool smoker = false;  // the smoker's control held

    // Switches pressed since the last step, each press once: the car flips its own state.
    enum Switch : uint16_t {
        Neon = 1u << 0,            // the light chain's first link
        LowBeam = 1u << 1,         // only while neon is on
        HighBeam = 1u << 2,        // only while low beam is on
        LightChain = 1u << 3,      // one button walking the chain: neon, low, high, all off
        FogLights = 1u << 4,       // off, front, front and rear
        IndicatorRight = 1u << 5,  // each indicator key toggles its side
        IndicatorLeft = 1u << 6,
        Hazard = 1u << 7,
        EngineSwitch = 1u << 8,  // starts a stopped engine, stops a running one
        GearUp = 1u << 9,        // with the manual gearbox
        GearDown = 1u << 10,
    };
    uint16_t switches = 0;
    bool pressed(Switch s) const { return (switches & s) != 0; }
};

// The one who fills a car's controls: the player, a computer driver, the network. A driver takes
// the wheel of its car (the car controller on its own object unless it names another) when it
// is enabled and gives it up when disabled.
class CarDriver : public Component {
  public:
    // Fills `out` (at rest when called) for the next `dt` seconds of driving.
    virtual void Drive(CarControls& out, float dt) = 0;

    void OnEnable() override;
    void OnDisable() override;

  protected:
    virtual CarController* drivenCar() const;
};

// Holds the controls it is given: for the trailer camera, tests and benches.
class HeldDriver : public CarDriver {
  public:
    CarControls held;
    void Drive(CarControls& out, float) override { out = held; }
};

}  // namespace kavrel
