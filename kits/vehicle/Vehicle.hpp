#pragma once
// The car-controller package: a drivable car's chassis, its four wheels (models and colliders,
// always front left, front right, rear left, rear right), its engine, gearbox, consumables,
// lights and inputs.
//
// Each fixed step (before the physics step) the controller turns its inputs into wheel torque,
// brake and steering on its wheel colliders and into the body's drag and downforce; the
// physics backend runs the wheels. Without a physics backend the fields hold what was set.
// Its inputs come from its one driver (CarControls.hpp), asked at the start of every fixed step
// while `canControl`; the switches the driver pressed (lights, indicators, engine, gears) are
// applied in the same step.
#include <array>
#include <cstdint>
#include <limits>
#include <string>

#include "kits/vehicle/CarControls.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/physics/Physics.hpp"

namespace kavrel {

class Camera;

// Per-car physics tuning (data, see carphysics.json); the defaults suit a 1.2 t hatchback.
struct CarPhysicsTuning {
    float mass = 1200;                       // kg
    Vector3 centerOfMass{0, -0.15f, 0.05f};  // local to the car, below the body's middle
    float antiRoll = 6000;                   // N per unit of compression difference on an axle
    float downforce = 1.2f;                  // N per (m/s)² pressing the car down
    float dragCoefficient = 0.38f;           // N per (m/s)² of air drag
    float rollingResistance = 12;            // N per m/s
    float suspensionSpring = 32000, suspensionDamper = 3600;
    WheelFrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.8f, 1.4f};
    WheelFrictionCurve sidewaysFriction{0.25f, 1.0f, 0.6f, 0.8f, 1.4f};
    // Torque as a share of engineTorque at 0, 25, 50, 75 and 100 % of the RPM range.
    std::array<float, 5> torqueCurve{0.6f, 0.85f, 1.0f, 0.95f, 0.75f};
};

class CarController : public Component {
  public:
    enum class WheelType { FWD, RWD, AWD, BIASED };
    enum Wheel { FrontLeft = 0, FrontRight = 1, RearLeft = 2, RearRight = 3 };
    // Indicator state as the lights read it.
    enum IndicatorState { IndicatorOff = 0, IndicatorRight = 1, IndicatorLeft = 2, IndicatorAll = 3 };

    Ref<GameObject> chassis;
    std::array<Ref<GameObject>, 4> wheelModels;  // the visual wheels
    std::array<Ref<WheelCollider>, 4> wheelColliders;

    WheelType wheelTypeChoise = WheelType::RWD;  // drive layout
    float maxspeed = 240;                        // km/h
    float maxEngineRPM = 7000;
    float minEngineRPM = 800;
    float engineTorque = 2000;   // N·m at the wheels in first gear, before the curve
    float brakeTorque = 2000;    // N·m per wheel at full brake
    float ABSThreshold = 0.35f;  // wheel slip above which ABS lets go
    bool ABS = true;
    float steerAngle = 40;                   // degrees at full lock, at standstill
    float highspeedsteerAngle = 12;          // degrees at full lock at maxspeed
    float highspeedsteerAngleAtspeed = 120;  // km/h from which the high-speed lock applies

    bool canControl = true;  // its driver may drive it; off, every control rests
    bool useFuelConsumption = true;
    float fuelTank = 62, fuelTankCapacity = 62;  // litres
    float fuelConsumptionRate = 0.4f;            // litres per minute at full throttle and RPM

    bool useNOS = false;
    bool useExhaustFlame = false;  // backfire
    bool useTurbo = false;
    float NoS = 50;                   // nitro charge, 0 to 100
    float NoSConsumption = 10;        // charge used per second of nitro
    float NoSRegenerateTime = 5;      // seconds after the last use before the charge comes back
    float nitroTorqueFactor = 1.6f;   // torque multiplier while the nitro burns
    float turboBoost = 0;             // 0 .. 1, spools up with throttle and RPM
    float turboTorqueFactor = 1.25f;  // torque multiplier at full boost

    // Gearbox: `currentGear` −1 reverse, 0 first gear, 1 second ...
    bool automaticGear = true;
    int totalGears = 6;
    int currentGear = 0;
    bool changingGear = false;
    float gearShiftingDelay = 0.25f;  // seconds without drive while shifting
    float gearShiftUpRPM = 0.88f;     // share of maxEngineRPM at which the automatic box shifts up
    float gearShiftDownRPM = 0.45f;

    // Behaviour preset, taken from CarControllerSettings when the car starts.
    DrivingBehavior behaviorType = DrivingBehavior::Simulator;
    float driftSlipAngleCap = 55;    // degrees: past this the car is steered back, so a drift never spins
    float driftAngleThreshold = 12;  // degrees of slip at which `drifting` is set

    // Who drives it, and what it asked for this step (kept in range). A new driver replaces
    // the one before; a driver letting go leaves the car without one.
    CarDriver* driver() const { return driver_.get(); }
    void SetDriver(CarDriver* d) { driver_ = Ref<CarDriver>(d); }
    void ReleaseDriver(const CarDriver* d) {
        if (driver_.get() == d) driver_.reset();
    }
    const CarControls& controls() const { return controls_; }

