#pragma once
// The car-controller package: a drivable car's chassis, its four wheels (models and colliders,
// always front left, front right, rear left, rear right), engine limits and feature switches.
// State only, like the physics types: the vehicle simulation reads and writes these fields
// each fixed step; without it they hold what the game set.
#include <array>

#include "platform/Object.hpp"
#include "platform/Physics.hpp"

namespace kavrel {

class CarController : public Component {
  public:
    enum class WheelType { FWD, RWD, AWD, BIASED };
    enum Wheel { FrontLeft = 0, FrontRight = 1, RearLeft = 2, RearRight = 3 };

    Ref<GameObject> chassis;
    std::array<Ref<GameObject>, 4> wheelModels;  // the visual wheels
    std::array<Ref<WheelCollider>, 4> wheelColliders;

    WheelType wheelTypeChoise = WheelType::RWD;  // drive layout
    float maxspeed = 240;                        // km/h
    float maxEngineRPM = 7000;
    float minEngineRPM = 800;
    float engineTorque = 2000;
    float brakeTorque = 2000;
    float ABSThreshold = 0.35f;
    float steerAngle = 40;  // degrees at full lock

    bool canControl = true;           // the player drives it
    bool externalController = false;  // a computer driver drives it
    bool useFuelConsumption = true;
    float fuelTank = 62, fuelTankCapacity = 62;  // litres

    bool useNOS = false;
    bool useExhaustFlame = false;  // backfire
    bool useTurbo = false;

    // Sampled by the simulation.
    float speed = 0;  // km/h
    float engineRPM = 0;
    bool engineRunning = false;

    // Places each visual wheel at its collider's pose, leaning by the collider's camber
    // (positive camber tilts the top of the wheel outwards).
    void WheelAlign(int wheel);
    void AlignWheels();
};

}  // namespace kavrel
