#pragma once
// Process-wide settings of the car-controller package that the game picks before a car is
// spawned. Each car the package builds afterwards takes them; cars already driving keep theirs.
namespace kavrel {

// Driving behaviour presets of the package.
enum class DrivingBehavior { Simulator, Drift, DriftPlus, Custom };

class CarControllerSettings {
  public:
    static DrivingBehavior behaviorType() { return behavior_; }
    static void setBehaviorType(DrivingBehavior b) { behavior_ = b; }

  private:
    static inline DrivingBehavior behavior_ = DrivingBehavior::Simulator;
};

}  // namespace kavrel