    // Lights. `indicatorTimer` runs while indicators are on; the lamps blink from it.
    bool lowBeamHeadLightsOn = false;
    bool highBeamHeadLightsOn = false;
    bool neonLightOn = false;
    int flusherIndex = 0;  // fog lights: 0 off, 1 front, 2 front and rear
    int indicatorsOn = IndicatorOff;
    float indicatorTimer = 0;
    float maxEngineSoundVolume = 1;
    bool brakeLightOn() const { return controls_.brake > 0.05f; }
    // The light chain: neon first, low beam only with neon on, high beam only with low beam on;
    // switching one off takes those after it. 0 neon, 1 low beam, 2 high beam.
    void PressLight(int which);
    void PressFog() { flusherIndex = (flusherIndex + 1) % 3; }
    bool reverseLightOn() const { return direction() < 0; }

    // Damage: collisions add to it by their impulse; Repair clears it. Damage above 0.8 of
    // `maxDamage` weakens the engine.
    bool useDamage = true;
    float damage = 0;
    float maxDamage = 100;
    void Repair();

    bool engineRunning = true;
    void StartEngine() { engineRunning = true; }
    void KillEngine() { engineRunning = false; }
    bool drifting = false;
    float driftAngle = 0;  // degrees between the car's heading and its travel, signed

    // Sampled by the simulation.
    float speed = 0;  // km/h, signed along the car's forward axis is `direction() * speed`
    float engineRPM = 0;
    int direction() const { return currentGear < 0 ? -1 : 1; }

    CarPhysicsTuning tuning;
    // Takes this car's tuning into its body and wheels; call after changing `tuning`.
    void ApplyTuning();

    // Ride height: each wheel's suspension rest length, adjustable while driving.
    void SetRideHeight(int wheel, float restLength);
    float RideHeight(int wheel) const;

    void ShiftUp();
    void ShiftDown();
    void ShiftTo(int gear);

    // Flipped on its side or roof this long, the car is put back on its wheels.
    float flipResetTime = 3;

    // Places each visual wheel at its collider's pose, leaning by the collider's camber
    // (positive camber tilts the top of the wheel outwards).
    void WheelAlign(int wheel);
    void AlignWheels();

    Rigidbody* body() const { return rigidbody_.get(); }

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    void LateUpdate() override;
    void OnCollisionEnter(const Collision& c) override;
    void OnCollisionStay(const Collision& c) override;

  private:
    void TakeControls(float dt);
    void ApplySwitches(uint16_t switches);
    void Engine(float dt);
    void Gearbox(float dt);
    void Drive(float dt);
    void Steer();
    void Brakes();
    void Forces();
    void Consumables(float dt);
    void DriftControl();
    void FlipCheck(float dt);
    float GearRatio(int gear) const;
    float TorqueAt(float rpm) const;
    float CrashSpeed(const Collision& c) const;

    Ref<Rigidbody> rigidbody_;
    float shiftTimer_ = 0;
    float reverseTimer_ = 0;
    Ref<CarDriver> driver_;
    CarControls controls_;
    bool holding_ = false;  // standing on its brakes at holdAt_
    Vector3 holdAt_{};
    Vector3 stepStartVelocity_{};
    Vector3 forward_{}, up_{}, right_{};  // the car's axes this fixed step
    float noSRegenTimer_ = 0;
    float flippedTimer_ = 0;
    float wheelRpmAvg_ = 0;
    bool nitroBurning_ = false;
    // A wheel model's lean and steering turns as last worked out, by their angles: both hold
    // for many frames, and each is a sine and a cosine.
    struct Turn {
        float deg = std::numeric_limits<float>::quiet_NaN();
        Quaternion q;
    };
    std::array<Turn, 4> leanTurn_, steerTurn_;
    // An axle's track for the anti-roll bar, kept with what it was worked out from: it moves
    // only when a wheel, or the part they hang on, is moved or the car is scaled.
    struct Track {
        const Transform *left = nullptr, *right = nullptr, *group = nullptr;
        uint64_t leftVersion = 0, rightVersion = 0, groupVersion = 0;
        Vector3 leftCenter{}, rightCenter{}, rootScale{};
        float track = 0;
    };
    std::array<Track, 2> track_;
    float AxleTrack(int axle);
    bool unscaledAbove_ = false;  // while aligning: nothing above the wheel colliders is scaled
};

// Adds the console's `state NAME` (position, rotation, velocity; for a car also km/h, RPM,
// gear, fuel and the drifting flag) and `axis NAME VALUE` (holds "steering", "throttle",
// "brake", "handbrake", "nitro" or any named axis at -1 .. 1), and `place NAME X Y Z [YAW]` /
// `place NAME at OTHER [X Y Z [YAW]]` (puts an object and its body there, at rest). Done once at start-up.
void AddVehicleCommands();

// The package's scene manager: the player's car and the camera that follows it.
class CarSceneManager {
  public:
    static CarController* activePlayerVehicle() { return player_.get(); }
    static void SetActivePlayerVehicle(CarController* car) { player_ = Ref<CarController>(car); }
    static Camera* activePlayerCamera() { return camera_.get(); }
    static void SetActivePlayerCamera(Camera* cam);

  private:
    static inline Ref<CarController> player_;
    static inline Ref<Camera> camera_;
};

}  // namespace kavrel
