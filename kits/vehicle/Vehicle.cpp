#include "kits/vehicle/Vehicle.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/Time.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

namespace {

constexpr float kKmh = 3.6f;
constexpr float kPi = 3.14159265f;
constexpr float kRad = 180.0f / kPi;
constexpr float kHoldCreep = 0.1f;  // metres a held car may creep before it counts as moved

float Fin(float v, float lo, float hi) {  // a clamp that also turns NaN into the floor
    return std::isfinite(v) ? std::clamp(v, lo, hi) : lo;
}

// A point of `t`'s frame in `root`'s frame (scaled as the world sees it), walked up the local
// poses: the step has just moved the car, and its wheels' world poses are not needed for this.
Vector3 PointInCar(const Transform& root, const Transform& t, Vector3 p) {
    Vector3 q = p;
    for (const Transform* x = &t; x != &root; x = x->parent()) {
        if (!x) {  // not one of the car's own
            q = root.InverseTransformPoint(t.TransformPoint(p));
            break;
        }
        q = x->localRotation() * Vector3::Scale(x->localScale(), q) + x->localPosition();
    }
    return Vector3::Scale(root.lossyScale(), q);
}

// A turn of `deg` about `axis`, kept in `memo` while the angle stays the same.
template <class Turn>
const Quaternion& TurnAbout(Turn& memo, float deg, Vector3 axis) {
    if (!(memo.deg == deg)) {
        memo.deg = deg;
        memo.q = Quaternion::AngleAxis(deg, axis);
    }
    return memo.q;
}

// steer * lean * spin for turns about y, z and x alone (each with its other two axis parts 0):
// the same values as the general products, without multiplying the zeros.
Quaternion TurnsYZX(const Quaternion& y, const Quaternion& z, const Quaternion& x) {
    const float a = y.y * z.z, b = y.y * z.w, c = y.w * z.z, d = y.w * z.w;  // y * z
    return {d * x.x + a * x.w, b * x.w + c * x.x, -(b * x.x) + c * x.w, d * x.w - a * x.x};
}

// Every level from `t` to the top at unit scale: its world pose is then a plain turn and move.
bool UnscaledUpToTheTop(const Transform& t) {
    const Vector3 one{1, 1, 1};
    for (const Transform* x = &t; x; x = x->parent())
        if (!(x->localScale() == one)) return false;
    return true;
}

bool IsLeft(int w) {
    return w == CarController::FrontLeft || w == CarController::RearLeft;
}
bool IsFront(int w) {
    return w < 2;
}

// The console knows the car commands wherever the car controller is linked in.
[[maybe_unused]] const bool kCommandsAdded = (AddVehicleCommands(), true);

}  // namespace

void CarDriver::OnEnable() {
    if (CarController* car = drivenCar()) car->SetDriver(this);
}

void CarDriver::OnDisable() {
    if (CarController* car = drivenCar()) car->ReleaseDriver(this);
}

CarController* CarDriver::drivenCar() const {
    return getComponent<CarController>();
}

void CarSceneManager::SetActivePlayerCamera(Camera* cam) {
    camera_ = cam ? Ref<Camera>(*cam) : Ref<Camera>();
}

// ---------------------------------------------------------------- set-up

void CarController::Awake() {
    rigidbody_ = object().getInParent<Rigidbody>();
}

void CarController::Start() {
    if (!rigidbody_) rigidbody_ = object().getInParent<Rigidbody>();
    behaviorType = CarControllerSettings::behaviorType();
    automaticGear = CarControllerSettings::automaticGear();
}

void CarController::ApplyTuning() {
    CarPhysicsTuning& t = tuning;
    if (!rigidbody_) rigidbody_ = object().getInParent<Rigidbody>();
    if (Rigidbody* rb = rigidbody_.get()) {
        rb->mass = t.mass;
        rb->centerOfMass = t.centerOfMass;
        rb->neverSleep = true;
        rb->interpolate = true;
        rb->drag = 0;  // air drag and rolling resistance are ours, by speed squared
        rb->angularDrag = 0.05f;
    }
    for (auto& ref : wheelColliders) {
        WheelCollider* w = ref.get();
        if (!w) continue;
        JointSpring s = w->suspensionSpring;
        s.spring = t.suspensionSpring;
        s.damper = t.suspensionDamper;
        w->suspensionSpring = s;
        w->forwardFriction = t.forwardFriction;
        w->sidewaysFriction = t.sidewaysFriction;
    }
}

