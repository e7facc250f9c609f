#pragma once
// The racing kit's opponent driver: drives its car round the circuit after route points ahead
// of its progress tracker, brakes for corners by their curvature, steers around the other race
// cars and recovers when it stops making progress: it reverses with the wheels turned the
// other way, and after two tries it is put back on the circuit.
#include <random>
#include <vector>

#include "kits/WaypointCircuit.hpp"
#include "kits/vehicle/CarControls.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class CarController;
class NewProgressTracker;

class OpponentDriver : public CarDriver {
  public:
    Ref<WaypointCircuit> circuit;
    Ref<NewProgressTracker> tracker;
    float topSpeed = 150;      // km/h on a straight, before the pace
    float pace = 1;            // share of topSpeed
    float reaction = 0.15f;    // seconds the steering lags
    float mistakes = 0;        // chance per second of a short error
    float catchUp = 0;         // extra pace at most, when far behind the player
    float lateralGrip = 7;     // m/s² it allows itself in corners
    float avoidDistance = 14;  // metres ahead it looks for cars to pass
    // Recovery: under `stuckProgress` metres in `stuckTime` seconds counts as stuck.
    float stuckProgress = 2, stuckTime = 3, reverseTime = 1.5f;
    int recoveries = 0;  // reverses and resets made
    int resets = 0;      // of which put back on the circuit
    bool reversing() const { return reverseLeft_ > 0; }
    // The other cars it steers around (the race sets it; empty drives blind).
    std::vector<Ref<GameObject>> others;
    Ref<GameObject> player;  // the car catch-up measures against

    void Seed(uint32_t s) { rng_.seed(s); }
    void OnEnable() override;
    void Drive(CarControls& out, float dt) override;

  private:
    void PutBackOnCircuit(CarController& car);
    float Unwrapped(float nearest);
    float unwrapped_ = 0;
    std::mt19937 rng_{1};
    float steerLag_ = 0;
    float watchTimer_ = 0, watchProgress_ = 0;
    int tries_ = 0;
    float reverseLeft_ = 0, reverseSteer_ = 0;
    float mistakeLeft_ = 0, mistakeSteer_ = 0;
    float lastResetProgress_ = -1e9f;
};

}  // namespace kavrel
