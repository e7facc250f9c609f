#include "car/CarAdditions.hpp"

#include "car/CarDashboard.hpp"
#include "car/CarEvents.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"

namespace kavrel {

void CarAdditions::Awake() {
    car = getComponent<CarController>();
}

void CarAdditions::Start() {
    if (useSmoker) createSmokerSound();
    createMusicSource();
}

// Safe to call repeatedly: an existing source is kept. SmokerStep relies on this when the smoker
// is enabled after Start has run.
void CarAdditions::createSmokerSound() {
    if (SmokerSound) return;
    GameObject& o = object().add("Smoker Sound AudioSource");
    auto& s = o.add<AudioSource>();
    s.playOnAwake = false;
    s.loop = true;
    s.minDistance = 5;
    s.maxDistance = 10;
    s.spatialBlend = 1;
    s.setVolume(car ? car->maxEngineSoundVolume : 1.0f);
    SmokerSound = s;
}

void CarAdditions::createMusicSource() {
    if (MusicSoundSource) return;
    GameObject& o = object().add("MusicSource");
    // The music plays from the cockpit when the car has one.
    if (auto* dash = object().getInChildren<CarDashboard>(true))
        o.transform().setLocalPosition(dash->transform().localPosition());
    auto& s = o.add<AudioSource>();
    s.playOnAwake = false;
    s.minDistance = 0;
    s.maxDistance = 10;
    s.spatialBlend = 1;
    s.ignoreListenerPause = false;
    s.rolloffMode = AudioSource::Rolloff::Linear;
    MusicSoundSource = s;
}

void CarAdditions::FixedUpdate() {
    // The driver's controls, as the car took them this step (or the step before, when the car
    // steps after us): the smoker's control and whether an indicator was switched.
    if (car) {
        const CarControls& c = car->controls();
        smokerInput = c.smoker ? 2.0f : 1.0f;
        constexpr uint16_t kIndicators =
            CarControls::IndicatorLeft | CarControls::IndicatorRight | CarControls::Hazard;
        if (c.switches & kIndicators) indicatorKeyUsed = true;
    }
    if (useSmoker) SmokerStep(Time::fixedDeltaTime());
}

void CarAdditions::SmokerStep(float dt) {
    if (!SmokerSound) createSmokerSound();
    // The input is 1 at rest and 2 when held, so 1.5 tells them apart. Burning stops at a charge
    // of 5; from there a held control falls through to the recharge path below.
    if (smokerInput > 1.5f && Smoke > 5) {
        Smoke -= SmokerConsumption * dt;
        SmokerRegenerateTime = 0;
        if (SmokerSound && !SmokerSound->isPlaying()) SmokerSound->Play();
        return;
    }
    // Recharging waits until more than 3 seconds have passed without smoke, then runs at two
    // thirds of the burn rate: with a consumption of 1, 0.02 s adds about 0.013. The last step may
    // end slightly above 100.
    if (Smoke < 100 && SmokerRegenerateTime > 3) Smoke += (SmokerConsumption / 1.5f) * dt;
    SmokerRegenerateTime += dt;
    if (SmokerSound && SmokerSound->isPlaying()) SmokerSound->Stop();
}

void CarAdditions::OnCollisionEnter(const Collision& c) {
    CarEvents::carCollided.Invoke(CarCollided{object(), c});
}

void CarAdditions::LightKey(int which) {
    if (car) car->PressLight(which);
}

void CarAdditions::FogKey() {
    if (car) car->PressFog();
}

}  // namespace kavrel