void CarController::SetRideHeight(int wheel, float restLength) {
    if (wheel < 0 || wheel > 3 || !wheelColliders[wheel]) return;
    wheelColliders[wheel]->suspensionDistance = Fin(restLength, 0.02f, 1.5f);
}

float CarController::RideHeight(int wheel) const {
    if (wheel < 0 || wheel > 3 || !wheelColliders[wheel]) return 0;
    return wheelColliders[wheel]->suspensionDistance;
}

void CarController::Repair() {
    damage = 0;
}

// ---------------------------------------------------------------- gearbox

// Each gear tops out at a share of the top speed, first gear at a third; its torque grows as
// its share shrinks, so the car pulls hard away and still reaches maxspeed in top gear.
float CarController::GearRatio(int gear) const {
    int n = std::max(totalGears, 1);
    if (gear < 0) return 0.3f;
    float g = n == 1 ? 1.0f : std::min(gear, n - 1) / static_cast<float>(n - 1);
    return 0.33f + 0.72f * g;  // top gear slightly above maxspeed so the limiter, not the revs, caps it
}

float CarController::TorqueAt(float rpm) const {
    float span = std::max(maxEngineRPM - minEngineRPM, 1.0f);
    float u = Fin((rpm - minEngineRPM) / span, 0, 1) * 4;
    int i = std::min(static_cast<int>(u), 3);
    float f = u - i;
    return tuning.torqueCurve[i] * (1 - f) + tuning.torqueCurve[i + 1] * f;
}

void CarController::ShiftTo(int gear) {
    gear = std::clamp(gear, -1, std::max(totalGears, 1) - 1);
    if (gear == currentGear) return;
    currentGear = gear;
    changingGear = true;
    shiftTimer_ = gearShiftingDelay;
}
void CarController::ShiftUp() {
    ShiftTo(currentGear + 1);
}
void CarController::ShiftDown() {
    ShiftTo(currentGear - 1);
}

void CarController::Gearbox(float dt) {
    if (changingGear) {
        shiftTimer_ -= dt;
        if (shiftTimer_ <= 0) changingGear = false;
    }
    if (!automaticGear) return;
    Rigidbody* rb = rigidbody_.get();
    float forwardSpeed = rb ? Vector3::Dot(rb->velocity, forward_) * kKmh : 0;
    // Standing, the pedals choose the direction; reverse only once the brake has held the car
    // still for a moment, so braking to a stop does not roll the car backwards.
    bool wantsReverse = currentGear >= 0 && controls_.brake > 0.1f && controls_.throttle < 0.05f &&
                        std::fabs(forwardSpeed) < 1;
    reverseTimer_ = wantsReverse ? reverseTimer_ + dt : 0;
    if (reverseTimer_ > 0.5f) {
        ShiftTo(-1);
        reverseTimer_ = 0;
    } else if (currentGear < 0 && controls_.throttle > 0.1f && forwardSpeed > -1) {
        ShiftTo(0);
    }
    if (currentGear < 0 || changingGear) return;
    if (engineRPM > gearShiftUpRPM * maxEngineRPM && currentGear < totalGears - 1)
        ShiftUp();
    else if (engineRPM < gearShiftDownRPM * maxEngineRPM && currentGear > 0)
        ShiftDown();
}

// ---------------------------------------------------------------- each step

void CarController::TakeControls(float dt) {
    CarControls c;
    if (CarDriver* d = driver_.get(); d && canControl) d->Drive(c, dt);
    c.steer = Fin(c.steer, -1, 1);
    c.throttle = Fin(c.throttle, 0, 1);
    c.brake = Fin(c.brake, 0, 1);
    c.handbrake = Fin(c.handbrake, 0, 1);
    controls_ = c;
    ApplySwitches(c.switches);
}

