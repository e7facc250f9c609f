#include "car/CarDashboard.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "kits/vehicle/Vehicle.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Time.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

// The limits are copied once, so a later change to the car's maximum speed or engine speed does
// not reach these fields, unlike the live values taken in Update.
void DashboardHandController::Start() {
    driveTrain = object().getInParent<CarController>();
    if (!driveTrain) return;
    maxRPM = driveTrain->maxEngineRPM;
    maxSpeed = driveTrain->maxspeed;
}

void DashboardHandController::Update() {
    if (!driveTrain) return;
    carSpeed = driveTrain->speed;
    currentRPM = driveTrain->engineRPM;
}

namespace {

// 0 turns about x, 1 about y, and any other value about z.
Vector3 OnAxis(int rotationType, float angle) {
    switch (rotationType) {
        case 0:
            return {angle, 0, 0};
        case 1:
            return {0, angle, 0};
        default:
            return {0, 0, angle};
    }
}

// A full scale of 0 comes from a car whose upgrade keys were never written; the needle rests.
float Fraction(float value, float fullScale) {
    // The result is not clamped: 150 on a scale of 100 gives 1.5 and swings the needle past its
    // full angle.
    return fullScale > 0 ? value / fullScale : 0;
}

}  // namespace

void CarDashboard::Start() {
    if (!handController) handController = getComponent<DashboardHandController>();
    SetDashboardParamsImmidiately();
    // Has to follow the call above, which sets the factors to 3 and 2 and would otherwise
    // overwrite these.
    speedNeedleFactor = 5;
    rpmNeedleFactor = 8;
    if (speedHand)
        if (auto* t = speedHand->get<Text>()) {
            // A Text on the speed hand makes the speed digital, and the object is then no longer
            // rotated as a needle.
            digitalSpeed = true;
            textSpeed = *t;
        }
    started_ = true;
}

void CarDashboard::OnEnable() {
    // Before Start has run the hand controller may not have been looked up yet, so the first
    // enable is left to Start.
    if (started_) SetDashboardParamsImmidiately();
}

void CarDashboard::SetDashboardParamsImmidiately() {
    speedNeedleFactor = 3;
    rpmNeedleFactor = 2;
    SetDashboardParams();
}

// Both parts are padded to two digits, so 9:05 gives "09" and "05". Hour 11 is the exception and
// is written with a space between its digits.
std::pair<std::string, std::string> CarDashboard::ClockTexts(int hour, int minute) {
    char h[8], m[8];
    if (hour == 11)
        std::snprintf(h, sizeof h, "1 1");
    else
        std::snprintf(h, sizeof h, "%02d", hour);
    std::snprintf(m, sizeof m, "%02d", minute);
    return {h, m};
}

void CarDashboard::SetDashboardParams() {
    DashboardHandController* hc = handController.get();
    const float speed = hc ? hc->carSpeed : 0;
    const float rpm = hc ? hc->currentRPM : 0;
    const float dt = Time::deltaTime();

    // The needle's angle is the share of full scale times the full angle: 60 of 240 turns it a
    // quarter of maxSpeedAngle. The speed scale is the dashboard's own maxSpeed, while the engine
    // scale below comes from the hand controller.
    Quaternion speedTarget =
        Quaternion::Euler(OnAxis(rotationType, Fraction(speed, maxSpeed) * maxSpeedAngle));
    if (digitalSpeed) {
        bool running = hc && hc->driveTrain && hc->driveTrain->engineRunning;
        // The fraction is cut off; a speed the simulation lost shows as nothing.
        bool shown = running && std::isfinite(speed) && std::fabs(speed) < 1e6f;
        // Converting a float outside the int range is undefined, so the checks above must come
        // before the cast. 87.9 shows as 87, and a stopped engine shows an empty text.
        if (textSpeed) textSpeed->text = shown ? std::to_string(static_cast<int>(speed)) : std::string();
    } else if (speedHand) {
        Transform& t = speedHand->transform();
        // Moves a share of the remaining way each call, so the needle eases in: 0.02 s with a
        // factor of 5 covers a tenth of the gap.
        t.setLocalRotation(Quaternion::Slerp(t.localRotation(), speedTarget, dt * speedNeedleFactor));
    }
    float rpmFull = hc ? hc->maxRPM : 0;
    Quaternion rpmTarget = Quaternion::Euler(OnAxis(rotationType, Fraction(rpm, rpmFull) * maxRPMAngle));
    if (RPMHand) {
        Transform& t = RPMHand->transform();
        t.setLocalRotation(Quaternion::Slerp(t.localRotation(), rpmTarget, dt * rpmNeedleFactor));
    }

    if (txtClock_Dot) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        auto [h, m] = ClockTexts(local.tm_hour, local.tm_min);
        if (txtClock_Hour) txtClock_Hour->text = h;
        if (txtClock_Minute) txtClock_Minute->text = m;
        // The separator shows during even seconds and hides during odd ones. The clock as a whole
        // is updated only when this object is assigned.
        txtClock_Dot->SetActive(static_cast<long long>(Time::realtimeSinceStartup()) % 2 == 0);
    }
}

void CarHorn::Start() {
    car = object().getInParent<CarController>();
    GameObject& o = object().add("HornSound");
    auto& s = o.add<AudioSource>();
    s.clip = hornClip;
    s.playOnAwake = false;
    s.loop = true;
    s.spatialBlend = 1;
    s.rolloffMode = AudioSource::Rolloff::Linear;
    s.maxDistance = 50;
    s.setVolume(car ? car->maxEngineSoundVolume : 1.0f);
    hornSource = s;
}

void CarHorn::LateUpdate() {
    if (car && car->controls().horn)
        PlayHorn();
    else
        StopHorn();
}

void CarHorn::PlayHorn() {
    if (!hornSource) return;
    // Starting a source that already plays could restart the loop in each frame the horn is held,
    // hence the check. The volume is set again every time so it follows the car's setting.
    if (!hornSource->isPlaying()) hornSource->Play();
    hornSource->setVolume(car ? car->maxEngineSoundVolume : 1.0f);
}

void CarHorn::StopHorn() {
    if (hornSource && hornSource->isPlaying()) hornSource->Stop();
}

void DriverScript::OnAnimatorIK() {
    auto goal = [](const Ref<GameObject>& p, Goal& g) {
        // A missing target leaves its goal as it was. Positions and rotations are taken in world
        // space.
        if (!p) return;
        g.position = p->transform().position();
        g.rotation = p->transform().rotation();
    };
    goal(leftHand, leftHandGoal);
    goal(rightHand, rightHandGoal);
    goal(leftPedal, leftFootGoal);
    goal(gasPos, rightFootGoal);
}

}  // namespace kavrel
