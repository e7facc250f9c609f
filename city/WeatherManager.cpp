#include "city/WeatherManager.hpp"

#include <algorithm>
#include <cmath>

#include "car/NewLightSystem.hpp"
#include "platform/audio/Audio.hpp"
#include "platform/core/Time.hpp"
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
    applyLook(gameTime >= 0 && static_cast<size_t>(gameTime) < lightData.size()
                  ? &lightData[static_cast<size_t>(gameTime)]
                  : nullptr);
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

void WeatherManager::applyLook(const LightData* d) {
    LightData day;
    if (!d) d = &day;
    float dark = std::clamp(d->darkness, 0.0f, 1.0f);
    Color sky = d->ambientSky, ground = d->ambientGround, fog = d->fogColor;
    float density = d->fogDensity, exposure = d->exposure;
    const bool overcast = gameWeather >= 1 && gameWeather <= 3;
    if (overcast) {
        // Under cloud the light comes evenly from a grey sky and the haze closes in.
        float grey = (sky.r + sky.g + sky.b) / 3;
        sky = Color::Lerp(sky, Color(grey * 1.2f, grey * 1.2f, grey * 1.26f, 1), 0.6f);
        float lit = 1 - 0.85f * dark;
        fog = Color::Lerp(fog, Color(0.55f * lit, 0.57f * lit, 0.6f * lit, 1), 0.7f);
        density *= gameWeather == 1 ? 1.6f : 2.4f;
    }
    RenderSettings::ambientLight = sky;
    RenderSettings::ambientGroundColor = ground;
    RenderSettings::ambientIntensity = 1;
    RenderSettings::fog = density > 0;
    RenderSettings::fogColor = fog;
    RenderSettings::fogDensity = density;
    RenderSettings::night = dark;
    RenderSettings::exposure = exposure;
    RenderSettings::wetness = gameWeather == 2 ? 1.0f : 0.0f;
    if (skyMaterial) {
        if (overcast) {
            // A sky of its own, so the time's record keeps its colours.
            auto grey = std::make_shared<Material>(*skyMaterial);
            auto dull = [&](const char* p) {
                Color c = grey->GetColor(p);
                float l = (c.r + c.g + c.b) / 3;
                grey->SetColor(p, Color::Lerp(c, Color(l, l, l * 1.04f, 1), 0.8f));
            };
            dull("_SkyTint");
            dull("_HorizonColor");
            skyMaterial = grey;
        }
        RenderSettings::skybox = skyMaterial;
    }
    if (gameLight) RenderSettings::sun = *gameLight;
    for (auto& [mat, glow] : nightGlow)
        if (mat)
            mat->SetColor("_EmissionColor", dark > 0.5f || (overcast && dark > 0.2f) ? glow : Color::black());
    if (rainObj) {
        bool falls = gameWeather == 2 || gameWeather == 3;
        rainObj->SetActive(falls);
        if (auto* fall = rainObj->get<RainFall>(); fall && gameWeather == 3) {
            fall->speed = 1.6f;
            fall->wind = 0.5f;
            if (auto* r = rainObj->get<MeshRenderer>(); r && snowMaterial)
                r->sharedMaterials = {snowMaterial};
        }
    }
}

void RainFall::Update() {
    Camera* cam = LensFlareFixedDistance::MainCamera();
    if (!cam) return;
    fallen_ += speed * Time::deltaTime();
    if (fallen_ > period) fallen_ -= period * std::floor(fallen_ / period);
    Vector3 at = cam->transform().position();
    // Snapped to the period, so the streaks slide down through the camera instead of with it.
    float snapped = std::floor(at.y / period) * period;
    transform().setPosition({at.x + wind * fallen_, snapped - fallen_, at.z});
}

// Uses maxVolume as it stands, so set that first: at 0.5, rain plays at 0.4 and snow at 0.25.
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
        // Update would otherwise turn the projector back on.
        setEnabled(false);
    }
}

void LamppostLight::Update() {
    Camera* cam = LensFlareFixedDistance::MainCamera();
    if (!cam || !flare) return;
    Vector3 toCam = cam->transform().position() - transform().position();
    float d = toCam.magnitude();
    // Also rejects NaN, and keeps the divisions by d defined.
    if (!(d > 0)) return;
    Vector3 fwd = transform().forward();
    float c = Vector3::Dot(fwd, toCam) / (d * fwd.magnitude());
    // Rounding can push the cosine just past 1, where acos gives NaN.
    angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, c))) * 57.29578f;
    // Fades with distance and angle, reaching zero at 100 degrees. With size 1 and d 4, head-on
    // gives 0.33 and lights the projector; 50 degrees gives 0.17 and does not.
    float brightness = 4 / d * size * ((300 - 3 * angle) / 300) / 3;
    flare->brightness = brightness;
    flare->color = color;
    if (auto* p = getComponent<Projector>()) p->setEnabled(brightness >= 0.25f);
}

}  // namespace kavrel