void CarController::PressLight(int which) {
    switch (which) {
        case 0:
            neonLightOn = !neonLightOn;
            if (!neonLightOn) lowBeamHeadLightsOn = highBeamHeadLightsOn = false;
            break;
        case 1:
            if (!neonLightOn) return;
            lowBeamHeadLightsOn = !lowBeamHeadLightsOn;
            if (!lowBeamHeadLightsOn) highBeamHeadLightsOn = false;
            break;
        case 2:
            if (lowBeamHeadLightsOn) highBeamHeadLightsOn = !highBeamHeadLightsOn;
            break;
        default:
            break;
    }
}

void CarController::ApplySwitches(uint16_t s) {
    if (!s) return;
    auto on = [s](CarControls::Switch w) { return (s & w) != 0; };
    if (on(CarControls::Neon)) PressLight(0);
    if (on(CarControls::LowBeam)) PressLight(1);
    if (on(CarControls::HighBeam)) PressLight(2);
    if (on(CarControls::LightChain))
        PressLight(!neonLightOn ? 0 : !lowBeamHeadLightsOn ? 1 : !highBeamHeadLightsOn ? 2 : 0);
    if (on(CarControls::FogLights)) PressFog();
    auto indicator = [&](int state) { indicatorsOn = indicatorsOn == state ? IndicatorOff : state; };
    if (on(CarControls::IndicatorRight)) indicator(IndicatorRight);
    if (on(CarControls::IndicatorLeft)) indicator(IndicatorLeft);
    if (on(CarControls::Hazard)) indicator(IndicatorAll);
    if (on(CarControls::EngineSwitch)) engineRunning = !engineRunning;
    if (!automaticGear && on(CarControls::GearUp)) ShiftUp();
    if (!automaticGear && on(CarControls::GearDown)) ShiftDown();
}

void CarController::Engine(float dt) {
    Rigidbody* rb = rigidbody_.get();
    float v = rb ? std::fabs(Vector3::Dot(rb->velocity, forward_)) : 0;
    if (!engineRunning || fuelTank <= 0) {
        engineRPM = std::max(0.0f, engineRPM - maxEngineRPM * dt);
        return;
    }
    float top = std::max(maxspeed, 10.0f) / kKmh * GearRatio(currentGear);
    float span = maxEngineRPM - minEngineRPM;
    float target = minEngineRPM + span * std::min(v / top, 1.05f);
    if (changingGear) target = std::max(minEngineRPM, target * 0.8f);
    // A free-revving engine with the clutch in still rises with the throttle.
    if (v < 1) target = std::max(target, minEngineRPM + span * 0.5f * controls_.throttle);
    engineRPM += (target - engineRPM) * std::min(1.0f, dt * 12);
    engineRPM = Fin(engineRPM, 0, maxEngineRPM);
}

