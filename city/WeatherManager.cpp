#include "city/WeatherManager.hpp"

#include <cmath>

#include "car/NewLightSystem.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

void WeatherManager::Awake() {
    instance = *this;
    maxVolume = PlayerStore::GetFloat(Keys::CarSound, 1);
    gameTime = PlayerStore::GetInt(Keys::GameTimes, 0);
    if (gameTime >= 0 && static_cast<size_t>(gameTime) < lightData.size()) {
        const LightData& d = lightData[static_cast<size_t>(gameTime)];
        if (gameLight) {
            gameLight->transform().setLocalEulerAngles(d.lightRotation);
            gameLight->intensity = d.lightIntensity;
            gameLight->color = d.lightColor;
            if (auto* f = gameLight->object().get<LensFlare>()) f->flare = d.lightFlare;
        }
        skyMaterial = d.skyMat;
        carReflect = d.carReflect;
        carReflectColor = d.carReflectColor;
    }
    gameWeather = PlayerStore::GetInt(Keys::WeatherGame, 0);
    auto overcast = [&] {
        if (cloudObj) cloudObj->SetActive(true);
        if (gameLight) {
            if (auto* f = gameLight->object().get<LensFlare>()) Destroy(*f);
            gameLight->intensity = 0;
        }
        carReflect = 0.5f;
        carReflectColor = Color(0.5f, 0.5f, 0.5f, 1);
    };
    auto rain = [&](float volume) {
        if (!audioSource) return;
        audioSource->clip = rainSound;
        audioSource->loop = true;
        audioSource->setVolume(volume);
        audioSource->Play();
    };
    switch (gameWeather) {
        case 0:
            if (cloudObj) cloudObj->SetActive(false);
            break;
        case 1:
            overcast();
            break;
        case 2:
            overcast();
            rain(0.8f * maxVolume);
            break;
        case 3:
            overcast();
            // Snow starts quieter than any later volume change leaves it.
            rain(0.1f * maxVolume);
            break;
        default:
            break;
    }
}

void WeatherManager::RefreshSoundVolume() {
    if (!audioSource) return;
    if (gameWeather == 2) audioSource->setVolume(0.8f * maxVolume);
    if (gameWeather == 3) audioSource->setVolume(0.5f * maxVolume);
}

void LamppostLight::Start() {
    WeatherManager* w = WeatherManager::instance.get();
    off_ = !w || w->isSunnyDay();
    if (off_) {
        if (auto* p = getComponent<Projector>()) p->setEnabled(false);
        if (flare) flare->setEnabled(false);
        setEnabled(false);
    }
}

void LamppostLight::Update() {
    Camera* cam = LensFlareFixedDistance::MainCamera();
    if (!cam || !flare) return;
    Vector3 toCam = cam->transform().position() - transform().position();
    float d = toCam.magnitude();
    if (!(d > 0)) return;
    Vector3 fwd = transform().forward();
    float c = Vector3::Dot(fwd, toCam) / (d * fwd.magnitude());
    angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 57.29578f;
    float brightness = 4 / d * size * ((300 - 3 * angle) / 300) / 3;
    flare->brightness = brightness;
    flare->color = color;
    if (auto* p = getComponent<Projector>()) p->setEnabled(brightness >= 0.25f);
}

}  // namespace kavrel
