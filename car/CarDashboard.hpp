#pragma once
// The small components every drivable car model carries inside: the needle driver that samples
// the car's speed and RPM, the dashboard that turns the needles (or shows digits) and runs the
// dashboard clock, the horn, and the driver figure's hand and foot targets. The dressers set the
// needle limits from the car's upgrades.
#include <memory>
#include <string>
#include <utility>

#include "platform/core/Object.hpp"

namespace kavrel {

class AudioClip;
class AudioSource;
class Animator;
class CarController;
class Text;

class DashboardHandController : public Component {
  public:
    Ref<CarController> driveTrain;
    float maxRPM = 0, maxSpeed = 0;  // full scale
    float carSpeed = 0, currentRPM = 0;
    int MaxUpRpmAngle = 0, MaxUpSpeedAngle = 0;  // needle end angles of a fully upgraded car
    // Model settings nothing reads.
    int startGearIndex = -1;
    float minRPM = 900, shiftRPM = 4000;

    void Start() override;
    void Update() override;
};

class CarDashboard : public Component {
  public:
    Ref<DashboardHandController> handController;
    float maxSpeed = 0;
    float maxSpeedAngle = 0, maxRPMAngle = 0;
    int rotationType = 2;  // needle axis: 0 x, 1 y, any other z
    Ref<GameObject> speedHand, RPMHand;
    int speedNeedleFactor = 3, rpmNeedleFactor = 2;
    bool digitalSpeed = false;
    Ref<Text> textSpeed;
    Ref<Text> txtClock_Hour, txtClock_Minute;
    Ref<GameObject> txtClock_Dot;

    void Start() override;
    void OnEnable() override;
    void LateUpdate() override { SetDashboardParams(); }

    void SetDashboardParams();
    void SetDashboardParamsImmidiately();

    // The clock's two texts for a time of day. Hour 11 reads "1 1": the dashboard font draws
    // the two ones too close otherwise.
    static std::pair<std::string, std::string> ClockTexts(int hour, int minute);

  private:
    bool started_ = false;
};

class CarHorn : public Component {
  public:
    std::shared_ptr<AudioClip> hornClip;
    Ref<AudioSource> hornSource;
    Ref<CarController> car;

    void Start() override;
    void LateUpdate() override;
    void PlayHorn();
    void StopHorn();
};

// The driver figure's limbs follow points on the model at each inverse-kinematics pass.
class DriverScript : public Component {
  public:
    Ref<Animator> animator;
    Ref<GameObject> rightHand, leftHand, gasPos, brakePos, leftPedal, gearLever;

    // Where each limb goes this pass; the animator's inverse kinematics reads it.
    struct Goal {
        Vector3 position;
        Quaternion rotation;
    };
    Goal leftHandGoal, rightHandGoal, leftFootGoal, rightFootGoal;
    void OnAnimatorIK();
    // The goals are the animator's to read: a driver without one (every traffic car's) has no
    // pass to fill them for.
    void LateUpdate() override {
        if (animator) OnAnimatorIK();
    }
};

}  // namespace kavrel