void CarController::Drive(float dt) {
    Rigidbody* rb = rigidbody_.get();
    float fwd = rb ? Vector3::Dot(rb->velocity, forward_) * kKmh : 0;
    // In reverse the brake pedal drives, the gas pedal brakes.
    float pedal = currentGear < 0 ? controls_.brake : controls_.throttle;
    bool running = engineRunning && fuelTank > 0 && !changingGear;
    float torque = running ? engineTorque * TorqueAt(engineRPM) * pedal / GearRatio(currentGear) * 0.33f : 0;
    if (currentGear < 0) torque = -torque;

    // Nitro burns only with the gas down; the charge comes back after a pause.
    nitroBurning_ = useNOS && controls_.nitro && NoS > 0 && pedal > 0.1f && currentGear >= 0 && running;
    if (nitroBurning_) {
        NoS = std::max(0.0f, NoS - NoSConsumption * dt);
        noSRegenTimer_ = 0;
        torque *= nitroTorqueFactor;
    } else if (useNOS) {
        // Held on an empty bottle still counts as using it: the pause starts at the release.
        if (controls_.nitro)
            noSRegenTimer_ = 0;
        else
            noSRegenTimer_ += dt;
        if (noSRegenTimer_ > NoSRegenerateTime) NoS = std::min(100.0f, NoS + NoSConsumption * 0.5f * dt);
    }
    if (useTurbo) {
        float want = pedal * Fin(engineRPM / std::max(maxEngineRPM, 1.0f), 0, 1);
        turboBoost += (want - turboBoost) * std::min(1.0f, dt * 1.5f);
        torque *= 1 + (turboTorqueFactor - 1) * turboBoost;
    } else {
        turboBoost = 0;
    }
    if (useDamage && damage > 0.8f * maxDamage) torque *= 0.6f;

    // The limiter: the drive fades over the last few km/h before maxspeed (reverse: a quarter).
    float limit = currentGear < 0 ? maxspeed * 0.25f : maxspeed;
    float over = std::fabs(fwd) - (limit - 4);
    if (over > 0 && fwd * torque > 0) torque *= std::max(0.0f, 1 - over / 4);
    // Past the revs in a manual gear there is nothing more to give.
    if (!automaticGear && engineRPM >= maxEngineRPM * 0.999f && currentGear >= 0) torque = 0;

    bool driven[4] = {false, false, false, false};
    for (int w = 0; w < 4; ++w)
        driven[w] = wheelTypeChoise == WheelType::AWD || wheelTypeChoise == WheelType::BIASED ||
                    (wheelTypeChoise == WheelType::FWD ? IsFront(w) : !IsFront(w));
    float share[4];
    int count = 0;
    for (int w = 0; w < 4; ++w) count += driven[w];
    for (int w = 0; w < 4; ++w) {
        share[w] = driven[w] ? 1.0f / std::max(count, 1) : 0;
        if (wheelTypeChoise == WheelType::BIASED) share[w] = IsFront(w) ? 0.15f : 0.35f;
    }
    for (int w = 0; w < 4; ++w)
        if (WheelCollider* c = wheelColliders[w].get()) c->motorTorque = torque * share[w];
}

void CarController::Steer() {
    float s = Fin(speed / std::max(highspeedsteerAngleAtspeed, 1.0f), 0, 1);
    float lock = steerAngle + (highspeedsteerAngle - steerAngle) * s;
    // In a drift the front may steer into the slide by the drift angle as well.
    if (behaviorType != DrivingBehavior::Simulator && drifting)
        lock = std::max(lock, std::min(std::fabs(driftAngle), steerAngle));
    for (int w = 0; w < 2; ++w)
        if (WheelCollider* c = wheelColliders[w].get()) c->steerAngle = controls_.steer * lock;
}

