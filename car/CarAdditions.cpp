#include "car/CarAdditions.hpp"

#include <algorithm>
#include <vector>

#include "car/CarDashboard.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"

namespace kavrel {

namespace {

// Every live instance of T, in the order they were made.
template <class T>
std::vector<T*>& Live() {
    static std::vector<T*> list;
    return list;
}

template <class T>
void Forget(T* c) {
    auto& l = Live<T>();
    l.erase(std::remove(l.begin(), l.end(), c), l.end());
}

// The first live T on an object of a loaded scene: what a search of the loaded scenes would
// find when the city holds one of each.
template <class T>
T* FirstInLoadedScene() {
    const std::vector<T*>& l = Live<T>();
    if (l.empty()) return nullptr;
    std::vector<Scene*> scenes = SceneManager::LoadedScenes();
    for (T* c : l) {
        if (c->destroyed() || !c->attached()) continue;
        Scene* s = c->object().scene();
        if (s && std::find(scenes.begin(), scenes.end(), s) != scenes.end()) return c;
    }
    return nullptr;
}

}  // namespace

ParkingLevelState::ParkingLevelState() {
    Live<ParkingLevelState>().push_back(this);
}
ParkingLevelState::~ParkingLevelState() {
    Forget(this);
}
ParkingLevelState* ParkingLevelState::InLoadedScene() {
    return FirstInLoadedScene<ParkingLevelState>();
}

DeliveryState::DeliveryState() {
    Live<DeliveryState>().push_back(this);
}
DeliveryState::~DeliveryState() {
    Forget(this);
}
DeliveryState* DeliveryState::InLoadedScene() {
    return FirstInLoadedScene<DeliveryState>();
}

void CarAdditions::Awake() {
    car = getComponent<CarController>();
    // Looked up once: the missions live as long as the city scene does.
    challanges = ParkingLevelState::InLoadedScene();
    carMoverManager = DeliveryState::InLoadedScene();
}

void CarAdditions::Start() {
    if (useSmoker) createSmokerSound();
    createMusicSource();
}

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
    if (smokerInput > 1.5f && Smoke > 5) {
        Smoke -= SmokerConsumption * dt;
        SmokerRegenerateTime = 0;
        if (SmokerSound && !SmokerSound->isPlaying()) SmokerSound->Play();
        return;
    }
    if (Smoke < 100 && SmokerRegenerateTime > 3) Smoke += (SmokerConsumption / 1.5f) * dt;
    SmokerRegenerateTime += dt;
    if (SmokerSound && SmokerSound->isPlaying()) SmokerSound->Stop();
}

void CarAdditions::OnCollisionEnter(const Collision&) {
    CollisionPenalties();
}

void CarAdditions::CollisionPenalties() {
    if (challanges && challanges->inLevel) {
        if (challanges->DamageCount == 0)
            challanges->FailLevel();
        else
            challanges->DamageCount -= 1;
    }
    if (carMoverManager && carMoverManager->inLevel)
        carMoverManager->rewardCoins =
            carMoverManager->rewardCoins < 51 ? 0 : carMoverManager->rewardCoins - 50;
}

void CarAdditions::LightKey(int which) {
    if (car) car->PressLight(which);
}

void CarAdditions::FogKey() {
    if (car) car->PressFog();
}

}  // namespace kavrel
