#pragma once
// The package's computer driver: drives a CarController along a path of nodes or after a chase
// target. It keeps to its lane by an offset to the right of the path, slows for corners and
// brakes for what its forward rays see ahead. Traffic, police, autodrive and the network's
// computer drivers use it; it drives while enabled.
#include <vector>

#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class CarAI : public CarDriver {
  public:
    enum class Mode { FollowPath, ChaseTarget };
    Mode mode = Mode::FollowPath;

    std::vector<Vector3> pathNodes;  // world points in driving order
    bool loop = true;                // after the last node, back to the first
    int currentNode = 0;
    float laneOffset = 0;           // metres to the right of the path line
    float nodeReachedDistance = 6;  // metres
    Ref<Transform> chaseTarget;

    float maxSpeed = 60;     // km/h the driver aims at on a straight
    float cornerSpeed = 25;  // km/h through a right-angle corner
    float lookAhead = 25;    // metres the obstacle rays reach at full speed
    int obstacleLayerMask = -1;
    bool obstacleAhead = false;  // a ray hit something in the car's way this step

    Ref<CarController> car;  // the car it drives (the one on this object when unset)

    // The point the driver steers at this step.
    Vector3 target() const { return target_; }

    void Drive(CarControls& out, float dt) override;

  protected:
    CarController* drivenCar() const override;

  private:
    float ObstacleDistance(const CarController& c) const;
    Vector3 target_{};
    mutable Ref<CarController> own_;  // the one on this object, looked up once while it lives
};

}  // namespace kavrel