void CarController::Brakes() {
    Rigidbody* rb = rigidbody_.get();
    float fwd = rb ? Vector3::Dot(rb->velocity, forward_) * kKmh : 0;
    float pedal = currentGear < 0 ? controls_.throttle : controls_.brake;
    // In automatic, brake before the box may select reverse.
    if (automaticGear && currentGear >= 0 && fwd < -1) pedal = std::max(pedal, controls_.throttle);
    bool parked = controls_.throttle < 0.05f && controls_.brake < 0.05f && std::fabs(fwd) < 1.5f;
    bool drift = behaviorType == DrivingBehavior::Drift || behaviorType == DrivingBehavior::DriftPlus;
    for (int w = 0; w < 4; ++w) {
        WheelCollider* c = wheelColliders[w].get();
        if (!c) continue;
        float b = pedal * brakeTorque * (IsFront(w) ? 1.2f : 0.8f);
        // ABS lets a sliding wheel roll again so it can still steer.
        if (ABS && b > 0 && c->isGrounded && std::fabs(c->groundHit.forwardSlip) > ABSThreshold) b *= 0.3f;
        if (!IsFront(w) && controls_.handbrake > 0.1f) b = std::max(b, brakeTorque * 2 * controls_.handbrake);
        // A car standing with no pedal down holds still instead of creeping down a slope.
        if (parked) b = std::max(b, brakeTorque);
        c->brakeTorque = b;
        float grip = 1;
        // The drift presets loosen the rear only while the driver asks for a slide (steering,
        // handbrake, or a slide already going): on a straight the car tracks like any other.
        bool asking = std::fabs(controls_.steer) > 0.25f || controls_.handbrake > 0.1f || drifting;
        if (!IsFront(w) && asking) {
            if (behaviorType == DrivingBehavior::Drift) grip = 0.8f;
            if (behaviorType == DrivingBehavior::DriftPlus) grip = 0.7f;
        }
        if (!IsFront(w) && controls_.handbrake > 0.1f) grip *= drift ? 0.45f : 0.7f;
        c->gripFactor = grip;
    }
    // Held on its brakes, a standing car keeps still: the last millimetres a second that tyre
    // forces leave (and a slope adds) are taken out, so it neither creeps nor shakes.
    bool allDown = true;
    for (auto& w : wheelColliders) allDown &= w && w->isGrounded;
    bool hold =
        parked && allDown && rb && rb->velocity.magnitude() < 0.3f && rb->angularVelocity.magnitude() < 0.3f;
    if (hold) {
        Vector3 up = up_;
        Vector3 pos = rb->transform().position();
        // Creep is millimetres; a car found further off was put there (a respawn, a start) and
        // is held where it now stands, not pulled back across the map.
        if (!holding_ || Vector3::Distance(holdAt_, pos) > kHoldCreep) holdAt_ = pos;
        holding_ = true;
        // Pulled back to where it stopped, across the ground only; the springs keep the height.
        Vector3 back = holdAt_ - pos;
        back = back - up * Vector3::Dot(back, up);
        rb->velocity = up * Vector3::Dot(rb->velocity, up) + back * (0.5f / Time::fixedDeltaTime());
        rb->angularVelocity = {};
    } else {
        holding_ = false;
    }
}

void CarController::Forces() {
    Rigidbody* rb = rigidbody_.get();
    if (!rb || rb->isKinematic) return;
    Vector3 v = rb->velocity;
    float sp = v.magnitude();
    Vector3 drag = v * -(tuning.dragCoefficient * sp + tuning.rollingResistance);
    Vector3 down = -up_ * (tuning.downforce * sp * sp);
    rb->AddForce(drag + down);

    // Anti-roll: each axle resists one side compressing more than the other.
    for (int axle = 0; axle < 2; ++axle) {
        WheelCollider* l = wheelColliders[axle * 2].get();
        WheelCollider* r = wheelColliders[axle * 2 + 1].get();
        if (!l || !r) continue;
        float cl = l->isGrounded ? l->compression : 0, cr = r->isGrounded ? r->compression : 0;
        float f = (cl - cr) * tuning.antiRoll;
        if (f == 0) continue;
        // Applied as a roll torque about the car's forward axis, so it needs no point forces.
        float track = AxleTrack(axle);
        rb->AddTorque(forward_ * (f * track * 0.5f));
    }
}

float CarController::AxleTrack(int axle) {
    const Transform& root = transform();
    const WheelCollider& l = *wheelColliders[axle * 2];
    const WheelCollider& r = *wheelColliders[axle * 2 + 1];
    const Transform& lt = l.transform();
    const Transform& rt = r.transform();
    const Transform* group = lt.parent();
    Vector3 lc = l.center, rc = r.center;
    auto work = [&] { return Vector3::Distance(PointInCar(root, lt, lc), PointInCar(root, rt, rc)); };
    // Kept only for wheels hung on the car or on one part of it: anything else is worked out
    // each time.
    if (!group || group != rt.parent() || (group != &root && group->parent() != &root)) return work();
    Vector3 scale = root.lossyScale();
    // The car's own pose is not part of it, only its scale.
    const uint64_t groupVersion = group == &root ? 0 : group->localVersion();
    Track& m = track_[axle];
    if (m.left == &lt && m.right == &rt && m.group == group && m.leftVersion == lt.localVersion() &&
        m.rightVersion == rt.localVersion() && m.groupVersion == groupVersion && SameBits(m.leftCenter, lc) &&
        SameBits(m.rightCenter, rc) && SameBits(m.rootScale, scale))
        return m.track;
    m = {&lt, &rt, group, lt.localVersion(), rt.localVersion(), groupVersion, lc, rc, scale, work()};
    return m.track;
}

