#pragma once
// The city's time of day and weather, chosen in the garage: the sun or moon, the sky, clouds and
// rain or snow with their sound, and the paint reflection the player's car takes. The street
// lamps and the night lights follow them.
#include <memory>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

class AudioClip;
class AudioSource;

struct LightData {
    Vector3 lightRotation;
    float lightIntensity = 1;
    Color lightColor = Color::white();
    MaterialPtr skyMat;
    std::string lightFlare;
    float carReflect = 1;
    Color carReflectColor = Color::white();
};

class WeatherManager : public Component {
  public:
    int gameTime = 0;     // 0 day, 1 night
    int gameWeather = 0;  // 0 sunny, 1 cloudy, 2 rainy, 3 snowy
    Ref<Light> gameLight;
    std::vector<LightData> lightData;
    Ref<GameObject> cloudObj;
    Ref<AudioSource> audioSource;
    std::shared_ptr<AudioClip> rainSound;
    float carReflect = 1;
    Color carReflectColor = Color::white();
    float maxVolume = 1;
    MaterialPtr skyMaterial;  // the sky the scene draws

    static inline Ref<WeatherManager> instance;

    void Awake() override;
    void RefreshSoundVolume();
    bool isSunnyDay() const { return gameTime == 0 && gameWeather == 0; }
};

// A street lamp: dark for the whole visit on a sunny day (or without weather), otherwise its
// flare follows the camera and its projector lights only when the flare is bright enough.
class LamppostLight : public Component {
  public:
    float size = 1;
    Color color = Color::white();
    Ref<LensFlare> flare;
    float angle = 0;

    void Start() override;
    void Update() override;
    bool switchedOff() const { return off_; }

  private:
    bool off_ = false;
};

// Switches the city's night lights; scene events call it.
class TimeDynamic : public Component {
  public:
    Ref<GameObject> CityLights;
    void EnterNight() {
        if (CityLights) CityLights->SetActive(true);
    }
    void EnterDay() {
        if (CityLights) CityLights->SetActive(false);
    }
};

}  // namespace kavrel
