#include "race/OpponentDriver.hpp"

#include <algorithm>
#include <cmath>

#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Time.hpp"
#include "platform/physics/Physics.hpp"
#include "race/NewRaceManager.hpp"
#include "race/RaceProgress.hpp"

namespace kavrel {

namespace {
constexpr float kRad = 180.0f / 3.14159265f;
constexpr float kBrakeDecel = 6;  // m/s² it plans its braking with

Vector3 Flat(Vector3 v) {
    return {v.x, 0, v.z};
}

// The angle in radians between two directions on the ground.
float TurnBetween(Vector3 a, Vector3 b) {
    a = Flat(a).normalized();
    b = Flat(b).normalized();
    return std::acos(std::clamp(Vector3::Dot(a, b), -1.0f, 1.0f));
}
}  // namespace

void OpponentDriver::OnEnable() {
    if (!tracker) tracker = getComponent<NewProgressTracker>();
    CarDriver::OnEnable();
    watchTimer_ = 0;
    watchProgress_ = tracker ? tracker->progressDistance : 0;
    tries_ = 0;
    reverseLeft_ = 0;
}

void OpponentDriver::Drive(CarControls& out, float dt) {
    CarController* car = getComponent<CarController>();
    if (!car || !circuit || circuit->Length <= 0 || !(dt > 0)) return;
    const Transform& t = car->transform();
    Vector3 pos = t.position();
    float progress = tracker ? tracker->progressDistance : Unwrapped(circuit->NearestDistance(pos));

    // Before the start, and after the race is gone, it holds still.
    NewRaceManager* rm = NewRaceManager::Instance.get();
    if (rm && !rm->raceStarted) {
        out.brake = 1;
        watchTimer_ = 0;
        watchProgress_ = progress;
        return;
    }

    // Stuck: too little progress over the watch time.
    watchTimer_ += dt;
    if (watchTimer_ >= stuckTime) {
        bool stuck = progress - watchProgress_ < stuckProgress;
        if (stuck && reverseLeft_ <= 0) {
            ++tries_;
            ++recoveries;
            if (rm) ++rm->recoveries;
            if (tries_ > 2) {
                PutBackOnCircuit(*car);
                tries_ = 0;
                progress = tracker ? tracker->progressDistance : progress;
            } else {
                reverseLeft_ = reverseTime;
                // Back out with the wheels turned away from where it was steering.
                reverseSteer_ = steerLag_ >= 0 ? -1.0f : 1.0f;
            }
        } else if (!stuck) {
            tries_ = 0;
        }
        watchTimer_ = 0;
        watchProgress_ = progress;
    }
    if (reverseLeft_ > 0) {
        reverseLeft_ -= dt;
        out.brake = 1;
        out.steer = reverseSteer_;
        return;
    }

    const float ms = car->speed / 3.6f;
    // Where to steer: a route point ahead, further at speed.
    float ahead = 8 + ms * 0.6f;
    RoutePoint aim = circuit->GetRoutePoint(progress + ahead);
    Vector3 target = aim.position;
    // Around the other cars rather than through them: aim to the side with more room.
    Vector3 right = Vector3::Cross(Vector3::up(), Flat(aim.direction).normalized());
    // It looks further ahead the faster it goes, so it has time to move over.
    const float reach = std::max(avoidDistance, ms * 2.0f);
    float blocked = reach + 1, blockedSide = 0;
    for (auto& o : others) {
        if (!o || o.get() == &object()) continue;
        Vector3 local = t.InverseTransformPoint(o->transform().position());
        if (local.z <= 0 || local.z > reach || std::fabs(local.x) > 3.0f) continue;
        if (local.z < blocked) {
            blocked = local.z;
            blockedSide = local.x;
        }
    }
    if (blocked <= reach) target = target + right * (blockedSide > 0 ? -5.0f : 5.0f);
    Vector3 to = Flat(target - pos);
    Vector3 fwd = Flat(t.forward()).normalized();
    float angle = std::atan2(Vector3::Dot(to, Flat(t.right())), Vector3::Dot(to, fwd)) * kRad;
    float want = std::clamp(angle / std::max(car->steerAngle, 1.0f), -1.0f, 1.0f);

    // Mistakes: now and then a short wobble off the line and a lift.
    if (mistakeLeft_ > 0) {
        mistakeLeft_ -= dt;
        want = std::clamp(want + mistakeSteer_, -1.0f, 1.0f);
    } else if (mistakes > 0 && std::uniform_real_distribution<float>(0, 1)(rng_) < mistakes * dt) {
        mistakeLeft_ = 0.6f;
        mistakeSteer_ = std::uniform_real_distribution<float>(0, 1)(rng_) < 0.5f ? -0.35f : 0.35f;
    }
    // Reaction: the wheel follows the wish with a lag.
    steerLag_ += (want - steerLag_) * std::min(1.0f, dt / std::max(reaction, dt));
    out.steer = steerLag_;

    // Speed: no faster than it can still brake down to for every bend it sees ahead.
    float boost = 0;
    if (catchUp > 0 && player && player.get() != &object())
        if (auto* pt = player->get<NewProgressTracker>(); pt && tracker)
            boost = catchUp * std::clamp((pt->progressDistance - progress - 40) / 300, 0.0f, 1.0f);
    float top = topSpeed / 3.6f * pace * (1 + boost);
    float allowed = top;
    for (float s = 5; s <= 120; s += 10) {
        Vector3 a = circuit->GetRoutePoint(progress + s).direction;
        Vector3 b = circuit->GetRoutePoint(progress + s + 10).direction;
        float curvature = TurnBetween(a, b) / 10;  // radians per metre
        if (curvature < 1e-4f) continue;
        float corner = std::sqrt(lateralGrip / curvature);
        allowed = std::min(allowed, std::sqrt(corner * corner + 2 * kBrakeDecel * std::max(0.0f, s - 5)));
    }
    if (mistakeLeft_ > 0) allowed *= 0.8f;
    // Right behind a car still in its way: no faster than walking pace until it is clear.
    if (blocked < 9 && std::fabs(blockedSide) < 2.4f) allowed = std::min(allowed, 3.0f);
    // Far off its line (after a spin) it slows to turn in.
    if (std::fabs(angle) > 60) allowed = std::min(allowed, 6.0f);

    float err = (allowed - ms) * 3.6f;
    if (err > 0)
        out.throttle = std::clamp(err / 10, 0.0f, 1.0f);
    else
        out.brake = std::clamp(-err / 15, 0.0f, 1.0f);
}

float OpponentDriver::Unwrapped(float nearest) {
    // Without a tracker the nearest point starts again at 0 each lap; count the laps.
    float lap = circuit->Length;
    float here = std::floor(unwrapped_ / lap) * lap + nearest;
    if (here < unwrapped_ - lap / 2) here += lap;
    if (here > unwrapped_ + lap / 2) here -= lap;
    unwrapped_ = here;
    return here;
}

void OpponentDriver::PutBackOnCircuit(CarController& car) {
    float progress =
        tracker ? tracker->progressDistance : circuit->NearestDistance(car.transform().position());
    // A second reset at the same place moves it further on, so a wall that caught it once
    // cannot hold it in a loop of resets.
    float at = progress;
    if (std::fabs(progress - lastResetProgress_) < 15) at = lastResetProgress_ + 15;
    lastResetProgress_ = at;
    ++resets;
    RoutePoint p = circuit->GetRoutePoint(at);
    PlaceCar(car.object(), p.position + Vector3::up() * (0.5f + WheelReach(car.object())),
             Quaternion::LookRotation(Flat(p.direction).normalized()));
    if (tracker) {
        tracker->progressDistance = at;
        tracker->lastPosition = p.position;
    }
    unwrapped_ = at;
    steerLag_ = 0;
    Log::Info("Respawned");
}

}  // namespace kavrel