void CarController::DriftControl() {
    Rigidbody* rb = rigidbody_.get();
    if (!rb) return;
    Vector3 up = up_;
    Vector3 flat = rb->velocity - up * Vector3::Dot(rb->velocity, up);
    bool grounded = false;
    for (auto& w : wheelColliders) grounded |= w && w->isGrounded;
    if (flat.magnitude() * kKmh < 10 || !grounded) {
        driftAngle = 0;
        drifting = false;
        return;
    }
    Vector3 f = forward_;
    float sideways = Vector3::Dot(flat, right_);
    float along = Vector3::Dot(flat, f);
    driftAngle = std::atan2(sideways, std::fabs(along)) * kRad;
    drifting = std::fabs(driftAngle) > driftAngleThreshold && speed > 20;
    // Past the cap the yaw is damped and the heading pulled back towards the travel: the car
    // holds a wide slide instead of spinning round.
    float cap = behaviorType == DrivingBehavior::Simulator ? driftSlipAngleCap + 15 : driftSlipAngleCap;
    float excess = std::fabs(driftAngle) - cap;
    if (excess > 0) {
        float yaw = Vector3::Dot(rb->angularVelocity, up);
        float sign = driftAngle > 0 ? 1.0f : -1.0f;  // sliding right: the nose swings left
        if (yaw * sign < 0) rb->angularVelocity = rb->angularVelocity - up * (yaw * 0.5f);
        rb->AddTorque(up * (sign * std::min(excess, 30.0f) * 0.5f), ForceMode::Acceleration);
    }
}

void CarController::Consumables(float dt) {
    if (indicatorsOn != IndicatorOff)
        indicatorTimer += dt;
    else
        indicatorTimer = 0;
    fuelTank = Fin(fuelTank, 0, std::max(fuelTankCapacity, 0.0f));
    if (useFuelConsumption && engineRunning && fuelTank > 0) {
        float load = 0.1f + 0.9f * controls_.throttle * Fin(engineRPM / std::max(maxEngineRPM, 1.0f), 0, 1);
        fuelTank = std::max(0.0f, fuelTank - fuelConsumptionRate / 60 * load * dt);
    }
}

void CarController::FlipCheck(float dt) {
    Rigidbody* rb = rigidbody_.get();
    if (!rb) return;
    if (up_.y > 0.3f || rb->velocity.magnitude() > 2) {
        flippedTimer_ = 0;
        return;
    }
    flippedTimer_ += dt;
    if (flippedTimer_ < flipResetTime) return;
    flippedTimer_ = 0;
    // Back on its wheels facing the way it was, lifted clear of what it lay on.
    Vector3 f = forward_;
    f.y = 0;
    if (f.sqrMagnitude() < 1e-4f) f = Vector3::forward();
    Transform& t = rb->transform();
    t.setPosition(t.position() + Vector3::up() * 1.0f);
    t.setRotation(Quaternion::LookRotation(f.normalized()));
    rb->velocity = {};
    rb->angularVelocity = {};
}

void CarController::FixedUpdate() {
    float dt = Time::fixedDeltaTime();
    if (!(dt > 0)) return;
    if (!rigidbody_) rigidbody_ = object().getInParent<Rigidbody>();
    TakeControls(dt);
    Rigidbody* rb = rigidbody_.get();
    // A car on show (kinematic, as in the garage) is not driven.
    if (!rb || rb->isKinematic) return;
    speed = rb->velocity.magnitude() * kKmh;
    stepStartVelocity_ = rb->velocity;
    // The car's axes, worked out once for the whole step (nothing before the flip check turns it).
    Quaternion rot = transform().rotation();
    forward_ = rot * Vector3::forward();
    up_ = rot * Vector3::up();
    right_ = rot * Vector3::right();
    Engine(dt);
    Gearbox(dt);
    Drive(dt);
    Steer();
    Brakes();
    Forces();
    DriftControl();
    Consumables(dt);
    FlipCheck(dt);
}

void CarController::Update() {}

void CarController::LateUpdate() {
    AlignWheels();
}

void CarController::OnCollisionEnter(const Collision& c) {
    if (!useDamage) return;
    // The speed the crash took out of the car: the contact's impulse over the car's mass (the
    // relative speed after the step has mostly been taken up already).
    Rigidbody* rb = rigidbody_.get();
    float dv = rb ? CrashSpeed(c) : 0;
    float hit = std::max(c.relativeVelocity.magnitude(), dv);
    if (hit > 3) damage = std::min(maxDamage, damage + (hit - 3) * 2);
}

float CarController::CrashSpeed(const Collision& c) const {
    Rigidbody* rb = rigidbody_.get();
    // What the step took out of the car beyond what its tyres can (a fraction of a m/s): the
    // simulation may stop a fast car before the contact itself carries the impulse.
    float lost = (stepStartVelocity_ - rb->velocity).magnitude();
    return std::max(lost, c.impulse.magnitude() / std::max(rb->mass(), 1.0f));
}

void CarController::OnCollisionStay(const Collision& c) {
    // A crash may spread over a few steps; scraping along at rest adds nothing.
    Rigidbody* rb = rigidbody_.get();
    if (!useDamage || !rb) return;
    float dv = CrashSpeed(c);
    if (dv > 3) damage = std::min(maxDamage, damage + (dv - 3) * 2);
}

// ---------------------------------------------------------------- wheels drawn

void CarController::WheelAlign(int wheel) {
    if (wheel < 0 || wheel > 3) return;
    WheelCollider* col = wheelColliders[wheel].get();
    GameObject* model = wheelModels[wheel].get();
    if (!col || !model) return;
    // Lean about the wheel's forward axis, the top going outwards for positive camber: on the
    // left side that is towards -x, on the right towards +x.
    bool left = IsLeft(wheel);
    // One turn about one axis each: a full Euler rotation costs three of them.
    Quaternion lean = TurnAbout(leanTurn_[wheel], left ? col->camber : -col->camber, Vector3::forward());
    Quaternion steer = TurnAbout(steerTurn_[wheel], col->steerAngle, Vector3::up());
    // The roll about the axle changes every frame: Quaternion::AngleAxis about x, without
    // making the axis unit first.
    float half = col->rotationAngle * kDeg2Rad * 0.5f;
    Quaternion spin{std::sin(half), 0, 0, std::cos(half)};
    Transform& mt = model->transform();
    const Transform& ct = col->transform();
    // A model hung on its own collider, with nothing scaled above: its pose in the collider's
    // frame is the collider's centre dropped by the travel, turned by steer, lean and spin, and
    // no world pose need be worked out for it.
    if (mt.parent() == &ct && ct.localScale() == Vector3::one() && unscaledAbove_) {
        float travel = col->suspensionDistance * (col->isGrounded ? 1 - Clamp01(col->compression) : 1);
        Vector3 c = col->center;
        mt.setLocalPosition({c.x, c.y - travel, c.z});
        mt.setLocalRotation(TurnsYZX(steer, lean, spin));
        return;
    }
    mt.setPosition(col->GetWorldPosition());
    mt.setRotation(ct.rotation() * steer * lean * spin);
}

void CarController::AlignWheels() {
    // The wheels share what they hang from above their colliders: looked at once for all four.
    const WheelCollider* any = wheelColliders[0].get();
    const Transform* above = any ? any->transform().parent() : nullptr;
    unscaledAbove_ = above && UnscaledUpToTheTop(*above);
    for (int w = 0; w < 4; ++w) {
        const WheelCollider* c = wheelColliders[w].get();
        if (c && c->transform().parent() != above) unscaledAbove_ = false;
    }
    for (int w = 0; w < 4; ++w) WheelAlign(w);
    unscaledAbove_ = false;
}

}  // namespace kavrel
